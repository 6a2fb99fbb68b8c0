#include "app/CountsStage.h"

#include <climits>
#include <cstdint>
#include <iostream>
#include <string_view>

#include "app/BinsReading.h"
#include "app/Messages.h"
#include "app/StandardStreams.h"
#include "input/numbers/Characters.h"

namespace {

std::optional<int> readCount(TextScanner& scanner, const char* what, const char* fileName) {
    const std::optional<std::int64_t> count = scanner.readInteger();
    if (!count) {
        printLine(std::string("Could not read the ") + what + " from " + fileName);
        return std::nullopt;
    }
    if (*count < 0) {
        printLine(std::string("Negative ") + what + " in " + fileName);
        return std::nullopt;
    }
    if (*count > INT_MAX) {
        printLine(std::string("The ") + what + " in " + fileName + " is too large: at most " +
                  std::to_string(INT_MAX));
        return std::nullopt;
    }
    return static_cast<int>(*count);
}

}  // namespace

std::optional<Shape> readShape(TextScanner& scanner, const char* fileName, const PictureShape& picture) {
    const std::optional<int> rows = readCount(scanner, "row count", fileName);
    if (!rows) return std::nullopt;
    const std::optional<int> columns = readCount(scanner, "column count", fileName);
    if (!columns) return std::nullopt;
    if (!picture.fits(std::uint64_t(*rows), std::uint64_t(*columns))) {
        printLine(picture.refusal(std::uint64_t(*rows), std::uint64_t(*columns), fileName));
        return std::nullopt;
    }
    return Shape{*rows, *columns};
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
class MatrixCells : public CountsCells {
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
    std::unique_ptr<Matrix<float>> finish(std::uint64_t& missing) override {
        missing = 0;   // no NaN is ever read in the counts mode
        return std::move(owned);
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

ValuesRead readValues(TextScanner& scanner, ColorMap& colors, CountsCells& values, std::uint64_t cells,
                      const char* fileName, std::uint64_t alreadyRead) {
    const std::uint64_t read = cells > 0 ? values.readInOrder(scanner, colors, alreadyRead) : 0;
    if (read == cells) return ValuesRead::All;
    if (read == 0) {
        printLine(std::string("Could not read any value from ") + fileName + ": reading stopped at " +
                  describe(scanner.position()));
        return ValuesRead::None;
    }
    std::cerr << "Warning: read " << read << " of " << cells << " values from " << fileName
              << "; reading stopped at " << describe(scanner.position())
              << ", and the remaining cells repeat the last value read" << std::endl;
    // The last value has been through bound() already, so the range stays as it is.
    values.repeatLastValue(read);
    return ValuesRead::Some;
}

namespace {

// How many values each line holds, from the lines that start within the next 64 KiB (from a
// pipe, within what has arrived: the run must not wait for text it does not need): N when
// at least two whole lines lie there and each holds the same N, else 0. The scan only splits
// at whitespace, which is where the values end: it converts nothing. The rest of the line the
// text is on, the counts line, is left out, and must hold no value.
std::uint64_t valuesPerLine(TextScanner& scanner) {
    const std::string_view text = scanner.lookAhead(TextBuffer::kLookAheadBytes, false);
    const auto isLineEnd = [](char c) { return c == '\n' || c == '\r'; };
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at]) && !isLineEnd(text[at])) ++at;
    if (at == text.size() || !isLineEnd(text[at])) return 0;
    std::uint64_t perLine = 0, lines = 0, onThisLine = 0;
    bool inToken = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isLineEnd(c)) {
            if (onThisLine > 0) {
                if (lines > 0 && onThisLine != perLine) return 0;
                perLine = onThisLine;
                ++lines;
            }
            onThisLine = 0;
        } else if (!isSpace(c) && !inToken) {
            ++onThisLine;
        }
        inToken = !isSpace(c);
    }
    return lines >= 2 ? perLine : 0;
}

}  // namespace

