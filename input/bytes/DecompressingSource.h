#ifndef HEATMAP_TEXT_DECOMPRESSINGSOURCE_H
#define HEATMAP_TEXT_DECOMPRESSINGSOURCE_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "input/bytes/ByteSource.h"

// The compressed streams an input may be, by their magic bytes.
enum class Compression { None, Gzip, Zstd };

// The stream's name in messages: "gzip", "zstd".
const char* compressionName(Compression compression);

// The bytes of a compressed stream, decompressed as they are read from the source beneath. A
// stream that is damaged or cut short throws ReadError naming the cause, at the first read
// that asks for bytes beyond the last good one: those before it are handed out first, so that
// a reader meets the damage where it would have read past it. The stream is decompressed a
// chunk of fixed size at a time and reads are served from the chunk, so that which bytes come
// before the damage never depends on how much each read asks for: libzstd, asked for much at
// once, puts out nothing of a frame whose checksum fails, and asked for a little, most of it.
//
// On a thread other than the one that made it (the thread that reads a stream in blocks for
// the workers, ahead of them), a failure is kept instead: that read ends the text there, and
// the thread that made it meets the failure at its next read, once it has read what came
// before. Were the read-ahead to fail the run, a damaged stream with a bad value before the
// damage would end in one message on one thread and in another on many.
class DecompressingSource : public ByteSource {
public:
    explicit DecompressingSource(ByteSource& compressed);
    DecompressingSource(const DecompressingSource&) = delete;
    DecompressingSource& operator=(const DecompressingSource&) = delete;

    std::size_t read(char* to, std::size_t most) final;

    // Reads what is left of the stream and checks it to its end (the checksums, and nothing
    // after the last member or frame); throws ReadError where it is damaged.
    void finish();

protected:
    // Decompresses into to up to most bytes, and at least one but at the end of the stream,
    // where it returns 0. Throws ReadError on damage, or returns failAfter's count.
    virtual std::size_t produce(char* to, std::size_t most) = 0;

    // Where produce finds damage after it has put produced bytes out in the same call: those
    // go out first (the reason is kept for the next read), and with none, it throws now.
    std::size_t failAfter(std::size_t produced, const std::string& reason);

    // The compressed bytes not consumed yet; refillInput reads more after those consumed, and
    // is false at the end of the compressed stream. consumeInput marks count bytes used.
    std::string_view input() const { return {inputBuffer.get() + inputAt, inputEnd - inputAt}; }
    bool refillInput();
    void consumeInput(std::size_t count) { inputAt += count; }

    // After the end of a gzip member: whether another one starts in the input (its magic bytes
    // next); false at the input's end, and false after failAfter where other bytes follow.
    bool gzipMemberFollows(std::size_t produced);

private:
    static constexpr std::size_t kChunkBytes = std::size_t(256) << 10;

    std::size_t nextChunk();   // decompresses the next chunk; 0 at the end of the stream

    ByteSource& compressed;
    std::unique_ptr<char[]> chunk;
    std::size_t chunkAt = 0, chunkEnd = 0;
    std::unique_ptr<char[]> inputBuffer;
    std::size_t inputAt = 0, inputEnd = 0;
    std::thread::id owner;
    std::string failure;   // a reason kept for the next read; empty while there is none
    bool failed = false;
};

#endif
