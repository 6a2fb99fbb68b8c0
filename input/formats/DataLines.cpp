#include "input/formats/DataLines.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "input/bytes/ByteSource.h"
#include "input/blocks/FileWindow.h"

namespace {

// Read past a piece's end too, so that a line that starts near it is told without another read
// unless its blanks run on further than this.
constexpr std::uint64_t kLookAhead = 256;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool startsData(char c) { return c != '#' && c != '\n' && c != '\r'; }

// One worker's view of the file: a piece's bytes and the one before it.
class Piece {
public:
    Piece(int descriptor, std::uint64_t fileEnd, std::uint64_t pieceBytes)
        : descriptor(descriptor), fileEnd(fileEnd), bytes(static_cast<std::size_t>(1 + pieceBytes + kLookAhead)) {}

    // The data lines that start in [begin, end); the one at `from`, the first of all, starts
    // there whatever the byte before it.
    std::uint64_t count(std::uint64_t from, std::uint64_t begin, std::uint64_t end) {
        bytesFrom = begin == from ? begin : begin - 1;
        held = readAt(descriptor, bytes.data(), static_cast<std::size_t>(std::min(end + kLookAhead, fileEnd) - bytesFrom),
                      bytesFrom);
        // A file shorter than it was counts as far as it goes; the reading after this finds out.
        const std::uint64_t stop = std::min(end, bytesFrom + held);
        std::uint64_t lines = begin == from && begin < stop && isDataLine(begin);
        // A line starts after each byte in [bytesFrom, stop - 1) that ends one.
        if (stop < bytesFrom + 2) return lines;
        const char* const base = bytes.data();
        const char* const scanEnd = base + (stop - 1 - bytesFrom);
        const bool anyReturn = std::memchr(base, '\r', static_cast<std::size_t>(scanEnd - base)) != nullptr;
        for (const char* q = base; q < scanEnd; ++q) {
            if (!anyReturn) {   // most texts: line feeds alone, found at memchr's pace
                q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(scanEnd - q)));
                if (!q) break;
            } else if (*q != '\n' && !(*q == '\r' && q[1] != '\n')) {   // q + 1 is held: it is before stop
                continue;
            }
            lines += isDataLine(bytesFrom + static_cast<std::uint64_t>(q + 1 - base));
        }
        return lines;
    }

private:
    bool isDataLine(std::uint64_t start) {
        std::uint64_t at = start;
        while (at < bytesFrom + held) {
            const char c = bytes[static_cast<std::size_t>(at - bytesFrom)];
            if (!isBlank(c)) return startsData(c);
            ++at;
        }
        // Blanks beyond the bytes held: read on a little at a time.
        char more[4096];
        while (at < fileEnd) {
            const std::uint64_t wanted = std::min<std::uint64_t>(sizeof more, fileEnd - at);
            const std::size_t got = readAt(descriptor, more, static_cast<std::size_t>(wanted), at);
            if (got == 0) break;
            const char* const first = std::find_if_not(more, more + got, isBlank);
            if (first != more + got) return startsData(*first);
            at += got;
        }
        return false;   // blanks to the end of the text
    }

    const int descriptor;
    const std::uint64_t fileEnd;
    std::vector<char> bytes;
    std::uint64_t bytesFrom = 0;
    std::size_t held = 0;
};

}  // namespace

std::uint64_t countDataLines(int descriptor, std::uint64_t from, const Workers& workers, std::uint64_t pieceBytes) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) throw ReadError(std::strerror(errno));
    const std::uint64_t fileEnd = static_cast<std::uint64_t>(info.st_size);
    if (from >= fileEnd) return 0;
    const std::uint64_t pieces = (fileEnd - from + pieceBytes - 1) / pieceBytes;
    const Workers some(static_cast<int>(std::min<std::uint64_t>(pieces, static_cast<std::uint64_t>(workers.count()))));
    std::atomic<std::uint64_t> next{0}, lines{0};
    some.run([&](int) {
        Piece piece(descriptor, fileEnd, pieceBytes);
        std::uint64_t counted = 0;
        for (std::uint64_t k; (k = next.fetch_add(1)) < pieces;) {
            const std::uint64_t begin = from + k * pieceBytes;
            counted += piece.count(from, begin, std::min(begin + pieceBytes, fileEnd));
        }
        lines += counted;
    });
    return lines;
}
