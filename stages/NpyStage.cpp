#include "stages/NpyStage.h"

#include <climits>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include "stages/BinsSink.h"
#include "stages/PyramidSink.h"
#include "app/Messages.h"
#include "app/Problems.h"
#include "app/StandardStreams.h"
#include "core/Bins.h"
#include "input/formats/NpyReader.h"

namespace {

// The layout of the file's array, or nothing where a line has said why it is not painted.
std::optional<NpyLayout> layoutOf(const NpyBytes& bytes, std::uint64_t start, const char* fileName,
                                  const PictureShape& limits, std::uint64_t& dataStart) {
    const NpyHeader header = readNpyHeader(bytes, start);
    const std::variant<NpyLayout, std::string> layoutOrNot = npyLayoutOf(header);
    if (const std::string* holds = std::get_if<std::string>(&layoutOrNot)) {
        printLine(npyRefusalLine(fileName, *holds));
        return std::nullopt;
    }
    const NpyLayout& layout = std::get<NpyLayout>(layoutOrNot);
    const std::uint64_t most = static_cast<std::uint64_t>(INT_MAX);
    if (layout.rows > most || layout.columns > most) {
        printLine(npyTooManyLine(fileName, layout.rows, layout.columns));
        return std::nullopt;
    }
    if (!limits.fits(layout.rows, layout.columns)) {
        printLine(limits.refusal(layout.rows, layout.columns, fileName));
        return std::nullopt;
    }
    if (!npyDataBytes(layout)) {   // with --fit, no picture's limit has bounded the cells
        printLine(std::string(fileName) + " holds an array of " + std::to_string(layout.rows) + " x " +
                  std::to_string(layout.columns) + " cells of " + std::to_string(layout.type.bytes) +
                  " bytes each, too large to read: its size passes 64 bits");
        return std::nullopt;
    }
    dataStart = start + header.dataOffset;
    // A file shorter than its data is refused as such before any memory is taken for it: under
    // a limit on memory, it would otherwise be refused for want of memory.
    checkNpyData(bytes, dataStart, layout);
    return layout;
}

// The lines that follow the data: every cell missing ends the run, some are counted.
bool reportMissing(std::uint64_t missing, std::uint64_t cells, const char* fileName) {
    if (cells > 0 && missing == cells) {
        printLine(everyCellMissing(fileName));
        return false;
    }
    if (missing > 0) printWarning(missingCellsLine(missing, cells));
    return true;
}

PictureCells readMatrix(const NpyBytes& bytes, const NpyLayout& layout, std::uint64_t dataStart,
                        const Workers& workers, ColorMap& colors, const char* fileName) {
    PictureCells held;
    held.values = std::make_unique<Matrix<float>>(static_cast<int>(layout.rows), static_cast<int>(layout.columns));
    const std::uint64_t cells = layout.rows * layout.columns;
    float* const first = cells > 0 ? held.values->row(0) : nullptr;
    const NpyCells read = readNpyData(bytes, dataStart, layout, first, workers);
    if (!reportMissing(read.missing, cells, fileName)) return {};
    if (read.low <= read.high) {
        colors.bound(read.low);
        colors.bound(read.high);
    }
    held.missing = read.missing;
    return held;
}

// With --fit, data in row order straight into the bins, a block at a time as it is read: the
// memory of the bins and of a few blocks, whatever the array's size. The range and the
// lines are those the whole matrix gives.
PictureCells readBins(const NpyBytes& bytes, const NpyLayout& layout, std::uint64_t dataStart, const Workers& workers,
                      ColorMap& colors, const char* fileName, const PictureShape& picture, const Grid& grid) {
    Bins bins(layout.rows, layout.columns, grid.binSide, picture.reduction());
    BinParts parts(bins, &colors);
    parts.numberAll(npyBlockCount(layout));
    const NpyCellsTaker take = [&](std::uint64_t block, std::uint64_t first, const float* cells, std::uint64_t count) {
        parts.add(block, cells, first, count);
    };
    const std::uint64_t missing = readNpyBlocks(bytes, dataStart, layout, workers, take);
    if (!reportMissing(missing, layout.rows * layout.columns, fileName)) return {};
    PictureCells result;
    result.grid = grid;
    result.values = bins.finish(result.missing);
    return result;
}

// With --tiles, data in row order straight into the pyramid's spool, a block at a time.
PictureCells readPyramid(const NpyBytes& bytes, const NpyLayout& layout, std::uint64_t dataStart,
                         const Workers& workers, ColorMap& colors, const char* fileName, PyramidSpool& spool) {
    spool.begin(layout.columns, layout.rows);
    PyramidParts parts(spool, &colors);
    parts.numberAll(npyBlockCount(layout));
    const NpyCellsTaker take = [&](std::uint64_t block, std::uint64_t first, const float* cells, std::uint64_t count) {
        parts.add(block, cells, first, count);
    };
    const std::uint64_t missing = readNpyBlocks(bytes, dataStart, layout, workers, take);
    if (!reportMissing(missing, layout.rows * layout.columns, fileName)) return {};
    spool.finish();
    PictureCells result;
    result.spooled = true;
    result.missing = missing;
    return result;
}

}  // namespace

PictureCells readNpyCells(InputBytes& input, const Workers& workers, ColorMap& colors, const char* fileName,
                          const PictureShape& picture, PyramidSpool* pyramid) {
    // A regular file as it is is read at its offsets, on every worker; anything else in order.
    const NpyBytes bytes = input.isRegularFile() ? NpyBytes::atOffsetsOf(input.descriptor())
                                                 : NpyBytes::inOrderFrom(input.content());
    std::uint64_t dataStart = 0;
    const std::optional<NpyLayout> layout = layoutOf(bytes, input.start(), fileName, picture, dataStart);
    if (!layout) return {};
    const Grid grid = picture.gridOf(layout->rows, layout->columns);
    if (pyramid && layout->rows > 0 && layout->columns > 0 && npyInRowOrder(*layout))
        return readPyramid(bytes, *layout, dataStart, workers, colors, fileName, *pyramid);
    if (grid.binSide > 1 && layout->rows > 0 && layout->columns > 0 && npyInRowOrder(*layout))
        return readBins(bytes, *layout, dataStart, workers, colors, fileName, picture, grid);
    return binsOfHeld(readMatrix(bytes, *layout, dataStart, workers, colors, fileName), picture);
}
