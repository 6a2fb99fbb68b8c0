#include "input/bytes/ZstdSource.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <new>
#include <string>

ZstdSource::ZstdSource(ByteSource& compressed) : DecompressingSource(compressed), stream(ZSTD_createDStream()) {
    if (!stream) throw std::bad_alloc();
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
        if (ZSTD_isError(result)) {
            if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) throw std::bad_alloc();
            return failAfter(out.pos, std::string("damaged zstd data (") + ZSTD_getErrorName(result) + ")");
        }
        // 0: a frame has ended and all of it is out. Anything else is a hint of the bytes to
        // come, also between frames, where only bytes taken in open the next one.
        if (result == 0) frameOpen = false;
        else if (in.pos > 0) frameOpen = true;
        if (out.pos == before && in.pos == 0 && !refillInput()) {
            if (frameOpen) return failAfter(out.pos, "the zstd data is cut short");
            return out.pos;
        }
    }
    return out.pos;
}
