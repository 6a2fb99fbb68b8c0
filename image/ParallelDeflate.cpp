#include "image/ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t kHeaderBytes = 2;    // the zlib header, in front of the first piece
constexpr std::size_t kTrailerBytes = 4;   // the Adler-32 of everything, behind the last

// The two bytes zlib itself would write for this level and strategy: deflate with a 32 KiB
// window, and how hard it searched (0 for the strategies without a search and for level 1,
// 1 below 6, 2 at 6, 3 above), made a multiple of 31 as a check.
void writeZlibHeader(int level, int strategy, unsigned char* to) {
    const unsigned effort = strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const unsigned method = 0x78;
    unsigned flags = effort << 6;
    flags += 31 - (method << 8 | flags) % 31;
    to[0] = static_cast<unsigned char>(method);
    to[1] = static_cast<unsigned char>(flags);
}

void writeBigEndian(std::uint32_t value, unsigned char* to) {
    for (int k = 0; k < 4; ++k) to[k] = static_cast<unsigned char>(value >> (24 - 8 * k));
}

// A worker's deflate stream, reset for each piece. Raw deflate: the zlib header and trailer
// belong to the whole stream, and are written once, around the pieces.
class PieceStream {
public:
    PieceStream(int level, int strategy) {
        const int status = deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy);
        if (status == Z_MEM_ERROR) throw std::bad_alloc();
        if (status != Z_OK) throw std::invalid_argument("zlib refuses the deflate level or strategy");
    }
    ~PieceStream() { deflateEnd(&stream); }
    PieceStream(const PieceStream&) = delete;
    PieceStream& operator=(const PieceStream&) = delete;

    // Deflates piece into out from position at on, growing out as needed (keeping `reserve`
    // bytes free behind the data), and returns the position after the data. The piece ends on a
    // byte boundary with an empty stored block (a sync flush) unless it is the last, which ends
    // the stream: the pieces can then be joined as they are.
    std::size_t deflate(const unsigned char* dictionary, std::size_t dictionaryBytes, const unsigned char* piece,
                        std::size_t pieceBytes, bool last, std::vector<unsigned char>& out, std::size_t at,
                        std::size_t reserve);

private:
    z_stream stream{};
};

std::size_t PieceStream::deflate(const unsigned char* dictionary, std::size_t dictionaryBytes,
                                 const unsigned char* piece, std::size_t pieceBytes, bool last,
                                 std::vector<unsigned char>& out, std::size_t at, std::size_t reserve) {
    deflateReset(&stream);
    if (dictionaryBytes > 0 && deflateSetDictionary(&stream, dictionary, static_cast<uInt>(dictionaryBytes)) != Z_OK)
        throw std::logic_error("zlib refused a dictionary right after a reset");
    // zlib's input is const in all but its type.
    stream.next_in = const_cast<unsigned char*>(piece);
    stream.avail_in = static_cast<uInt>(pieceBytes);
    // The bound is for a stream that ends; a sync flush adds at most an empty stored block.
    const std::size_t room = deflateBound(&stream, static_cast<uLong>(pieceBytes)) + 16;
    if (out.size() < at + room + reserve) out.resize(at + room + reserve);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const std::size_t free = std::min<std::size_t>(out.size() - at - reserve, UINT_MAX);
        stream.next_out = out.data() + at;
        stream.avail_out = static_cast<uInt>(free);
        if (::deflate(&stream, flush) == Z_STREAM_ERROR) throw std::logic_error("zlib found its deflate state broken");
        at += free - stream.avail_out;
        if (stream.avail_out != 0) return at;   // room left over: zlib has said everything it had to
        out.resize(out.size() + room);
    }
}

// A piece in flight on its worker, from its deflating until it is written.
struct Slot {
    std::uint64_t piece = 0;
    bool held = false;                   // piece is done but maybe not yet written: wait before reuse
    std::vector<unsigned char> output;   // room, the header (first piece), the data, the trailer (last), room
    std::size_t framedBytes = 0;         // output[0, framedBytes) is what goes out
    std::size_t pieceBytes = 0;
    std::uint32_t adler = 0;             // of the piece's own bytes, without the dictionary
    std::exception_ptr failure;          // what went wrong with it, thrown when its turn comes
};

// One run of ParallelDeflate: the pieces handed out, deflated, and written in order.
class PieceRun {
public:
    PieceRun(int level, int strategy, std::size_t pieceBytes, std::uint64_t total, const ParallelDeflate::Source& source,
             const DeflateOutput& output)
        : level(level), strategy(strategy), pieceBytes(pieceBytes), total(total),
          pieces((total + pieceBytes - 1) / pieceBytes), source(source), output(output),
          inFlight(static_cast<std::size_t>(pieces), nullptr), inOrder([this](std::uint64_t piece) { return take(piece); }) {}

    // Worker worker's share: pieces from the common counter until there are none left, or the
    // sequence has failed.
    void work(int worker);

private:
    void deflatePiece(int worker, PieceStream& stream, std::vector<unsigned char>& input, Slot& slot);
    bool appendTrailer(Slot& slot);
    bool take(std::uint64_t piece);

