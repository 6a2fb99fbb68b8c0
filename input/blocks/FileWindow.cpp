/*
 * Fills a worker's window from the file and searches it for cuts, reading on only as the search
 * needs. Since pread leaves the descriptor's own offset alone, workers can share one descriptor.
 */
#include "input/blocks/FileWindow.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "input/bytes/ByteSource.h"

std::size_t readAt(int descriptor, char* to, std::size_t count, std::uint64_t offset) {
    std::size_t got = 0;
    // A single pread may return less than asked, so only a return of 0 counts as the end of the
    // file.
    while (got < count) {
        const ssize_t n = ::pread(descriptor, to + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ReadError(std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::uint64_t FileWindow::holdUpTo(std::uint64_t upTo) {
    if (from + held < upTo && !ended) {
        const std::size_t wanted = static_cast<std::size_t>(upTo - from - held);
        const std::size_t got = readAt(descriptor, bytes.data() + held, wanted, from + held);
        held += got;
        // Stops later calls from reading again past the end, until moveTo resets it.
        ended = got < wanted;
    }
    return from + held;
}

std::uint64_t FileWindow::cut(std::uint64_t at, std::uint64_t limit, const BlockReading& reading) {
    constexpr std::uint64_t kStep = std::uint64_t(16) << 10;
    for (std::uint64_t scanned = at - 1; scanned < limit;) {   // bytes [at - 1, limit) may end the text before a cut
        if (holdUpTo(std::min(scanned + kStep, limit)) <= scanned) return kNoOffset;
        const std::uint64_t scanTo = std::min(from + held, limit);
        const char* const hit = reading.findCut(data(scanned), data(scanTo));
        // With at 100 and a byte to cut after at offset 99, this returns 100.
        if (hit != data(scanTo)) return from + static_cast<std::uint64_t>(hit - bytes.data()) + 1;
        scanned = scanTo;
    }
    return kNoOffset;
}
