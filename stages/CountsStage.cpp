#include "stages/CountsStage.h"

#include <cstdint>
#include <iostream>
#include <string_view>
#include <variant>

#include "stages/BinsSink.h"
#include "stages/PyramidSink.h"
#include "app/Messages.h"
#include "app/Problems.h"
#include "app/StandardStreams.h"
#include "input/bytes/InputKind.h"
#include "input/formats/CountsReader.h"

std::optional<Shape> readShape(TextScanner& scanner, const char* fileName, const PictureShape& picture) {
    const std::variant<Shape, CountsProblem> counts = readCounts(scanner);
    if (const CountsProblem* problem = std::get_if<CountsProblem>(&counts)) {
        printLine(problemLine(*problem, fileName));
        return std::nullopt;
    }
    const Shape shape = std::get<Shape>(counts);
    if (!picture.fits(std::uint64_t(shape.rows), std::uint64_t(shape.columns))) {
        printLine(picture.refusal(std::uint64_t(shape.rows), std::uint64_t(shape.columns), fileName));
        return std::nullopt;
    }
    return shape;
}

namespace {

// Reads cells in row-major order from cell `read` on until the text runs out of numbers;
// returns how many cells then hold values.
std::uint64_t readCells(TextScanner& scanner, ColorMap& colors, Matrix<float>& values, std::uint64_t read) {
    const int rows = values.getRows();
    const std::uint64_t columns = static_cast<std::uint64_t>(values.getColumns());
    if (columns == 0) return 0;
    for (int i = static_cast<int>(read / columns); i < rows; ++i) {
        const std::uint64_t j = read % columns;   // only the first row can start part-way
        float* row = values.row(i) + j;
        const std::size_t count = scanner.readFloats(row, static_cast<std::size_t>(columns - j));
        colors.boundAll(row, count);
        read += count;
        if (count < columns - j) break;
    }
    return read;
}

// Gives every cell from the first unread one on the last value read.
void repeatLastValue(Matrix<float>& values, std::uint64_t read) {
    const int columns = values.getColumns();
    const float last = values.get(static_cast<int>((read - 1) / std::uint64_t(columns)),
                                  static_cast<int>((read - 1) % std::uint64_t(columns)));
    int i = static_cast<int>(read / std::uint64_t(columns));
    int j = static_cast<int>(read % std::uint64_t(columns));
    for (; i < values.getRows(); ++i, j = 0) {
        float* row = values.row(i);
        for (; j < columns; ++j) row[j] = last;
    }
}

// The cells of a matrix, held whole.
class MatrixCells : public CountsSink {
public:
    explicit MatrixCells(Matrix<float>& values) : values(values) {}
    explicit MatrixCells(std::unique_ptr<Matrix<float>> owned) : values(*owned), owned(std::move(owned)) {}

    TextInput::Values readOnWorkers(TextInput& input, std::uint64_t cellCount) override {
        return input.readValues(values.row(0), cellCount);
    }
    std::uint64_t readInOrder(TextScanner& scanner, ColorMap& colors, std::uint64_t read) override {
        return readCells(scanner, colors, values, read);
    }
    void repeatLastValue(std::uint64_t read) override { ::repeatLastValue(values, read); }
    PictureCells finish() override {
        PictureCells cells;   // no NaN is ever read in the counts mode
        cells.values = std::move(owned);
        return cells;
    }

private:
    Matrix<float>& values;
    std::unique_ptr<Matrix<float>> owned;
};

}  // namespace

ValuesRead readValues(TextScanner& scanner, ColorMap& colors, Matrix<float>& values, const char* fileName,
                      std::uint64_t alreadyRead) {
    MatrixCells cells(values);
    return readValues(scanner, colors, cells, std::uint64_t(values.getRows()) * std::uint64_t(values.getColumns()),
                      fileName, alreadyRead);
}

ValuesRead readValues(TextScanner& scanner, ColorMap& colors, CountsSink& values, std::uint64_t cells,
                      const char* fileName, std::uint64_t alreadyRead) {
    const std::uint64_t read = cells > 0 ? values.readInOrder(scanner, colors, alreadyRead) : 0;
    if (read == cells) return ValuesRead::All;
    if (read == 0) {
        printLine(noValueLine(fileName, scanner.position()));
        return ValuesRead::None;
    }
    printWarning("Warning: read " + std::to_string(read) + " of " + std::to_string(cells) + " values from " +
                 fileName + "; reading stopped at " + describe(scanner.position()) +
                 ", and the remaining cells repeat the last value read");
    // The last value has been through bound() already, so the range stays as it is.
    values.repeatLastValue(read);
    return ValuesRead::Some;
}