    const int level, strategy;
    const std::size_t pieceBytes;
    const std::uint64_t total, pieces;
    const ParallelDeflate::Source& source;
    const DeflateOutput& output;
    std::atomic<std::uint64_t> next{0};
    std::vector<Slot*> inFlight;   // by piece, once it is deflated: for the writer to find it
    // The Adler-32 of the pieces written so far: set under InOrder's lock, and read by the last
    // piece's worker once the piece before it is taken, which orders the two.
    uLong adlerBefore = adler32(0, nullptr, 0);
    InOrder inOrder;
};

void PieceRun::work(int worker) {
    // Two slots, so that a worker goes on to its next piece while the last one waits for those
    // before it to be written: with one, every worker would stand still until the slowest piece
    // of the moment is done. Out here, so that they outlive what fail() tells the writer.
    Slot slots[2];
    try {
        PieceStream stream(level, strategy);
        std::vector<unsigned char> input;   // the dictionary, then the piece: free again once deflated
        int turn = 0;
        for (std::uint64_t piece; (piece = next.fetch_add(1)) < pieces; turn = 1 - turn) {
            Slot& slot = slots[turn];
            if (slot.held && !inOrder.taken(slot.piece)) return;
            slot.piece = piece;
            slot.held = true;
            // Any exception at all is kept for the piece's turn, so that the caller gets the
            // first in the pieces' order: catch (...) is the right thing here.
            slot.failure = nullptr;
            try {
                deflatePiece(worker, stream, input, slot);
                if (piece + 1 == pieces && !appendTrailer(slot)) return;
                if (output.frame) output.frame(slot.output.data() + output.before, slot.framedBytes - output.before);
                slot.framedBytes += output.after;
            } catch (...) {
                slot.failure = std::current_exception();
            }
            inFlight[static_cast<std::size_t>(piece)] = &slot;
            inOrder.done(piece);   // may write this piece and those after it, or throw what one held
        }
        for (const Slot& slot : slots)
            if (slot.held && !inOrder.taken(slot.piece)) return;
    } catch (...) {
        inOrder.fail();
        throw;
    }
}

// Fills slot with the piece's share of the stream, the header in front of the first; the room
// behind it and the trailer are left for later.
void PieceRun::deflatePiece(int worker, PieceStream& stream, std::vector<unsigned char>& input, Slot& slot) {
    const std::uint64_t piece = slot.piece;
    const std::uint64_t offset = piece * pieceBytes;
    slot.pieceBytes = static_cast<std::size_t>(std::min<std::uint64_t>(pieceBytes, total - offset));
    const std::size_t dictionaryBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(offset, ParallelDeflate::kDictionaryBytes));
    input.resize(dictionaryBytes + slot.pieceBytes);
    source(worker, offset - dictionaryBytes, input.size(), input.data());
    const unsigned char* own = input.data() + dictionaryBytes;
    slot.adler = static_cast<std::uint32_t>(adler32(adler32(0, nullptr, 0), own, static_cast<uInt>(slot.pieceBytes)));
    std::size_t at = output.before;
    if (slot.output.size() < at + kHeaderBytes) slot.output.resize(at + kHeaderBytes);
    if (piece == 0) {
        writeZlibHeader(level, strategy, slot.output.data() + at);
        at += kHeaderBytes;
    }
    slot.framedBytes = stream.deflate(input.data(), dictionaryBytes, own, slot.pieceBytes, piece + 1 == pieces,
                                      slot.output, at, kTrailerBytes + output.after);
}

// The Adler-32 of everything behind the last piece. It needs every other piece's: they are all
// joined once the piece before this one is taken. False when the sequence failed first.
bool PieceRun::appendTrailer(Slot& slot) {
    if (slot.piece > 0 && !inOrder.taken(slot.piece - 1)) return false;
    const uLong whole = adler32_combine(adlerBefore, slot.adler, static_cast<z_off_t>(slot.pieceBytes));
    writeBigEndian(static_cast<std::uint32_t>(whole), slot.output.data() + slot.framedBytes);
    slot.framedBytes += kTrailerBytes;
    return true;
}

bool PieceRun::take(std::uint64_t piece) {
    Slot& slot = *inFlight[static_cast<std::size_t>(piece)];
    if (slot.failure) std::rethrow_exception(slot.failure);
    output.write(slot.output.data(), slot.framedBytes);
    adlerBefore = adler32_combine(adlerBefore, slot.adler, static_cast<z_off_t>(slot.pieceBytes));
    return true;
}

}  // namespace

ParallelDeflate::ParallelDeflate(int level, int strategy, std::size_t pieceBytes)
    : level(level), strategy(strategy), pieceBytes(pieceBytes) {
    if (level < 0 || level > 9) throw std::invalid_argument("The deflate level must be 0 to 9");
    if (pieceBytes < 1 || pieceBytes > (std::size_t(1) << 30))
        throw std::invalid_argument("A piece to deflate holds 1 byte to 1 GiB");
}

void ParallelDeflate::run(std::uint64_t total, const Source& source, const DeflateOutput& output,
                          const Workers& workers) const {
    if (total == 0) throw std::invalid_argument("A zlib stream of pieces needs at least one byte");
    PieceRun deflating(level, strategy, pieceBytes, total, source, output);
    workers.run([&](int worker) { deflating.work(worker); });
}
