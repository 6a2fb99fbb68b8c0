/*
 * Fills the caller's buffer from a descriptor, a stream or another source whose commas become
 * points in place, and returns the number of bytes it got.
 */
#include "input/bytes/ByteSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

DescriptorSource::DescriptorSource(int descriptor) : descriptor(descriptor) {
    struct stat info {};
    // A descriptor that fstat fails on counts as one that may wait.
    regularFile = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

std::size_t DescriptorSource::read(char* to, std::size_t most) {
    std::size_t got = 0;
    while (got < most) {
        const ssize_t n = ::read(descriptor, to + got, most - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ReadError(std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (!regularFile) break;
    }
    return got;
}

std::size_t StreamSource::read(char* to, std::size_t most) {
    const std::streamsize got = in.rdbuf()->sgetn(to, static_cast<std::streamsize>(most));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t CommaToPointSource::read(char* to, std::size_t most) {
    const std::size_t got = source.read(to, most);
    // Each search starts just after the last comma changed and covers only the bytes got; with
    // none, its length is 0.
    for (char* c = to; (c = static_cast<char*>(std::memchr(c, ',', static_cast<std::size_t>(to + got - c)))); ++c) *c = '.';
    return got;
}
