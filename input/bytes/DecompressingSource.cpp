#include "input/bytes/DecompressingSource.h"

#include <algorithm>
#include <cstring>

namespace {

// Compressed bytes read at once: from a file a quarter of a megabyte becomes about a megabyte
// of text, a block's worth, so the source beneath is read about as often as the text is.
constexpr std::size_t kInputBytes = std::size_t(256) << 10;

}  // namespace

const char* compressionName(Compression compression) {
    switch (compression) {
    case Compression::Gzip: return "gzip";
    case Compression::Zstd: return "zstd";
    case Compression::None: break;
    }
    return "uncompressed";
}

DecompressingSource::DecompressingSource(ByteSource& compressed)
    : compressed(compressed),
      chunk(new char[kChunkBytes]),
      inputBuffer(new char[kInputBytes]),
      owner(std::this_thread::get_id()) {}

std::size_t DecompressingSource::read(char* to, std::size_t most) {
    if (most == 0) return 0;
    if (chunkAt == chunkEnd) {
        chunkAt = 0;
        chunkEnd = nextChunk();
    }
    const std::size_t count = std::min(most, chunkEnd - chunkAt);
    std::memcpy(to, chunk.get() + chunkAt, count);
    chunkAt += count;
    return count;
}

std::size_t DecompressingSource::nextChunk() {
    const bool ahead = std::this_thread::get_id() != owner;
    if (failed) {
        if (ahead) return 0;
        throw ReadError(failure);
    }
    try {
        return produce(chunk.get(), kChunkBytes);
    } catch (const ReadError& error) {
        if (!ahead) throw;
        failure = error.what();
        failed = true;
        return 0;
    }
}

std::size_t DecompressingSource::failAfter(std::size_t produced, const std::string& reason) {
    if (produced == 0) throw ReadError(reason);
    failure = reason;
    failed = true;
    return produced;
}

bool DecompressingSource::gzipMemberFollows(std::size_t produced) {
    while (input().size() < 2 && refillInput()) {
    }   // from a pipe, the next member's two magic bytes may come in two reads
    const std::string_view next = input();
    if (next.empty()) return false;   // the last member has ended
    if (next.size() < 2 || static_cast<unsigned char>(next[0]) != 0x1F || static_cast<unsigned char>(next[1]) != 0x8B) {
        failAfter(produced, "other bytes follow its gzip data");
        return false;
    }
    return true;
}

bool DecompressingSource::refillInput() {
    const std::size_t kept = inputEnd - inputAt;
    std::memmove(inputBuffer.get(), inputBuffer.get() + inputAt, kept);
    inputAt = 0;
    inputEnd = kept;
    const std::size_t got = compressed.read(inputBuffer.get() + kept, kInputBytes - kept);
    inputEnd += got;
    return got > 0;
}

void DecompressingSource::finish() {
    const std::unique_ptr<char[]> scratch(new char[kInputBytes]);
    while (read(scratch.get(), kInputBytes) > 0) {
    }
}
