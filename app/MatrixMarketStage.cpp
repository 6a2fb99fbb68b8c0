/*
 * Turns a Matrix Market text into the cells of a picture, or into one printed line saying why it
 * cannot. The reader returns a variant of cells or problem; problemLine words the problem, and the
 * cells move into a float matrix whose values also widen the colour map's range. The caller's
 * limits serve twice: they stop the reader at an oversized matrix and word the refusal.
 */
#include "app/MatrixMarketStage.h"

#include <string>
#include <variant>

#include "app/Messages.h"
#include "app/StandardStreams.h"
#include "input/formats/MatrixMarketReader.h"

namespace {

// Builds line and cell before the switch because several kinds share them; a kind that uses
// neither ignores them.
std::string problemLine(const MatrixMarketProblem& problem, const std::string& file, const PictureShape& limits) {
    using Kind = MatrixMarketProblem::Kind;
    const std::string line = "Line " + std::to_string(problem.at.line) + " of " + file;
    const std::string cell = "row " + std::to_string(problem.row) + ", column " + std::to_string(problem.column);
    switch (problem.kind) {
    case Kind::Banner: return "The Matrix Market banner of " + file + " is not one heatmap reads: " + quoted(problem.text);
    case Kind::Complex:
        return file + " holds a " + problem.text + " Matrix Market matrix" +
               (problem.text == "hermitian" ? ", which is complex" : "") + "; heatmap paints real ones";
    case Kind::NotSquare:
        return file + " holds a " + problem.text + " Matrix Market matrix of " + std::to_string(problem.rows) + " x " +
               std::to_string(problem.columns) + ", but such a matrix is square";
    case Kind::NotACount: return "Not a count at " + describe(problem.at) + " of " + file + ": " + quoted(problem.text);
    case Kind::NotAnEntry: return "Not an entry at " + describe(problem.at) + " of " + file + ": " + quoted(problem.text);
    case Kind::Outside:
        return line + " names " + cell + ", outside its " + std::to_string(problem.rows) + " x " +
               std::to_string(problem.columns) + " matrix";
    case Kind::Diagonal: return line + " gives an entry on the diagonal of a skew-symmetric matrix, which is 0 there";
    case Kind::Repeated: return line + " gives " + cell + ", or its mirror image, a second time";
    case Kind::TooFew:
        return file + " ends after " + std::to_string(problem.count) + " of the " + std::to_string(problem.expected) +
               " entries its size line gives";
    case Kind::TooMany:
        return file + " holds more than the " + std::to_string(problem.expected) +
               " entries its size line gives: the next is at " + describe(problem.at);
    // Leaves the switch instead of returning, so that the limits, which know what was exceeded,
    // word the refusal below.
    case Kind::TooLarge: break;
    }
    return limits.refusal(problem.rows, problem.columns, file.c_str());
}

}  // namespace

PictureCells readMatrixMarketCells(TextInput& input, ColorMap& colors, const char* fileName, const PictureShape& limits) {
    // The reader asks this of the counts it has read; the reference to limits is good only while
    // this call lasts.
    std::variant<TableCells, MatrixMarketProblem> read = readMatrixMarket(input.scanner(), [&limits](int rows, int columns) {
        return limits.fits(std::uint64_t(rows), std::uint64_t(columns));
    });
    if (const MatrixMarketProblem* problem = std::get_if<MatrixMarketProblem>(&read)) {
        // The line is printed here, so the caller gets an empty PictureCells and has nothing more
        // to say.
        printLine(problemLine(*problem, fileName, limits));
        return {};
    }
    TableCells& cells = std::get<TableCells>(read);
    // The reader checked both counts against the picture's limits, which keep them within int.
    PictureCells held;
    held.values = std::make_unique<Matrix<float>>(static_cast<int>(cells.rows), static_cast<int>(cells.columns),
                                                  std::move(cells.cells));
    // An empty matrix has no row 0 to point at. Otherwise the rows are taken as one run of rows *
    // columns values.
    if (cells.rows > 0 && cells.columns > 0) colors.boundAll(held.values->row(0), cells.rows * cells.columns);
    return held;
}
