#ifndef HEATMAP_IMAGE_PARALLELDEFLATE_H
#define HEATMAP_IMAGE_PARALLELDEFLATE_H

// Only in builds with PNG output (kHasPng), which link zlib; zlib.h stays out of this header.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/Workers.h"

// What becomes of the compressed pieces: each is framed on the worker that deflated it, then
// written in the pieces' order.
struct DeflateOutput {
    std::size_t before = 0;   // bytes of room in front of each piece's compressed bytes
    std::size_t after = 0;    // and behind them
    // bytes[0, size) are a piece's share of the zlib stream, with `before` bytes of room at
    // bytes - before and `after` bytes at bytes + size, for the framing to fill (a PNG chunk's
    // length and type, its CRC). Called on several workers at once, in any order of pieces.
    std::function<void(unsigned char* bytes, std::size_t size)> frame;
    // A framed piece, room included: called in the pieces' order, one at a time.
    std::function<void(const unsigned char* bytes, std::size_t size)> write;
};

// One zlib stream of a stream of bytes, made on every worker: the bytes are cut into pieces of a
// fixed size, each deflated on its own with the 32 KiB before it as its dictionary (made again
// by the source rather than handed over, so that no piece waits for another) and ended on a byte
// boundary by a sync flush, the last by the end of the stream; the pieces are joined in order
// behind one zlib header, and the Adler-32 of the whole is put together from the pieces' own.
// The bytes written depend on the piece size, the level and the strategy, never on the number of
// workers. Each worker holds the input of one piece with its dictionary, the output of two (one
// deflated while the other waits its turn to be written), and zlib's state (256 KiB); the run
// keeps a pointer for each piece besides.
class ParallelDeflate {
public:
    static constexpr std::size_t kDictionaryBytes = 32768;   // deflate's window

    // Bytes [offset, offset + count) of the stream, into to. Called on several workers at once,
    // for any offsets, some of them more than once; worker (0 .. workers.count() - 1) is the
    // caller's number, so that each may keep scratch space of its own.
    using Source = std::function<void(int worker, std::uint64_t offset, std::size_t count, unsigned char* to)>;

    // level and strategy are zlib's (Z_RLE is a strategy); pieceBytes is 1 to 1 GiB. Throws
    // std::invalid_argument for anything else.
    ParallelDeflate(int level, int strategy, std::size_t pieceBytes);


    // Compresses bytes [0, total) of source (total at least 1) into pieces handed to output.
    // What source, frame or write throws reaches the caller: the first in the pieces' order, a
    // piece's failure being kept until every piece before it is written, so that which one it
    // is does not depend on the number of workers either. std::bad_alloc when memory runs out.
    void run(std::uint64_t total, const Source& source, const DeflateOutput& output, const Workers& workers) const;

private:
    int level;
    int strategy;
    std::size_t pieceBytes;
};

#endif
