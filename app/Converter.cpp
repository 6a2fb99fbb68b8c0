#include "app/Converter.h"
#include "app/StandardStreams.h"

#include "image/BitmapImage.h"

#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <iostream>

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

std::string counted(int count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string describe(const TextPosition& at) {
    return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

}  // namespace

std::optional<Shape> readShape(TextScanner& scanner, const char* fileName) {
    const std::optional<int> rows = readCount(scanner, "row count", fileName);
    if (!rows) return std::nullopt;
    const std::optional<int> columns = readCount(scanner, "column count", fileName);
    if (!columns) return std::nullopt;
    if (!fitsInBmp(*rows, *columns)) {
        printLine("A picture of " + counted(*rows, "row") + " and " + counted(*columns, "column") + " from " +
                  fileName + " is too large for a BMP file");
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
