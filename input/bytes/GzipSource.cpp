/*
 * Inflates gzip data into the caller's buffer, using one zlib stream for all the members in turn.
 * Each turn of the loop in produce points zlib at the input held by the base class and at the room
 * left, then tells the base how much was consumed. The end of a member only sets betweenMembers;
 * the next turn, in this call or a later one, checks for another member before it inflates again.
 */
#include "input/bytes/GzipSource.h"

#include <zlib.h>

#include <climits>
#include <new>
#include <string>

namespace {

// zlib's window bits for a gzip wrapper only: 15, plus 16.
constexpr int kGzipOnly = 15 + 16;

std::string damage(const z_stream& stream) {
    return std::string("damaged gzip data (") + (stream.msg ? stream.msg : "no reason given") + ")";
}

}  // namespace

GzipSource::GzipSource(ByteSource& compressed) : DecompressingSource(compressed), stream(new z_stream_s{}) {
    if (inflateInit2(stream.get(), kGzipOnly) != Z_OK) throw std::bad_alloc();
}

GzipSource::~GzipSource() { inflateEnd(stream.get()); }

bool GzipSource::startNextMember(std::size_t produced) {
    if (!gzipMemberFollows(produced)) return false;
    // A reset keeps zlib's memory and window bits, so the next member must have a gzip wrapper
    // too.
    inflateReset(stream.get());
    betweenMembers = false;
    return true;
}

std::size_t GzipSource::produce(char* to, std::size_t most) {
    // zlib counts in 32 bits: a larger request is simply filled in part.
    if (most > UINT_MAX) most = UINT_MAX;
    std::size_t produced = 0;
    while (produced < most) {
        if (betweenMembers) {
            if (!startNextMember(produced)) return produced;
        }
        if (input().empty() && !refillInput()) return failAfter(produced, "the gzip data is cut short");
        const std::string_view available = input();
        stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(available.data()));
        stream->avail_in = static_cast<uInt>(available.size() < UINT_MAX ? available.size() : UINT_MAX);
        stream->next_out = reinterpret_cast<Bytef*>(to + produced);
        stream->avail_out = static_cast<uInt>(most - produced);
        const uInt before = stream->avail_in;
        const int result = inflate(stream.get(), Z_NO_FLUSH);
        // inflate lowers avail_in by what it took: of 100 bytes offered with 30 left, 70 are
        // consumed. Those 30 stay in input(), where the start of a next member may already be.
        consumeInput(before - stream->avail_in);
        produced = most - stream->avail_out;
        switch (result) {
        case Z_OK: break;
        case Z_BUF_ERROR:   // no progress: zlib holds what it took and needs more than the rest
            if (!refillInput()) return failAfter(produced, "the gzip data is cut short");
            break;
        case Z_STREAM_END: betweenMembers = true; break;
        case Z_MEM_ERROR: throw std::bad_alloc();
        default: return failAfter(produced, damage(*stream));
        }
    }
    return produced;
}
