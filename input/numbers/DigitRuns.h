#ifndef HEATMAP_TEXT_DIGITRUNS_H
#define HEATMAP_TEXT_DIGITRUNS_H

// Runs of decimal digits, eight characters at a time. Both functions may read eight bytes at p
// whatever the text holds there, so the buffer keeps that much readable past its data.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "input/numbers/Characters.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !defined(HEATMAP_PORTABLE)

// The eight bytes at p as one number, the first byte least significant.
inline std::uint64_t loadEight(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;   // times k: k in every byte

// How many of the eight characters at p are decimal digits before the first one that is not.
// Per byte, x = b ^ '0' is below 10 exactly for a digit. For x below 128, adding 128 - 10
// carries into the byte's top bit exactly when x >= 10, and a byte whose x has that bit set
// already is no digit either; no sum leaves its byte, since (x & 0x7F) + 118 < 256.
inline std::size_t digitRun(const char* p) {
    const std::uint64_t x = loadEight(p) ^ ('0' * kEveryByte);
    const std::uint64_t topBits = 0x80 * kEveryByte;
    const std::uint64_t nonDigits = (((x & ~topBits) + (128 - 10) * kEveryByte) | x) & topBits;
    return nonDigits ? static_cast<std::size_t>(__builtin_ctzll(nonDigits)) / 8 : 8;
}

// The value of the count (0 to 8) digits at p. Shifted up, the digits fill the top bytes of
// the word behind zero bytes, the first (most significant) digit in the lowest of them. Each
// multiplication then adds a neighbour, scaled, onto every other group and the shift keeps the
// sums: digit pairs (10a + b) in 16-bit lanes, then quads (100ab + cd) in 32-bit lanes, then
// the octet (10000abcd + efgh).
inline std::uint64_t parseDigits(const char* p, std::size_t count) {
    if (count == 0) return 0;
    std::uint64_t word = (loadEight(p) & (0x0F * kEveryByte)) << (8 * (8 - count));
    word = (word * (1 + (10 << 8))) >> 8;
    word = ((word & 0x00FF00FF00FF00FFu) * (1 + (100 << 16))) >> 16;
    return ((word & 0x0000FFFF0000FFFFu) * (1 + (std::uint64_t(10000) << 32))) >> 32;
}

#else   // any byte order, one character at a time

inline std::size_t digitRun(const char* p) {
    std::size_t n = 0;
    while (n < 8 && isDigit(p[n])) ++n;
    return n;
}

inline std::uint64_t parseDigits(const char* p, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < count; ++k) value = value * 10 + static_cast<std::uint64_t>(p[k] - '0');
    return value;
}

#endif

#endif
