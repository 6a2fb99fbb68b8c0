#ifndef HEATMAP_TEXT_TOKENRUN_H
#define HEATMAP_TEXT_TOKENRUN_H

#include <cstddef>

#include "input/numbers/Characters.h"
#include "input/numbers/InBufferReaders.h"

// Reads up to count values from p on, each after any whitespace, as long as each lies whole
// before end (followed there by the NUL sentinel and its slack); returns how many. Stops at
// the first token that the in-buffer readers cannot take, with p at its start: a token that
// is no number, reaches end, or is long enough to need the reader across refills. tokenEnd is
// left at the end of the last token read (p may be past the whitespace after it).
[[gnu::always_inline]] inline std::size_t readTokenRun(const char*& p, const char* end, float* values,
                                                       std::size_t count, const char*& tokenEnd) {
    std::size_t k = 0;
    for (; k < count; ++k) {
        while (isSpace(*p)) ++p;
#if defined(__SSE2__) && !defined(HEATMAP_PORTABLE)
        if (const char* next = readWithinLoad(p, values[k], tokenEnd)) {
            p = next;
            continue;
        }
#endif
        if (const char* next = readWithinBuffer(p, end, values[k])) {
            p = tokenEnd = next;
            continue;
        }
        break;
    }
    return k;
}

#endif
