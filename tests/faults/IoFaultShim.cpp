// Preloaded into the program (LD_PRELOAD) by the fault tests, to make the system fail on cue
// where a real one fails rarely and at random. Only descriptors above 2, the files the program
// opens itself, are touched:
//   HEATMAP_SHIM_FAIL_READ_AFTER=N    read() fails with EIO once N bytes have been read, as a
//                                     disk with a bad sector does in the middle of a file;
//   HEATMAP_SHIM_STALL_WRITE_AFTER=N  write() blocks for good once N bytes have been written,
//                                     so that a test can signal the program while it writes.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

long long limitFrom(const char* name) {
    const char* text = std::getenv(name);
    return text ? std::atoll(text) : -1;
}

long long bytesRead = 0;
long long bytesWritten = 0;

}  // namespace

extern "C" ssize_t read(int descriptor, void* to, size_t count) {
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read realRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    static const long long failAfter = limitFrom("HEATMAP_SHIM_FAIL_READ_AFTER");
    if (descriptor > 2 && failAfter >= 0 && bytesRead >= failAfter) {
        errno = EIO;
        return -1;
    }
    const ssize_t got = realRead(descriptor, to, count);
    if (descriptor > 2 && got > 0) bytesRead += got;
    return got;
}

extern "C" ssize_t write(int descriptor, const void* from, size_t count) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const Write realWrite = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    static const long long stallAfter = limitFrom("HEATMAP_SHIM_STALL_WRITE_AFTER");
    if (descriptor > 2 && stallAfter >= 0) {
        if (bytesWritten >= stallAfter)
            for (;;) pause();
        // A short write up to the mark, as a system may do at any time; the caller comes back for the rest.
        if (static_cast<long long>(count) > stallAfter - bytesWritten) count = static_cast<size_t>(stallAfter - bytesWritten);
    }
    const ssize_t put = realWrite(descriptor, from, count);
    if (descriptor > 2 && put > 0) bytesWritten += put;
    return put;
}
