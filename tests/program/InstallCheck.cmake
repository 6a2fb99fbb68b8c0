# Installs the build tree into a fresh prefix and checks that it is complete: the program and
# its manual page are where users look for them, the library's header and archives where a
# compiler does, and the installed program converts an example.
# Run by CTest: cmake -DBUILD_DIR=... -DPREFIX=... -DEXAMPLE=... -P InstallCheck.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(installed bin/heatmap share/man/man1/heatmap.1 include/heatmap/heatmap.h)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
# The archives' directory is the system's (lib, lib64, lib/<multiarch>).
foreach(archive libheatmap_library.a libheatmap_lib.a)
  file(GLOB_RECURSE found "${PREFIX}/lib*/${archive}")
  if(NOT found)
    message(FATAL_ERROR "not installed: ${archive}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/heatmap" "${EXAMPLE}" "${PREFIX}/example.bmp"
                RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "^UNIX\nMin: [^\n]+ Max: [^\n]+\n$")
  message(FATAL_ERROR "the installed program failed (${status}): ${out}")
endif()
file(SIZE "${PREFIX}/example.bmp" size)
if(size LESS 55)
  message(FATAL_ERROR "the installed program wrote ${size} bytes")
endif()
file(REMOVE_RECURSE "${PREFIX}")
