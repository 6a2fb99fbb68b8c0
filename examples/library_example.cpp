// The library's first example: an array made in memory, painted with viridis at two pixels a
// cell into OUTFILE (a PNG file for a name ending in .png), and the range line the program
// would print for the same values. Run as `library_example OUTFILE`.
#include <cmath>
#include <cstdio>
#include <vector>

#include "heatmap/heatmap.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUTFILE\n", argv[0]);
        return 2;
    }
    // Two interfering waves, 120 rows of 200 values, in C order.
    const std::size_t rows = 120, columns = 200;
    std::vector<float> cells(rows * columns);
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < columns; ++j)
            cells[i * columns + j] = static_cast<float>(std::sin(0.11 * double(j)) + std::cos(0.07 * double(i + j)));
    heatmap::Options options;
    try {
        heatmap::setOption(options, "colormap", "viridis");
        heatmap::setOption(options, "scale", "2");
        const heatmap::Report report = heatmap::save(heatmap::viewOf(cells.data(), rows, columns), argv[1], options);
        for (const std::string& line : report.lines) std::printf("%s\n", line.c_str());
        for (const std::string& line : report.warnings) std::fprintf(stderr, "%s\n", line.c_str());
    } catch (const heatmap::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
