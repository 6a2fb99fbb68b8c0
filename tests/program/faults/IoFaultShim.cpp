// Preloaded into the program (LD_PRELOAD) by the fault tests, to make the system fail on cue
// where a real one fails rarely and at random. Only descriptors above 2, the files the program
// opens itself, are touched:
//   HEATMAP_SHIM_FAIL_READ_AFTER=N    read() fails with EIO once N bytes have been read, as a
//                                     disk with a bad sector does in the middle of a file;
//   HEATMAP_SHIM_STALL_WRITE_AFTER=N  write() and pwrite() block for good once N bytes have
//                                     been written, so that a test can signal the program
//                                     while it writes, on one thread or in bands on several;
//   HEATMAP_SHIM_FAIL_PREAD_AFTER=N   pread() fails with EIO once calls for N bytes have been
//                                     made, the bad sector met by a worker reading its block;
//   HEATMAP_SHIM_FAIL_PWRITE_AFTER=N  pwrite() fails with ENOSPC once calls for N bytes have
//                                     been made, a disk filling up while the bands go out;
//   HEATMAP_SHIM_NO_TMPFILE=1         open() with O_TMPFILE fails with EOPNOTSUPP, as on a
//                                     file system that has no unnamed files.
// The program calls pread and pwrite from several threads at once. Those two count the bytes
// each call asks for, as it starts, in one atomic sum: which call is the first to fail then
// depends only on the order the calls start in, never on which of several running at once
// finishes first, and the calls that start after it fail too.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

long long limitFrom(const char* name) {
    const char* text = std::getenv(name);
    return text ? std::atoll(text) : -1;
}

std::atomic<long long> bytesRead{0};
std::atomic<long long> bytesWritten{0};
std::atomic<long long> bytesReadAt{0};      // asked for, not read: see above
std::atomic<long long> bytesWrittenAt{0};

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

template <typename ReadAt, typename Offset>
ssize_t readAt(ReadAt real, int descriptor, void* to, size_t count, Offset offset) {
    static const long long failAfter = limitFrom("HEATMAP_SHIM_FAIL_PREAD_AFTER");
    if (descriptor > 2 && failAfter >= 0 && bytesReadAt.fetch_add(static_cast<long long>(count)) >= failAfter) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, to, count, offset);
}

template <typename WriteAt, typename Offset>
ssize_t writeAt(WriteAt real, int descriptor, const void* from, size_t count, Offset offset) {
    static const long long stallAfter = limitFrom("HEATMAP_SHIM_STALL_WRITE_AFTER");
    if (descriptor > 2 && stallAfter >= 0) {
        // As write() does, but the bytes are claimed before they are written: several threads
        // write at once, and together they must stop at the mark.
        long long written = bytesWritten.load();
        for (;;) {
            if (written >= stallAfter)
                for (;;) pause();
            const long long room = stallAfter - written;
            const size_t take = static_cast<long long>(count) > room ? static_cast<size_t>(room) : count;
            if (bytesWritten.compare_exchange_weak(written, written + static_cast<long long>(take))) {
                count = take;
                break;
            }
        }
    }
    static const long long failAfter = limitFrom("HEATMAP_SHIM_FAIL_PWRITE_AFTER");
    if (descriptor > 2 && failAfter >= 0 && bytesWrittenAt.fetch_add(static_cast<long long>(count)) >= failAfter) {
        errno = ENOSPC;
        return -1;
    }
    return real(descriptor, from, count, offset);
}

}  // namespace

extern "C" ssize_t read(int descriptor, void* to, size_t count) {
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read realRead = next<Read>("read");
    static const long long failAfter = limitFrom("HEATMAP_SHIM_FAIL_READ_AFTER");
    if (descriptor > 2 && failAfter >= 0 && bytesRead.load() >= failAfter) {
        errno = EIO;
        return -1;
    }
    const ssize_t got = realRead(descriptor, to, count);
    if (descriptor > 2 && got > 0) bytesRead += got;
    return got;
}

extern "C" ssize_t write(int descriptor, const void* from, size_t count) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const Write realWrite = next<Write>("write");
    static const long long stallAfter = limitFrom("HEATMAP_SHIM_STALL_WRITE_AFTER");
    if (descriptor > 2 && stallAfter >= 0) {
        const long long written = bytesWritten.load();
        if (written >= stallAfter)
            for (;;) pause();
        // A short write up to the mark, as a system may do at any time; the caller comes back for the rest.
        if (static_cast<long long>(count) > stallAfter - written) count = static_cast<size_t>(stallAfter - written);
    }
    const ssize_t put = realWrite(descriptor, from, count);
    if (descriptor > 2 && put > 0) bytesWritten += put;
    return put;
}

// Both names of each: the C library exports both, and which one a program calls depends on
// how it was built (the 64 ones where off_t is 32 bits and 64-bit offsets were asked for).
extern "C" ssize_t pread(int descriptor, void* to, size_t count, off_t offset) {
    using ReadAt = ssize_t (*)(int, void*, size_t, off_t);
    static const ReadAt real = next<ReadAt>("pread");
    return readAt(real, descriptor, to, count, offset);
}

extern "C" ssize_t pread64(int descriptor, void* to, size_t count, off64_t offset) {
    using ReadAt = ssize_t (*)(int, void*, size_t, off64_t);
    static const ReadAt real = next<ReadAt>("pread64");
    return readAt(real, descriptor, to, count, offset);
}

extern "C" ssize_t pwrite(int descriptor, const void* from, size_t count, off_t offset) {
    using WriteAt = ssize_t (*)(int, const void*, size_t, off_t);
    static const WriteAt real = next<WriteAt>("pwrite");
    return writeAt(real, descriptor, from, count, offset);
}

extern "C" ssize_t pwrite64(int descriptor, const void* from, size_t count, off64_t offset) {
    using WriteAt = ssize_t (*)(int, const void*, size_t, off64_t);
    static const WriteAt real = next<WriteAt>("pwrite64");
    return writeAt(real, descriptor, from, count, offset);
}

template <typename Open>
int openFile(Open real, const char* path, int flags, va_list arguments) {
#if defined(O_TMPFILE)
    static const bool noUnnamedFiles = limitFrom("HEATMAP_SHIM_NO_TMPFILE") > 0;
    if (noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const bool withMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
#else
    const bool withMode = (flags & O_CREAT) != 0;
#endif
    const mode_t mode = withMode ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
    return real(path, flags, mode);
}

extern "C" int open(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    static const Open real = next<Open>("open");
    va_list arguments;
    va_start(arguments, flags);
    const int opened = openFile(real, path, flags, arguments);
    va_end(arguments);
    return opened;
}

extern "C" int open64(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    static const Open real = next<Open>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const int opened = openFile(real, path, flags, arguments);
    va_end(arguments);
    return opened;
}