namespace {

// Whether the first line of a text looks like a table's rather than a counts line: it holds
// other than two whole numbers, or a delimiter. Only said together with another message: a
// counts file may well hold all its numbers on one line.
bool looksLikeTable(std::string_view text) {
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    if (line.find_first_of(",;|") != std::string_view::npos) return true;
    int wholeNumbers = 0;
    for (std::size_t at = 0; at < line.size();) {
        if (isSpace(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !isSpace(line[end])) ++end;
        const std::string_view token = line.substr(at, end - at);
        const std::size_t digits = token[0] == '+' || token[0] == '-' ? 1 : 0;
        if (token.size() == digits || token.find_first_not_of("0123456789", digits) != std::string_view::npos)
            return true;
        ++wholeNumbers;
        at = end;
    }
    return wholeNumbers != 2;
}

// The warnings that keep a text whose counts do not describe it from passing silently; true
// when one was given.
bool warnOfWrongCounts(TextScanner& text, const Shape& shape, std::uint64_t perLine, std::uint64_t firstLine,
                       const char* fileName) {
    bool warned = false;
    const std::uint64_t columns = static_cast<std::uint64_t>(shape.columns);
    const std::uint64_t cells = std::uint64_t(shape.rows) * columns;
    if (perLine > 1 && perLine % columns != 0 && columns % perLine != 0 &&
        (text.position().line - firstLine + 1) * perLine == cells) {
        // Every line holds the same number of values, and rows do not fit lines in any way:
        // swapped counts, most likely. One value per line, or two rows a line, stay quiet.
        std::cerr << "Warning: every line of " << fileName << " holds " << perLine << " values, which does not fit "
                  << shape.rows << " x " << shape.columns << " values of its counts; are the counts swapped or wrong?"
                  << std::endl;
        warned = true;
    }
    if (const std::optional<TextPosition> extra = text.findNextNumber()) {
        // A text without a counts line, or with the counts wrong, reads as counts and then
        // too few values; the numbers left over say so.
        std::cerr << "Warning: the counts in " << fileName << " ask for " << shape.rows << " x " << shape.columns
                  << " values, but the text holds more; the first extra one is at " << describe(*extra);
        // Counts that ask for no value at all make a picture of nothing: most likely a table
        // without a counts line whose first number is 0, as numpy and R write them.
        if (cells == 0) std::cerr << "; -t (--table) reads it as a table";
        std::cerr << std::endl;
        warned = cells > 0;   // that one has said how to read a table already
    }
    return warned;
}

// The picture's cells, and whether a message or a warning was given on the way.
PictureCells readMatrix(TextInput& input, ColorMap& colors, const char* fileName, const PictureShape& picture,
                        bool& reported) {
    TextScanner& scanner = input.scanner();
    reported = true;
    const std::optional<Shape> shape = readShape(scanner, fileName, picture);
    if (!shape) return {};
    PictureCells result;
    const std::uint64_t rows = std::uint64_t(shape->rows), columns = std::uint64_t(shape->columns);
    result.grid = picture.gridOf(rows, columns);
    const std::unique_ptr<CountsCells> values =
        result.grid.binSide > 1 ? binCells(rows, columns, result.grid.binSide, picture.reduction())
                                : std::make_unique<MatrixCells>(std::make_unique<Matrix<float>>(shape->rows, shape->columns));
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
    result.values = values->finish(result.missing);
    return result;
}

}  // namespace

PictureCells readCountsMatrix(TextInput& input, ColorMap& colors, const char* fileName, const PictureShape& picture) {
    const bool tableLike = looksLikeTable(input.scanner().lookAhead(TextBuffer::kLookAheadBytes, true));
    bool reported = false;
    PictureCells cells = readMatrix(input, colors, fileName, picture, reported);
    if (reported && tableLike)
        std::cerr << "Hint: " << fileName << " looks like a table; read it with -t (--table)" << std::endl;
    return cells;
}
