#ifndef HEATMAP_TESTS_SUPPORT_FLOATS_H
#define HEATMAP_TESTS_SUPPORT_FLOATS_H

// Floats as the tests compare them: by bit pattern, since == calls -0 equal to 0 and a NaN
// unequal to itself, and the program must keep both apart where it reads and orders values.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

inline std::uint32_t floatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The same float to the bit: -0 is not 0, and NaNs differ by sign and payload.
inline bool sameFloat(float a, float b) { return floatBits(a) == floatBits(b); }

// Exact text for a failure message, "-0x0p+0 (bits 80000000)": %g would print 1 and 1.0000001
// alike, and every NaN as nan.
inline std::string floatText(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a (bits %08lx)", static_cast<double>(value),
                  static_cast<unsigned long>(floatBits(value)));
    return text;
}

#endif
