#ifndef HEATMAP_TEXT_INBUFFERREADERS_H
#define HEATMAP_TEXT_INBUFFERREADERS_H

// The two readers of the common case, for a token that lies whole in the buffer. Each reads
// one token and says where reading goes on, or returns nullptr, having stored nothing, when
// the token needs more than it can see. Both are inlined into readTokenRun (input/numbers/TokenRun.h),
// the loop that keeps its position in a register from value to value, which reads for
// TextScanner::readFloats and for each block of values on a worker (input/blocks/OnWorkers.cpp);
// and into TextScanner::readDelimitedNumbers, the plain fields of a table row.
// TextScanner::readNumberHere calls readWithinBuffer alone. Where they give up, slower code
// takes the token: the reader across refills, which starts over at the same place, or in a
// table TableReader::readField, one field at a time; a block of values on a worker stops
// there, and is left to the one thread that reads on in order.

#include <cstddef>
#include <cstdint>

#include "input/numbers/Characters.h"
#include "input/numbers/Decimal.h"
#include "input/numbers/DigitRuns.h"

#if defined(__SSE2__) && !defined(HEATMAP_PORTABLE)
#include <emmintrin.h>
#endif

namespace detail {
constexpr std::uint64_t kIntegerPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
}  // namespace detail

// Past the digits from p, eight at a time, taking each into mantissa. Beyond 19 digits the
// mantissa wraps: the caller counts the digits and does not use it then.
[[gnu::always_inline]] inline const char* addDigits(const char* p, std::uint64_t& mantissa) {
    for (;;) {
        const std::size_t run = digitRun(p);
        mantissa = mantissa * detail::kIntegerPowersOfTen[run] + parseDigits(p, run);
        p += run;
        if (run < 8) return p;
    }
}

// How many of the digits in [digits, end) follow the leading zeros; pointAt is where the point
// lies among them, or end if there is none.
inline std::ptrdiff_t significantDigits(const char* digits, const char* pointAt, const char* end) {
    const char* p = digits;
    while (p < end && (*p == '0' || p == pointAt)) ++p;
    return (end - p) - (pointAt >= p && pointAt < end);
}

// Needs the whole token before end, the end of the buffer's data or of a worker's block: a
// token that reaches end may go on in the next block. Takes digits eight at a time, any number
// of them; up to 19 significant ones fit the mantissa, and with more, or an exponent of more
// than 3 digits, the decimal is truncated, and toDouble then rounds its spelling, the token's
// own bytes. Also returns nullptr for a token without digits, or one beyond the double range (the reader
// across refills knows which side it lies).
[[gnu::always_inline]] inline const char* readWithinBuffer(const char* token, const char* end, float& value) {
    constexpr std::ptrdiff_t kMantissaDigits = 19;   // 10^19 - 1 fits in 64 bits
    const char* p = token;
    Decimal decimal;
    decimal.negative = *p == '-';
    p += *p == '-' || *p == '+';
    const char* const digits = p;
    std::uint64_t mantissa = 0;
    p = addDigits(p, mantissa);
    const char* const integerEnd = p;
    const bool point = *p == '.';
    if (point) p = addDigits(p + 1, mantissa);
    const std::ptrdiff_t fractionDigits = point ? p - integerEnd - 1 : 0;
    const std::ptrdiff_t digitCount = (integerEnd - digits) + fractionDigits;
    if (digitCount == 0) return nullptr;
    if (digitCount > kMantissaDigits)   // leading zeros, as in 0.000000000000000000012, are no loss
        decimal.truncated = significantDigits(digits, point ? integerEnd : p, p) > kMantissaDigits;
    std::int64_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        // p[1] is at worst the sentinel; p[2] is read only when p[1] is a sign, so p + 1 < end.
        const char* q = p + 1;
        const bool exponentNegative = *q == '-';
        q += *q == '-' || *q == '+';
        if (isDigit(*q)) {
            const char* exponentStart = q;
            for (; isDigit(*q) && q - exponentStart < 3; ++q) exponent = exponent * 10 + (*q - '0');
            for (; isDigit(*q); ++q) decimal.truncated = true;
            if (exponentNegative) exponent = -exponent;
            p = q;
        } else if (q == end) {
            return nullptr;   // the exponent's digits may be in the next block
        }
    }
    if (p == end) return nullptr;   // the token may go on in the next block

    decimal.mantissa = mantissa;
    decimal.exponent = exponent - fractionDigits;
    const std::optional<double> result = toDouble(decimal, digits, p);
    if (!result) return nullptr;
    value = static_cast<float>(*result);
    return p;
}

#if defined(__SSE2__) && !defined(HEATMAP_PORTABLE)
// Needs the token and the whitespace after it within the sixteen bytes loaded at token: a
// plain decimal such as -154.199, a sign only in the first byte, at most 8 digits on either
// side of the point, no exponent. The next token's start follows from that one load while the
// digits are still being combined, so the conversions of neighbouring tokens overlap. A token
// that reaches the end of the buffer fails the test too, as the bytes after the data are NULs.
// Returns where the next token may start, past the whitespace the load saw, and sets tokenEnd
// to the end of this one. alsoEnds is one more character that ends the token, such as a
// table's delimiter (a blank, to add none); it is not skipped.
[[gnu::always_inline]] inline const char* readWithinLoad(const char* token, float& value, const char*& tokenEnd,
                                                         char alsoEnds = ' ') {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(token));
    const __m128i fromZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
    // Unsigned x <= k exactly when min(x, k) == x.
    const auto atMost = [](__m128i x, char k) { return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(k)), x); };
    const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(atMost(fromZero, 9)));
    const unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(atMost(fromTab, 4), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')))));
    const unsigned points = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
    const bool sign = *token == '-' || *token == '+';

    const unsigned ends = spaces | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(alsoEnds))));
    const unsigned length = static_cast<unsigned>(__builtin_ctz(ends | 0x10000u));
    const unsigned inToken = (1u << length) - 1;   // length is 16 when no whitespace follows in reach
    if (length == 16 || ((digits | points | unsigned(sign)) & inToken) != inToken) return nullptr;
    const unsigned point = points & inToken;
    if (point & (point - 1)) return nullptr;   // a second point starts a second token
    const unsigned start = sign;
    const unsigned pointAt = point ? static_cast<unsigned>(__builtin_ctz(point)) : length;
    const unsigned integerDigits = pointAt - start;
    const unsigned fractionDigits = point ? length - pointAt - 1 : 0;
    if (integerDigits + fractionDigits == 0 || integerDigits > 8 || fractionDigits > 8) return nullptr;
    const std::uint64_t mantissa = parseDigits(token + start, integerDigits) * detail::kIntegerPowersOfTen[fractionDigits] +
                                   parseDigits(token + pointAt + 1, fractionDigits);
    double magnitude = 0;
    if (!exactDouble(mantissa, -static_cast<std::int64_t>(fractionDigits), magnitude)) return nullptr;
    value = static_cast<float>(*token == '-' ? -magnitude : magnitude);
    tokenEnd = token + length;
    return tokenEnd + static_cast<unsigned>(__builtin_ctz(~(spaces >> length)));
}
#endif

#endif