namespace {

// The warnings that keep a text whose counts do not describe it from passing silently; true
// when one was given.
bool warnOfWrongCounts(TextScanner& text, const Shape& shape, std::uint64_t perLine, std::uint64_t firstLine,
                       const char* fileName) {
    const WrongCounts wrong = findWrongCounts(text, shape, perLine, firstLine);
    if (wrong.valuesEveryLine > 0)
        printWarning(std::string("Warning: every line of ") + fileName + " holds " + std::to_string(wrong.valuesEveryLine) +
                     " values, which does not fit " + std::to_string(shape.rows) + " x " + std::to_string(shape.columns) +
                     " values of its counts; are the counts swapped or wrong?");
    const std::uint64_t cells = std::uint64_t(shape.rows) * std::uint64_t(shape.columns);
    if (wrong.extra) {
        // Counts that ask for no value at all make a picture of nothing: most likely a table
        // without a counts line whose first number is 0, as numpy and R write them.
        printWarning(std::string("Warning: the counts in ") + fileName + " ask for " + std::to_string(shape.rows) +
                     " x " + std::to_string(shape.columns) + " values, but the text holds more; the first extra one is at " +
                     describe(*wrong.extra) + (cells == 0 ? "; -t (--table) reads it as a table" : ""));
    }
    return wrong.extra ? cells > 0 : wrong.valuesEveryLine > 0;   // the first has said how to read a table already
}

// The picture's cells, and whether a message or a warning was given on the way.
PictureCells readMatrix(TextInput& input, ColorMap& colors, const char* fileName, const PictureShape& picture,
                        PyramidSpool* pyramid, bool& reported) {
    TextScanner& scanner = input.scanner();
    reported = true;
    const std::optional<Shape> shape = readShape(scanner, fileName, picture);
    if (!shape) return {};
    PictureCells result;
    const std::uint64_t rows = std::uint64_t(shape->rows), columns = std::uint64_t(shape->columns);
    result.grid = picture.gridOf(rows, columns);
    std::unique_ptr<CountsSink> values;
    if (pyramid && rows > 0 && columns > 0) values = pyramidCells(*pyramid, rows, columns);
    else if (result.grid.binSide > 1) values = binCells(rows, columns, result.grid.binSide, picture.reduction());
    else values = std::make_unique<MatrixCells>(std::make_unique<Matrix<float>>(shape->rows, shape->columns));
    const std::uint64_t perLine = shape->columns > 0 ? valuesPerLine(scanner) : 0;
    const std::uint64_t firstLine = scanner.position().line + 1;
    const std::uint64_t cells = rows * columns;
    TextInput::Values read;
    if (cells > 0) read = values->readOnWorkers(input, cells);
    if (read.count > 0) {
        colors.bound(read.low);
        colors.bound(read.high);
    }
    TextScanner& text = input.scanner();   // where reading goes on in order
    const ValuesRead valuesRead = readValues(text, colors, *values, cells, fileName, read.count);
    if (valuesRead == ValuesRead::None) return {};
    const bool warned = warnOfWrongCounts(text, *shape, perLine, firstLine, fileName);
    reported = valuesRead == ValuesRead::Some || warned;
    PictureCells finished = values->finish();
    result.values = std::move(finished.values);
    result.spooled = finished.spooled;
    result.missing = finished.missing;
    return result;
}

}  // namespace

namespace {

// What the hint after a message or a warning says the text is, from its first line, and what
// heatmap reads instead; empty where it says nothing.
std::string hintOf(std::string_view text) {
    if (text.empty())
        return " is empty; heatmap reads a row count, a column count and the values, or with -t (--table) a table";
    const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start != std::string_view::npos && (text[start] == '[' || text[start] == '{'))
        return " looks like JSON, which heatmap does not read; it reads numbers as text (with -t, a table), .npy and "
               "Matrix Market files";
    // By its first line, a raw dump of numbers may pass for text; not by the bytes that follow.
    if (!looksLikeText(text))
        return " looks like binary data of unknown layout; heatmap reads binary numbers from a .npy file, which "
               "numpy.save writes with their shape and dtype";
    if (looksLikeTable(text)) return " looks like a table; read it with -t (--table)";
    return "";
}

}  // namespace

PictureCells readCountsMatrix(TextInput& input, ColorMap& colors, const char* fileName, const PictureShape& picture,
                              PyramidSpool* pyramid) {
    // The first line alone, from a file as from a pipe: the hint must be the input's, not that
    // of how its bytes arrive. A pipe's reader waits for no more than that, or a writer that
    // keeps its end open after the last value would keep the run waiting.
    std::string_view firstBytes = input.scanner().lookAhead(TextBuffer::kLookAheadBytes, true);
    const std::size_t lineEnd = firstBytes.find_first_of("\r\n");
    if (lineEnd != std::string_view::npos) firstBytes = firstBytes.substr(0, lineEnd + 1);
    const std::string hint = hintOf(firstBytes);
    bool reported = false;
    PictureCells cells = readMatrix(input, colors, fileName, picture, pyramid, reported);
    if (reported && !hint.empty()) printWarning(std::string("Hint: ") + fileName + hint);
    return cells;
}
