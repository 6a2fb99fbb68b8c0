#include "app/Converter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <iostream>

void printLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int usage(const char* programName) {
    printLine(std::string("Usage: ") + programName + " <infile.txt> <outfile.bmp>");
    return 1;
}

int couldNotOpen(const char* fileName) {
    printLine(std::string("Could not open ") + fileName);
    return 1;
}

bool isDirectory(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool isSameFile(const char* inputName, const char* outputName) {
    struct stat input {};
    struct stat output {};
    return ::stat(inputName, &input) == 0 && ::stat(outputName, &output) == 0 &&
           input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

bool openOutput(std::ofstream& output, const char* fileName) {
    // An ofstream alone would create the file with 0666 less the umask.
    const int fd = ::open(fileName, O_WRONLY | O_CREAT | O_TRUNC, 0664);
    if (fd < 0) return false;
    ::close(fd);
    output.open(fileName, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(output);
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
        printLine("A picture of " + std::to_string(*rows) + " rows and " + std::to_string(*columns) +
                  " columns from " + fileName + " is too large for a BMP file");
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

namespace {
// Bytes in order of significance, the first lowest, whatever the machine's byte order.
void storeEight(unsigned char* to, std::uint64_t bytes) {
    for (int m = 0; m < 8; ++m) to[m] = static_cast<unsigned char>(bytes >> (8 * m));
}
}  // namespace

void paint(Matrix<float>& values, const ColorMap& colors, BitmapImage& picture) {
    const int rows = values.getRows();
    const int columns = values.getColumns();
    if (rows == 0 || columns == 0) return;   // no pixels, and no row buffers sized for a picture of none
    // The bytes set(row, column, Color) stores for each entry of the table, found by painting
    // each entry once through set itself; every pixel then takes one of these triples.
    BitmapImage swatch(1, ColorMap::kEntries);
    for (int k = 0; k < ColorMap::kEntries; ++k) swatch.set(0, k, colors.entry(k));
    const unsigned char* swatchRed = swatch.redPlane().row(0);
    const unsigned char* swatchGreen = swatch.greenPlane().row(0);
    const unsigned char* swatchBlue = swatch.bluePlane().row(0);
    // Indices for a stretch of a row at a time: a buffer of the whole row would grow with the
    // width, and a picture one row high may be a billion pixels wide.
    constexpr int kStretch = 4096;
    unsigned char indices[kStretch];
    for (int i = 0; i < rows; ++i) {
        const float* valueRow = values.row(i);
        const int planeRow = rows - 1 - i;   // row i counts from the top, plane rows from the bottom
        unsigned char* red = picture.redPlane().row(planeRow);
        unsigned char* green = picture.greenPlane().row(planeRow);
        unsigned char* blue = picture.bluePlane().row(planeRow);
        for (int start = 0; start < columns; start += kStretch) {
            const int count = columns - start < kStretch ? columns - start : kStretch;
            colors.indicesOf(valueRow + start, static_cast<std::size_t>(count), indices);
            // Eight pixels' bytes of each plane are gathered into one word and stored at once:
            // three stores per eight pixels instead of one per byte.
            int j = 0;
            for (; j + 8 <= count; j += 8) {
                std::uint64_t r = 0, g = 0, b = 0;
                for (int m = 0; m < 8; ++m) {
                    const unsigned char k = indices[j + m];
                    r |= std::uint64_t(swatchRed[k]) << (8 * m);
                    g |= std::uint64_t(swatchGreen[k]) << (8 * m);
                    b |= std::uint64_t(swatchBlue[k]) << (8 * m);
                }
                storeEight(red + start + j, r);
                storeEight(green + start + j, g);
                storeEight(blue + start + j, b);
            }
            for (; j < count; ++j) {
                const unsigned char k = indices[j];
                red[start + j] = swatchRed[k];
                green[start + j] = swatchGreen[k];
                blue[start + j] = swatchBlue[k];
            }
        }
    }
}

int finishWriting(std::ofstream& output, const char* fileName) {
    output.close();   // flushes; a failed flush or close leaves the stream failed
    if (!output) {
        printLine(std::string("Could not write ") + fileName);
        return 1;
    }
    return 0;
}
