#include "input/bytes/ZstdSource.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

namespace {

// The largest window read, as a power of two: 2 GiB, as `zstd --long=31` writes for large
// inputs, or less where libzstd reads less (1 GiB on a 32-bit host).
constexpr int kMostWindowLog = 31;

// libzstd's own limit, without ZSTD_d_windowLogMax: 128 MiB. Running out of memory for a
// window below it is running out of memory, as for anything else.
constexpr int kDefaultWindowLog = 27;

// A frame header's bytes up to its window: the magic, the descriptor, the dictionary's ID and
// the content's size, 18 at most.
constexpr std::size_t kFrameHeadBytes = 18;

// The window a frame asks for, from its first bytes: from the window's byte (an exponent and
// eighths), or, in a frame of a single segment, the content's size; 0 where they do not say.
std::uint64_t windowOf(std::string_view head) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(head[k])); };
    if (head.size() < 6 || head.substr(0, 4) != "\x28\xB5\x2F\xFD") return 0;
    const std::uint64_t descriptor = byte(4);
    if ((descriptor & 0x20) == 0) {
        const std::uint64_t base = std::uint64_t(1) << (10 + (byte(5) >> 3));
        return base + base / 8 * (byte(5) & 7);
    }
    const std::size_t idBytes[] = {0, 1, 2, 4}, sizeBytes[] = {1, 2, 4, 8};
    const std::size_t at = 5 + idBytes[descriptor & 3], count = sizeBytes[descriptor >> 6];
    if (head.size() < at + count) return 0;
    std::uint64_t size = 0;
    for (std::size_t k = 0; k < count; ++k) size |= byte(at + k) << (8 * k);
    return count == 2 ? size + 256 : size;
}

// The window log this reads up to: kMostWindowLog, or libzstd's most where that is less.
int mostWindowLog() {
    const ZSTD_bounds bounds = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
    return ZSTD_isError(bounds.error) ? kDefaultWindowLog : std::min(kMostWindowLog, bounds.upperBound);
}

// Why a frame with a long window is not read: its size, in MiB as zstd's --memory counts it,
// and the --long that writes it (zstd writes none beyond 31); it is no damage.
std::string longWindow(std::uint64_t window, bool noMemory) {
    int log = 0;
    while (log < 63 && (std::uint64_t(1) << log) < window) ++log;
    const std::string size = std::to_string((window + (std::uint64_t(1) << 20) - 1) >> 20) + " MiB";
    const std::string writer = log <= kMostWindowLog ? " (zstd --long=" + std::to_string(log) + ")" : "";
    return "the zstd data needs a window of " + size + writer + ", " +
           (noMemory ? std::string("and there is not enough memory for it")
                     : "more than the " + std::to_string(std::uint64_t(1) << (mostWindowLog() - 20)) + " MiB heatmap reads") +
           ": a long window, not damage";
}

}  // namespace

ZstdSource::ZstdSource(ByteSource& compressed) : DecompressingSource(compressed), stream(ZSTD_createDStream()) {
    if (!stream) throw std::bad_alloc();
    ZSTD_DCtx_setParameter(stream, ZSTD_d_windowLogMax, mostWindowLog());
}

ZstdSource::~ZstdSource() { ZSTD_freeDStream(stream); }

std::size_t ZstdSource::produce(char* to, std::size_t most) {
    ZSTD_outBuffer out{to, most, 0};
    while (out.pos < most) {
        // Called with no input too: after a call that filled out, the frame's last bytes may
        // still be inside libzstd.
        const std::string_view available = input();
        ZSTD_inBuffer in{available.data(), available.size(), 0};
        const std::size_t before = out.pos;
        const std::size_t result = ZSTD_decompressStream(stream, &out, &in);
        consumeInput(in.pos);
        if (frameHead.size() < kFrameHeadBytes)
            frameHead.append(available.data(), std::min(in.pos, kFrameHeadBytes - frameHead.size()));
        if (ZSTD_isError(result)) {
            // The header may have been read where it lay, without being taken in.
            const std::uint64_t window = windowOf(frameHead + std::string(available.substr(in.pos, kFrameHeadBytes)));
            const ZSTD_ErrorCode code = ZSTD_getErrorCode(result);
            if (code == ZSTD_error_frameParameter_windowTooLarge && window > 0)
                return failAfter(out.pos, longWindow(window, false));
            if (code == ZSTD_error_memory_allocation) {
                if (window > std::uint64_t(1) << kDefaultWindowLog)
                    return failAfter(out.pos, longWindow(window, true));
                throw std::bad_alloc();
            }
            return failAfter(out.pos, std::string("damaged zstd data (") + ZSTD_getErrorName(result) + ")");
        }
        // 0: a frame has ended and all of it is out. Anything else is a hint of the bytes to
        // come, also between frames, where only bytes taken in open the next one.
        if (result == 0) {
            frameOpen = false;
            frameHead.clear();
        } else if (in.pos > 0) {
            frameOpen = true;
        }
        if (out.pos == before && in.pos == 0 && !refillInput()) {
            if (frameOpen) return failAfter(out.pos, "the zstd data is cut short");
            return out.pos;
        }
    }
    return out.pos;
}
