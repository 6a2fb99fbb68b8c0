/*
 * Reads a NumPy array into a float matrix and feeds its range to the colour map. The header is
 * checked first, then the shape against int and the picture's limits, and only then is memory
 * taken and the data read. A refusal prints its line and returns null.
 */
#include "app/NpyStage.h"

#include <climits>
#include <iostream>
#include <string>
#include <variant>

#include "app/Messages.h"
#include "app/StandardStreams.h"
#include "text/NpyReader.h"

std::unique_ptr<Matrix<float>> readNpyMatrix(InputBytes& bytes, const Workers& workers, ColorMap& colors,
                                             const char* fileName, const PictureShape& limits, std::uint64_t& missing) {
    // A regular file is read at offsets through its descriptor, with the workers; any other input
    // is read in order through content(), header first and then data.
    const bool atOffsets = bytes.isRegularFile();
    const NpyHeader header = atOffsets ? readNpyHeaderAt(bytes.descriptor(), bytes.start()) : readNpyHeader(bytes.content());
    const std::variant<NpyLayout, std::string> layoutOrNot = npyLayoutOf(header);
    if (const std::string* holds = std::get_if<std::string>(&layoutOrNot)) {
        printLine(std::string(fileName) + " holds " + *holds);
        return nullptr;
    }
    const NpyLayout& layout = std::get<NpyLayout>(layoutOrNot);
    // Matrix takes int counts, so this bound must hold before the casts below.
    const std::uint64_t most = static_cast<std::uint64_t>(INT_MAX);
    if (layout.rows > most || layout.columns > most) {
        printLine(std::string(fileName) + " holds an array of " + std::to_string(layout.rows) + " x " +
                  std::to_string(layout.columns) + " cells; heatmap paints at most " + std::to_string(INT_MAX) +
                  " rows and columns");
        return nullptr;
    }
    if (!limits.fits(layout.rows, layout.columns)) {
        printLine(limits.refusal(layout.rows, layout.columns, fileName));
        return nullptr;
    }
    // A file shorter than its data is refused as such before the cells are allocated: under a
    // limit on memory, it would otherwise be refused for want of memory.
    if (atOffsets) checkNpyDataAt(bytes.descriptor(), bytes.start() + header.dataOffset, layout);
    auto values = std::make_unique<Matrix<float>>(static_cast<int>(layout.rows), static_cast<int>(layout.columns));
    // Both factors are at most INT_MAX, so the product stays below 2^62.
    const std::uint64_t cells = layout.rows * layout.columns;
    float* const first = cells > 0 ? values->row(0) : nullptr;
    const NpyCells read = atOffsets ? readNpyDataAt(bytes.descriptor(), bytes.start() + header.dataOffset, layout,
                                                    first, workers)
                                    : readNpyData(bytes.content(), layout, first);
    if (cells > 0 && read.missing == cells) {
        printLine(std::string("Every cell of ") + fileName + " is a missing value");
        return nullptr;
    }
    // A low above the high is no range, and the map is left as it was.
    if (read.low <= read.high) {
        colors.bound(read.low);
        colors.bound(read.high);
    }
    // Set on success only: after a null return the caller's count is unchanged.
    missing = read.missing;
    if (missing > 0) std::cerr << missingCellsLine(missing, cells) << std::endl;
    return values;
}
