#include "input/bytes/IsalGzipSource.h"

#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

std::string damage(int result) {
    const char* reason = "no reason given";
    switch (result) {
    case ISAL_INVALID_BLOCK: reason = "invalid block"; break;
    case ISAL_INVALID_SYMBOL: reason = "invalid code"; break;
    case ISAL_INVALID_LOOKBACK: reason = "invalid distance too far back"; break;
    case ISAL_INVALID_WRAPPER: reason = "incorrect header"; break;
    case ISAL_UNSUPPORTED_METHOD: reason = "unknown compression method"; break;
    // One result for both of the member's checks, where zlib names which of them failed.
    case ISAL_INCORRECT_CHECKSUM: reason = "incorrect data or length check"; break;
    default: break;
    }
    return std::string("damaged gzip data (") + reason + ")";
}

void startMember(inflate_state& state) {
    isal_inflate_reset(&state);
    state.crc_flag = ISAL_GZIP;   // the member's header parsed, its CRC and length checked
}

}  // namespace

// The state zeroed first, as the fuzzer found: after isal_inflate_init alone, in memory that
// had held an earlier stream's state, the same damaged input failed after a different count
// of bytes from one reading of it to the next.
IsalGzipSource::IsalGzipSource(ByteSource& compressed) : DecompressingSource(compressed), state(new inflate_state()) {
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP;
}

IsalGzipSource::~IsalGzipSource() = default;

bool IsalGzipSource::startNextMember(std::size_t produced) {
    if (!gzipMemberFollows(produced)) return false;
    startMember(*state);
    betweenMembers = false;
    memberStarts = true;
    return true;
}

bool IsalGzipSource::flagsKnown(std::size_t produced) {
    constexpr std::size_t kFlagsAt = 3;
    constexpr unsigned char kReserved = 0xE0;
    while (input().size() <= kFlagsAt && refillInput()) {
    }
    memberStarts = false;
    // A member cut short before its flags is ISA-L's to find.
    if (input().size() <= kFlagsAt || (static_cast<unsigned char>(input()[kFlagsAt]) & kReserved) == 0) return true;
    failAfter(produced, "damaged gzip data (unknown header flags set)");
    return false;
}

std::size_t IsalGzipSource::produce(char* to, std::size_t most) {
    // ISA-L counts in 32 bits: a larger request is simply filled in part.
    constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
    if (most > kMost) most = kMost;
    std::size_t produced = 0;
    while (produced < most) {
        if (betweenMembers) {
            if (!startNextMember(produced)) return produced;
        }
        if (memberStarts && !flagsKnown(produced)) return produced;
        if (input().empty() && !refillInput()) return failAfter(produced, "the gzip data is cut short");
        const std::string_view available = input();
        state->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(available.data()));
        state->avail_in = static_cast<std::uint32_t>(available.size() < kMost ? available.size() : kMost);
        state->next_out = reinterpret_cast<std::uint8_t*>(to + produced);
        state->avail_out = static_cast<std::uint32_t>(most - produced);
        const std::uint32_t before = state->avail_in;
        const int result = isal_inflate(state.get());
        consumeInput(before - state->avail_in);
        produced = most - state->avail_out;
        if (result < 0) return failAfter(produced, damage(result));
        if (state->block_state == ISAL_BLOCK_FINISH) {
            betweenMembers = true;
        } else if (state->avail_in > 0 && state->avail_out > 0) {
            // Neither the input nor the room for output used up, and the member not ended: a
            // result such as ISAL_NEED_DICT, which no gzip member should bring.
            return failAfter(produced, damage(result));
        }
        // Otherwise the input is used up, and the next turn reads more, or finds it cut short.
    }
    return produced;
}
