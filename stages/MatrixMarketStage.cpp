#include "stages/MatrixMarketStage.h"

#include <string>
#include <variant>

#include "app/Problems.h"
#include "app/StandardStreams.h"
#include "input/formats/MatrixMarketReader.h"

PictureCells readMatrixMarketCells(TextInput& input, ColorMap& colors, const char* fileName, const PictureShape& limits) {
    std::variant<TableCells, MatrixMarketProblem> read = readMatrixMarket(input.scanner(), [&limits](int rows, int columns) {
        return limits.fits(std::uint64_t(rows), std::uint64_t(columns));
    });
    if (const MatrixMarketProblem* problem = std::get_if<MatrixMarketProblem>(&read)) {
        printLine(problemLine(*problem, fileName, limits));
        return {};
    }
    TableCells& cells = std::get<TableCells>(read);
    // The reader checked both counts against the picture's limits, which keep them within int.
    PictureCells held;
    held.values = std::make_unique<Matrix<float>>(static_cast<int>(cells.rows), static_cast<int>(cells.columns),
                                                  std::move(cells.cells));
    if (cells.rows > 0 && cells.columns > 0) colors.boundAll(held.values->row(0), cells.rows * cells.columns);
    return held;
}
