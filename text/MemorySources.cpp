/*
 * Serves bytes from memory in order, a read copying at most what is left of one stretch; the
 * second source then hands over to another.
 */
#include "text/MemorySources.h"

#include <algorithm>
#include <cstring>

std::size_t MemorySource::read(char* to, std::size_t most) {
    const std::size_t count = std::min(most, static_cast<std::size_t>(end - at));
    std::memcpy(to, at, count);
    at += count;
    return count;
}

std::size_t HeldThenSource::read(char* to, std::size_t most) {
    for (;;) {
        const bool inPieces = piece < pieces.size();
        // With 2 pieces, index 2 is pending and 3 passes reads on to then.
        if (!inPieces && piece > pieces.size()) return then.read(to, most);
        const char* bytes = inPieces ? pieces[piece].bytes.get() : pending.data();
        const std::size_t length = inPieces ? pieces[piece].length : pending.size();
        // An empty stretch is skipped, not returned as a read of 0.
        if (at < length) {
            const std::size_t count = std::min(most, length - at);
            std::memcpy(to, bytes + at, count);
            at += count;
            return count;
        }
        if (inPieces) pieces[piece].bytes.reset();   // read: no longer needed
        ++piece;
        at = 0;
    }
}
