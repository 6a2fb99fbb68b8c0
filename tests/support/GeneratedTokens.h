#ifndef HEATMAP_TESTS_SUPPORT_GENERATEDTOKENS_H
#define HEATMAP_TESTS_SUPPORT_GENERATEDTOKENS_H

// Generated decimal tokens for checking the number reader against strtod: shared by the test,
// which runs a fixed-seed sample, and the benchmark kit's long run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

inline std::string printed(const char* format, double value) {
    char text[2048];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// count random decimal digits.
inline std::string randomDigits(std::mt19937_64& random, int count) {
    std::string digits;
    for (int k = 0; k < count; ++k) digits += static_cast<char>('0' + random() % 10);
    return digits;
}

// A finite Float of random bits (Bits of its size), drawn again until it is one.
template <typename Float, typename Bits>
Float randomFinite(std::mt19937_64& random) {
    for (;;) {
        const Bits bits = static_cast<Bits>(random());
        Float value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) return value;
    }
}

// Decimals of the shapes the reader must get exactly right, from a fixed seed; scale multiplies
// the number of tokens (scale 1 gives about 1.1 million).
inline std::vector<std::string> generatedTokens(std::uint64_t seed, int scale) {
    std::mt19937_64 random(seed);
    std::vector<std::string> tokens;
    const auto digitsOf = [&](int count) { return randomDigits(random, count); };
    const auto anyFloat = [&] { return randomFinite<float, std::uint32_t>(random); };
    const auto anyDouble = [&] { return randomFinite<double, std::uint64_t>(random); };
    // Shapes straight from the grammar.
    for (int k = 0; k < 200000 * scale; ++k) {
        std::string token;
        if (random() % 3 == 0) token += random() % 2 ? '-' : '+';
        const int integerDigits = static_cast<int>(random() % 22);
        const int fractionDigits = static_cast<int>(random() % 22);
        token += digitsOf(integerDigits);
        if (integerDigits == 0 || random() % 2) token += '.' + digitsOf(integerDigits == 0 && fractionDigits == 0 ? 1 : fractionDigits);
        if (random() % 2) {
            token += random() % 2 ? 'e' : 'E';
            if (random() % 2) token += random() % 2 ? '-' : '+';
            token += std::to_string(random() % 60);
        }
        tokens.push_back(token);
    }
    for (int k = 0; k < 100000 * scale; ++k) {
        tokens.push_back(printed("%.9g", anyFloat()));       // every float's shortest-safe form
        tokens.push_back(printed("%.7g", anyFloat()));       // typical data
        tokens.push_back(printed("%.17g", anyDouble()));     // every double's form
        tokens.push_back(printed("%.25g", anyDouble()));
    }
    // Float halfway points, exactly and nudged either way: the double is the midpoint or next
    // to it, and the float then depends on the last digit.
    for (int k = 0; k < 50000 * scale; ++k) {
        const float f = std::fabs(anyFloat());
        if (f >= std::numeric_limits<float>::max()) continue;
        const double midpoint = (static_cast<double>(f) + std::nextafter(f, std::numeric_limits<float>::infinity())) / 2;   // exact in double
        tokens.push_back(printed("%.60g", midpoint));
        tokens.push_back(printed("%.17g", std::nextafter(midpoint, 0.0)));
        tokens.push_back(printed("%.17g", std::nextafter(midpoint, 1e300)));
        tokens.push_back(printed("%.40e", midpoint) );
    }
    // The edges of the exact fast conversion: 19 and 20 digits, 2^53 and beyond, 10^22 and 10^23.
    for (int k = 0; k < 20000 * scale; ++k) {
        tokens.push_back("1" + digitsOf(18) + "e" + std::to_string(static_cast<int>(random() % 50) - 25));
        tokens.push_back(digitsOf(20));
        tokens.push_back(std::to_string((std::uint64_t(1) << 53) + random() % 5 - 2) + "e" +
                         std::to_string(static_cast<int>(random() % 9) - 4));
        tokens.push_back(digitsOf(1 + random() % 15) + "e" + std::to_string(19 + random() % 8));
        tokens.push_back(digitsOf(1 + random() % 15) + "e-" + std::to_string(19 + random() % 8));
        tokens.push_back("0." + std::string(random() % 30, '0') + digitsOf(1 + random() % 20));
    }
    // Subnormal doubles and floats, and the edge of the float range.
    for (int k = 0; k < 20000 * scale; ++k) {
        tokens.push_back(digitsOf(1 + random() % 20) + "e-" + std::to_string(300 + random() % 40));
        tokens.push_back(digitsOf(1 + random() % 12) + "e-" + std::to_string(38 + random() % 20));
        tokens.push_back("3.40282" + digitsOf(random() % 20) + "e38");
    }
    // Mantissas longer than any kept prefix, where only a digit far out decides.
    for (int k = 0; k < 300 * scale; ++k) {
        const double d = anyDouble();
        std::string exact = printed("%.760e", std::fabs(d));
        tokens.push_back(exact);
        tokens.push_back(digitsOf(1 + random() % 2000) + "." + digitsOf(random() % 2000));
        const std::size_t e = exact.find('e');
        tokens.push_back(exact.substr(0, e) + std::string(random() % 300, '0') + "1" + exact.substr(e));
    }
    return tokens;
}

#endif
