# Writes OUTPUT, a C++ source holding the bytes of files as arrays, for a program that must
# carry them whatever it is installed: run as
#   cmake -DOUTPUT=out.cpp "-DFILES=kName=path;kOther=path" -P EmbedFiles.cmake
# Each kName becomes `const unsigned char kName[]` and `const std::size_t kNameSize`, the
# array one byte longer than the file (a 0), so that an empty file is still an array.
file(WRITE "${OUTPUT}.new" "// Made by the build from the files named below: edit those, not this.\n#include <cstddef>\n")
foreach(entry IN LISTS FILES)
  string(FIND "${entry}" "=" at)
  string(SUBSTRING "${entry}" 0 ${at} name)
  math(EXPR from "${at} + 1")
  string(SUBSTRING "${entry}" ${from} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  get_filename_component(shown "${path}" NAME)
  file(APPEND "${OUTPUT}.new" "// ${shown}\nextern const unsigned char ${name}[] = {${bytes}0};\n"
                              "extern const std::size_t ${name}Size = ${size};\n")
endforeach()
# Only a changed source is rebuilt.
configure_file("${OUTPUT}.new" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.new")
