#ifndef HEATMAP_TEXT_MEMORYSOURCES_H
#define HEATMAP_TEXT_MEMORYSOURCES_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "input/bytes/ByteSource.h"

// Bytes in memory, as a source for a scanner. They must outlive it.
class MemorySource : public ByteSource {
public:
    MemorySource(const char* begin, const char* end) : at(begin), end(end) {}
    std::size_t read(char* to, std::size_t most) override;

private:
    const char* at;
    const char* const end;
};

// Text already taken from a source, then the rest of the source: where one thread reads on
// from a pipe after the workers, the text they took and did not place comes first. The
// pieces are the blocks' own buffers, taken over rather than copied: memory is what may have
// run short.
class HeldThenSource : public ByteSource {
public:
    struct Piece {
        std::unique_ptr<char[]> bytes;
        std::size_t length;
    };
    HeldThenSource(std::vector<Piece> pieces, std::string pending, ByteSource& then)
        : pieces(std::move(pieces)), pending(std::move(pending)), then(then) {}
    std::size_t read(char* to, std::size_t most) override;
    bool mayWait() const override { return then.mayWait(); }

private:
    std::vector<Piece> pieces;
    std::string pending;        // after the pieces
    std::size_t piece = 0;      // the one being read, pieces.size() for pending
    std::size_t at = 0;         // in it
    ByteSource& then;
};

#endif
