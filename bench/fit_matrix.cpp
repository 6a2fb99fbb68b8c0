// Writes a matrix of integers as a counts text to standard output, fast enough to feed a pipe
// of billions of cells, and beside it, in BINS, what heatmap --fit=WIDTHxHEIGHT --reduce=REDUCE
// must make of it: each bin's mean, max, min or sum, as a table ('%.9g', exact for a float),
// which heatmap -t converts into the picture the fit must be, byte for byte.
//   fit_matrix ROWS COLUMNS WIDTH HEIGHT mean|max|min|sum BINS > matrix.txt
// The cells are integers from 0 to 999 that differ from row to row and column to column; a
// bin's sum is worked out in 64-bit integers, exact, and its mean is that sum in double
// divided by the count, rounded to float, as the program's is (a double holds the sum of any
// such bin exactly).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int cellAt(std::uint64_t i, std::uint64_t j) {
    return static_cast<int>(((i * 2654435761u) ^ (j * 40503u) ^ (i * j >> 5)) % 1000);
}

// Digits of a number below 1000, then the separator.
char* put(char* at, int value, char separator) {
    if (value >= 100) *at++ = static_cast<char>('0' + value / 100);
    if (value >= 10) *at++ = static_cast<char>('0' + value / 10 % 10);
    *at++ = static_cast<char>('0' + value % 10);
    *at++ = separator;
    return at;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s ROWS COLUMNS WIDTH HEIGHT mean|max|min|sum BINS\n", argv[0]);
        return 2;
    }
    const std::uint64_t rows = std::strtoull(argv[1], nullptr, 10), columns = std::strtoull(argv[2], nullptr, 10);
    const std::uint64_t width = std::strtoull(argv[3], nullptr, 10), height = std::strtoull(argv[4], nullptr, 10);
    const std::string reduce = argv[5];
    if (rows == 0 || columns == 0 || width == 0 || height == 0 || (rows <= height && columns <= width)) {
        std::fprintf(stderr, "the matrix must be larger than the box\n");
        return 2;
    }
    const std::uint64_t side = std::max((rows + height - 1) / height, (columns + width - 1) / width);
    const std::uint64_t binRows = (rows + side - 1) / side, binColumns = (columns + side - 1) / side;
    std::vector<std::int64_t> sums(binRows * binColumns, 0), counts(binRows * binColumns, 0);
    std::vector<int> highs(binRows * binColumns, -1), lows(binRows * binColumns, 1000);
    std::printf("%llu %llu\n", static_cast<unsigned long long>(rows), static_cast<unsigned long long>(columns));
    std::fflush(stdout);
    std::vector<char> line(columns * 4 + 1);
    for (std::uint64_t i = 0; i < rows; ++i) {
        char* at = line.data();
        const std::uint64_t binRow = i / side * binColumns;
        for (std::uint64_t j = 0; j < columns; ++j) {
            const int value = cellAt(i, j);
            at = put(at, value, j + 1 < columns ? ' ' : '\n');
            const std::uint64_t bin = binRow + j / side;
            sums[bin] += value;
            ++counts[bin];
            highs[bin] = std::max(highs[bin], value);
            lows[bin] = std::min(lows[bin], value);
        }
        if (std::fwrite(line.data(), 1, static_cast<std::size_t>(at - line.data()), stdout) !=
            static_cast<std::size_t>(at - line.data()))
            return 1;   // the reader has gone
    }
    if (std::fflush(stdout) != 0) return 1;
    std::FILE* bins = std::fopen(argv[6], "w");
    if (!bins) return 1;
    for (std::uint64_t b = 0; b < sums.size(); ++b) {
        double value = static_cast<double>(highs[b]);
        if (reduce == "mean") value = static_cast<double>(sums[b]) / static_cast<double>(counts[b]);
        if (reduce == "sum") value = static_cast<double>(sums[b]);
        if (reduce == "min") value = static_cast<double>(lows[b]);
        std::fprintf(bins, "%.9g%c", static_cast<double>(static_cast<float>(value)),
                     (b + 1) % binColumns == 0 ? '\n' : ' ');
    }
    return std::fclose(bins) == 0 ? 0 : 1;
}
