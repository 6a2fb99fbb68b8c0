#ifndef HEATMAP_APP_CONVERTER_H
#define HEATMAP_APP_CONVERTER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/Files.h"
#include "app/StandardStreams.h"
#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "core/Workers.h"
#include "image/Paint.h"
#include "text/BlockReader.h"
#include "text/TableReader.h"
#include "text/TextScanner.h"

// The stages of a conversion, in the order main runs them. A stage that finds a problem
// prints one line that says what is wrong and returns a failure; main then exits with 1.

struct Shape {
    int rows;
    int columns;
};

int usage(const char* programName);
int couldNotOpen(const char* fileName);

// Whether rows x columns cells at pixelsPerCell x pixelsPerCell pixels each make a picture a
// BMP file can hold.
bool fitsInPicture(int rows, int columns, int pixelsPerCell);

// The row and column counts, checked to be counts and to make a picture a BMP file can hold.
std::optional<Shape> readShape(TextScanner& scanner, const char* fileName, int pixelsPerCell = 1);

// Where the values may be read on more threads than one: what the scanner reads from, and
// the descriptor beneath it (see readValuesOnWorkers).
struct OnWorkers {
    ByteSource& source;
    int descriptor;
    bool decimalComma;
    const Workers& workers;
    Blocks blocks = {};
};

// Reads every cell, widening the range. If the text runs out of numbers, the remaining cells
// repeat the last value read, with a warning on standard error; with no value at all it fails.
// The first alreadyRead cells hold values read before, whose range colors includes.
bool readValues(TextScanner& scanner, ColorMap& colors, Matrix<float>& values, const char* fileName,
                std::uint64_t alreadyRead = 0);

// The matrix of the counts mode: the counts, then the values. Warns on standard error when the
// text holds more numbers than the counts ask for. Nothing when a stage printed a problem.
// Without pictureMayBeEmpty (a PNG has no empty pictures), counts of 0 are a problem too.
// With onWorkers, the values are read on its workers as far as they can be (the result is the same).
std::unique_ptr<Matrix<float>> readCountsMatrix(TextScanner& scanner, ColorMap& colors, const char* fileName,
                                                int pixelsPerCell, bool pictureMayBeEmpty = true,
                                                const OnWorkers* onWorkers = nullptr);

// The matrix of a table, its shape found while reading; missing cells are NaN, left out of the
// range, and standard error says how many there are. Nothing when a problem was printed.
// With onWorkers, the rows are read on its workers as far as they can be (the result is the same).
std::unique_ptr<Matrix<float>> readTableMatrix(TextScanner& scanner, const TextFormat& format, ColorMap& colors,
                                               const char* fileName, int pixelsPerCell, std::uint64_t& missing,
                                               const OnWorkers* onWorkers = nullptr);

// Chooses the scale's ends from the options and the data, and says "Scale: LOW HIGH" where
// they differ from the range. With --log, values not above zero become missing (counted on
// standard error) and the scale places values by their logarithms. Fails, with a message,
// when no value is left to place or the ends given cross.
bool chooseScale(Matrix<float>& values, ColorMap& colors, const ScaleOptions& scale, const char* fileName,
                 std::uint64_t& missing);

// "Min: " and "Max: " with printf's %g of each end, "Infinity" and "-Infinity" for infinities.
std::string rangeLine(const ColorMap& colors);
void printRange(const ColorMap& colors);

// The most bytes of BMP lines a worker paints at once.
constexpr std::uint64_t kBmpBandBytes = std::uint64_t(1) << 20;

// Whether writeBmpOnWorkers is the way to write this picture: lines short enough to paint a
// band of at a time, on any number of workers.
bool writesBmpInBands(const Matrix<float>& values, int pixelsPerCell);

// Paints the BMP file of values and writes it, a band of lines on each worker at a time: to
// their places in a file this run created, in order to anything else. A write that fails is
// reported by finishWriting.
void writeBmpOnWorkers(const Matrix<float>& values, const ColorMap& colors, const Palette& palette,
                       int pixelsPerCell, OutputFile& output, const Workers& workers);

// Flushes and closes the output; a failed write is reported, never passed off as success.
int finishWriting(OutputFile& output, const char* fileName);

#endif
