#include "app/Converter.h"
#include "app/StandardStreams.h"
#include "colormap/FiniteValueRanks.h"
#include "text/Characters.h"

#include "image/BitmapImage.h"

#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <variant>

int usage(const char* programName) {
    printLine(std::string("Usage: ") + programName + " <infile.txt> <outfile.bmp>");
    return 1;
}

int couldNotOpen(const char* fileName) {
    printLine(std::string("Could not open ") + fileName);
    return 1;
}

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

std::string counted(std::uint64_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string describe(const TextPosition& at) {
    return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

}  // namespace

bool fitsInPicture(int rows, int columns, int pixelsPerCell) {
    const std::int64_t pictureRows = std::int64_t(rows) * pixelsPerCell;
    const std::int64_t pictureColumns = std::int64_t(columns) * pixelsPerCell;
    return pictureRows <= INT_MAX && pictureColumns <= INT_MAX &&
           fitsInBmp(static_cast<int>(pictureRows), static_cast<int>(pictureColumns));
}

namespace {
std::string tooLarge(std::uint64_t rows, std::uint64_t columns, const char* fileName, int pixelsPerCell) {
    const std::string enlarged = pixelsPerCell > 1 ? " at " + std::to_string(pixelsPerCell) + " x " +
                                                         std::to_string(pixelsPerCell) + " pixels a cell"
                                                   : "";
    return "A picture of " + counted(rows, "row") + " and " + counted(columns, "column") + " from " + fileName +
           enlarged + " is too large for a BMP file";
}
}  // namespace

std::optional<Shape> readShape(TextScanner& scanner, const char* fileName, int pixelsPerCell) {
    const std::optional<int> rows = readCount(scanner, "row count", fileName);
    if (!rows) return std::nullopt;
    const std::optional<int> columns = readCount(scanner, "column count", fileName);
    if (!columns) return std::nullopt;
    if (!fitsInPicture(*rows, *columns, pixelsPerCell)) {
        printLine(tooLarge(std::uint64_t(*rows), std::uint64_t(*columns), fileName, pixelsPerCell));
        return std::nullopt;
    }
    return Shape{*rows, *columns};
}

namespace {

// Reads cells in row-major order until the text runs out of numbers; returns how many were read.
std::uint64_t readCells(TextScanner& scanner, ColorMap& colors, Matrix<float>& values) {
    const int rows = values.getRows();
    const int columns = values.getColumns();
    if (columns == 0) return 0;
    std::uint64_t read = 0;
    for (int i = 0; i < rows; ++i) {
        float* row = values.row(i);
        const std::size_t count = scanner.readFloats(row, static_cast<std::size_t>(columns));
        colors.boundAll(row, count);
        read += count;
        if (count < static_cast<std::size_t>(columns)) break;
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

}  // namespace

bool readValues(TextScanner& scanner, ColorMap& colors, Matrix<float>& values, const char* fileName) {
    const std::uint64_t cells = std::uint64_t(values.getRows()) * std::uint64_t(values.getColumns());
    const std::uint64_t read = readCells(scanner, colors, values);
    if (read == cells) return true;
    if (read == 0) {
        printLine(std::string("Could not read any value from ") + fileName + ": reading stopped at " +
                  describe(scanner.position()));
        return false;
    }
    std::cerr << "Warning: read " << read << " of " << cells << " values from " << fileName
              << "; reading stopped at " << describe(scanner.position())
              << ", and the remaining cells repeat the last value read" << std::endl;
    // The last value has been through bound() already, so the range stays as it is.
    repeatLastValue(values, read);
    return true;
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

std::unique_ptr<Matrix<float>> readCountsMatrix(TextScanner& scanner, ColorMap& colors, const char* fileName,
                                                int pixelsPerCell, bool pictureMayBeEmpty) {
    const std::optional<Shape> shape = readShape(scanner, fileName, pixelsPerCell);
    if (!shape) return nullptr;
    if (!pictureMayBeEmpty && (shape->rows == 0 || shape->columns == 0)) {
        printLine("A picture of " + counted(std::uint64_t(shape->rows), "row") + " and " +
                  counted(std::uint64_t(shape->columns), "column") + " from " + fileName +
                  " cannot be a PNG file, which has no empty pictures");
        return nullptr;
    }
    auto values = std::make_unique<Matrix<float>>(shape->rows, shape->columns);
    const std::uint64_t perLine = shape->columns > 0 ? valuesPerLine(scanner) : 0;
    const std::uint64_t firstLine = scanner.position().line + 1;
    if (!readValues(scanner, colors, *values, fileName)) return nullptr;
    const std::uint64_t cells = std::uint64_t(shape->rows) * std::uint64_t(shape->columns);
    const std::uint64_t columns = static_cast<std::uint64_t>(shape->columns);
    if (perLine > 1 && perLine % columns != 0 && columns % perLine != 0 &&
        (scanner.position().line - firstLine + 1) * perLine == cells) {
        // Every line holds the same number of values, and rows do not fit lines in any way:
        // swapped counts, most likely. One value per line, or two rows a line, stay quiet.
        std::cerr << "Warning: every line of " << fileName << " holds " << perLine << " values, which does not fit "
                  << shape->rows << " x " << shape->columns << " values of its counts; are the counts swapped or wrong?"
                  << std::endl;
    }
    if (cells > 0) {
        if (const std::optional<TextPosition> extra = scanner.findNextNumber()) {
            // A text without a counts line, or with the counts wrong, reads as counts and then
            // too few values; the numbers left over say so.
            std::cerr << "Warning: the counts in " << fileName << " ask for " << shape->rows << " x " << shape->columns
                      << " values, but the text holds more; the first extra one is at " << describe(*extra)
                      << std::endl;
        }
    }
    return values;
}

namespace {

std::string tableProblem(const TableProblem& problem, const char* fileName, int pixelsPerCell) {
    const std::string at = " at " + describe(problem.at) + " of " + fileName;
    switch (problem.kind) {
    case TableProblem::Kind::NotAValue:
        return "Not a value" + at + ": '" + problem.field + "'";
    case TableProblem::Kind::RaggedRow:
        if (problem.expectedFields == 0) return std::string("No fields to read") + at;
        return "Line " + std::to_string(problem.at.line) + " of " + fileName + " has " +
               counted(problem.fields, "field") + " where the first row has " +
               std::to_string(problem.expectedFields);
    case TableProblem::Kind::NoRows:
        return std::string("No data rows in ") + fileName;
    case TableProblem::Kind::OnlyMissing:
        return std::string("Every cell of ") + fileName + " is a missing value";
    case TableProblem::Kind::TooLarge:
        break;
    }
    return tooLarge(problem.rows, problem.fields, fileName, pixelsPerCell);
}

}  // namespace

std::unique_ptr<Matrix<float>> readTableMatrix(TextScanner& scanner, const TextFormat& format, ColorMap& colors,
                                               const char* fileName, int pixelsPerCell, std::uint64_t& missing) {
    std::variant<TableCells, TableProblem> read = readTable(
        scanner, format, [pixelsPerCell](int rows, int columns) { return fitsInPicture(rows, columns, pixelsPerCell); });
    if (const TableProblem* problem = std::get_if<TableProblem>(&read)) {
        printLine(tableProblem(*problem, fileName, pixelsPerCell));
        return nullptr;
    }
    TableCells& table = std::get<TableCells>(read);
    // The reader checked both counts against int and the picture's size.
    auto values = std::make_unique<Matrix<float>>(static_cast<int>(table.rows), static_cast<int>(table.columns),
                                                  std::move(table.cells));
    for (int i = 0; i < values->getRows(); ++i) colors.boundAll(values->row(i), table.columns);
    missing = table.missing;
    if (missing > 0)
        std::cerr << missing << " of " << table.rows * table.columns
                  << (missing == 1 ? " cells is a missing value" : " cells are missing values") << std::endl;
    return values;
}

namespace {

// Makes every value not above zero missing; returns how many it made missing.
std::uint64_t dropNotPositive(Matrix<float>& values) {
    std::uint64_t dropped = 0;
    for (int i = 0; i < values.getRows() && values.getColumns() > 0; ++i) {
        float* row = values.row(i);
        for (int j = 0; j < values.getColumns(); ++j) {
            if (row[j] <= 0) {   // NaN, already missing, fails the test
                row[j] = std::numeric_limits<float>::quiet_NaN();
                ++dropped;
            }
        }
    }
    return dropped;
}

// Logarithms in double, then rounded to float, as each value's own is.
float logarithmOf(float value) { return static_cast<float>(std::log10(static_cast<double>(value))); }
float powerOfTen(float logarithm) { return static_cast<float>(std::pow(10.0, static_cast<double>(logarithm))); }

std::string formatValue(float value);

}  // namespace

bool chooseScale(Matrix<float>& values, ColorMap& colors, const ScaleOptions& scale, const char* fileName,
                 std::uint64_t& missing) {
    if (!scale.low && !scale.high && !scale.clipPercent && !scale.center && !scale.logarithmic)
        return true;   // the range is the scale, as ever
    // The ends are found as values first, then (with --log) become logarithms; the values stay
    // as they are, and the colour map places each by its logarithm.
    float low = colors.getMinValue(), high = colors.getMaxValue();
    if (scale.logarithmic) {
        if (const std::uint64_t dropped = dropNotPositive(values)) {
            std::cerr << dropped << (dropped == 1 ? " value" : " values") << " not above zero "
                      << (dropped == 1 ? "is" : "are") << " painted as missing on a logarithmic scale" << std::endl;
            missing += dropped;
        }
        ColorMap positive;
        for (int i = 0; i < values.getRows() && values.getColumns() > 0; ++i)
            positive.boundAll(values.row(i), static_cast<std::size_t>(values.getColumns()));
        if (!(positive.getMinValue() <= positive.getMaxValue())) {
            printLine(std::string("No value of ") + fileName + " is above zero, as a logarithmic scale needs");
            return false;
        }
        low = positive.getMinValue();
        high = positive.getMaxValue();
    }
    if (scale.clipPercent) {
        if (const auto ends = clippedEnds(values, *scale.clipPercent)) {
            low = ends->first;
            high = ends->second;
        }
    }
    if (scale.low) low = *scale.low;
    if (scale.high) high = *scale.high;
    if ((scale.low || scale.high) && !(low < high)) {
        printLine("The scale's low end " + formatValue(low) + " is not below its high end " + formatValue(high) +
                  " for " + fileName);
        return false;
    }
    float shownLow = low, shownHigh = high;
    if (scale.logarithmic) {
        low = logarithmOf(low);
        high = logarithmOf(high);
    }
    if (scale.center) {   // symmetric about the centre, on the scale as it is (logarithms with --log)
        const float center = scale.logarithmic ? logarithmOf(*scale.center) : *scale.center;
        const float below = std::fabs(center - low), above = std::fabs(high - center);
        const float distance = below > above ? below : above;
        low = center - distance;
        high = center + distance;
        shownLow = scale.logarithmic ? powerOfTen(low) : low;
        shownHigh = scale.logarithmic ? powerOfTen(high) : high;
    }
    if (scale.logarithmic) colors.setLogarithmicScale(low, high);
    else colors.setScale(low, high);
    if (!(shownLow == colors.getMinValue() && shownHigh == colors.getMaxValue()))
        printLine("Scale: " + formatValue(shownLow) + " " + formatValue(shownHigh));
    return true;
}

namespace {
std::string formatValue(float value) {
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}
}  // namespace

std::string rangeLine(const ColorMap& colors) {
    return "Min: " + formatValue(colors.getMinValue()) + " Max: " + formatValue(colors.getMaxValue());
}

void printRange(const ColorMap& colors) { printLine(rangeLine(colors)); }

int finishWriting(OutputFile& output, const char* fileName) {
    if (!output.finish()) {
        printLine(std::string("Could not write ") + fileName);
        return 1;
    }
    return 0;
}
