#include "input/bytes/MemorySources.h"

#include <algorithm>
#include <cstring>

std::size_t MemorySource::read(char* to, std::size_t most) {
    const std::size_t count = std::min(most, static_cast<std::size_t>(end - at));
    std::memcpy(to, at, count);
    at += count;
    return count;
}

std::size_t HeldThenSource::read(char* to, std::size_t most) {
    // As much of the held text as fits, across pieces: a reader that looks only at what a read
    // brings (as from a pipe) must see all of it together, as it did when it came in one piece.
    std::size_t got = 0;
    while (got < most && piece <= pieces.size()) {
        const bool inPieces = piece < pieces.size();
        const char* bytes = inPieces ? pieces[piece].bytes.get() : pending.data();
        const std::size_t length = inPieces ? pieces[piece].length : pending.size();
        const std::size_t count = std::min(most - got, length - at);
        std::memcpy(to + got, bytes + at, count);
        got += count;
        at += count;
        if (at < length) break;
        if (inPieces) pieces[piece].bytes.reset();   // read: no longer needed
        ++piece;
        at = 0;
    }
    return got > 0 ? got : then.read(to, most);
}
