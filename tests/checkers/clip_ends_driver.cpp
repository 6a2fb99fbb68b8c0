// The clip rule for percentile_check.py, which compares it with numpy:
//     clip_ends_driver ends FILE ROWS COLUMNS PERCENT...
// reads ROWS x COLUMNS little-endian float32 values from FILE, row by row, and prints for each
// PERCENT the bits of the clipped ends in hex ("3f800000 40000000"), or "none";
//     clip_ends_driver ranks
// reads lines "COUNT PERCENT" and prints "LOW HIGH" for each, the ranks clippedRanks gives.
// A percent is decimal text, read by strtod as an option's value would be.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "colormap/FiniteValueRanks.h"

namespace {

std::optional<double> percentOf(const char* text) {
    char* end = nullptr;
    const double percent = std::strtod(text, &end);
    if (end == text || *end != '\0') return std::nullopt;
    return percent;
}

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

int printEnds(const char* path, int rows, int columns, char** percents, int percentCount) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (rows < 0 || columns < 0 || bytes.size() != 4 * std::uint64_t(rows) * std::uint64_t(columns)) {
        std::fprintf(stderr, "%s does not hold %d x %d float32 values\n", path, rows, columns);
        return 2;
    }
    Matrix<float> values(rows, columns);
    std::size_t k = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j, k += 4) {
            // Least significant byte first, on any host; widen before the shift.
            const std::uint32_t bits = bytes[k] | (bytes[k + 1] << 8) | (bytes[k + 2] << 16) |
                                       (static_cast<std::uint32_t>(bytes[k + 3]) << 24);
            std::memcpy(&values.get(i, j), &bits, sizeof bits);
        }
    for (int p = 0; p < percentCount; ++p) {
        const std::optional<double> percent = percentOf(percents[p]);
        if (!percent) return 2;
        const std::optional<std::pair<float, float>> ends = clippedEnds(values, *percent);
        if (ends)
            std::printf("%08lx %08lx\n", static_cast<unsigned long>(bitsOf(ends->first)),
                        static_cast<unsigned long>(bitsOf(ends->second)));
        else
            std::printf("none\n");
    }
    return 0;
}

int printRanks() {
    std::string countText, percentText;
    while (std::cin >> countText >> percentText) {
        const std::optional<double> percent = percentOf(percentText.c_str());
        if (!percent) return 2;
        const ClipRanks clip = clippedRanks(std::strtoull(countText.c_str(), nullptr, 10), *percent);
        std::printf("%llu %llu\n", static_cast<unsigned long long>(clip.low), static_cast<unsigned long long>(clip.high));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "ends") == 0)
        return printEnds(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv + 5, argc - 5);
    if (argc == 2 && std::strcmp(argv[1], "ranks") == 0) return printRanks();
    std::fprintf(stderr, "usage: %s ends FILE ROWS COLUMNS PERCENT... | %s ranks\n", argv[0], argv[0]);
    return 2;
}
