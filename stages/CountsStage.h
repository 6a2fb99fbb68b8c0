#ifndef HEATMAP_STAGES_COUNTSSTAGE_H
#define HEATMAP_STAGES_COUNTSSTAGE_H

#include <cstdint>
#include <memory>
#include <optional>

#include "stages/CountsSink.h"
#include "stages/PyramidSpool.h"
#include "stages/PictureShape.h"
#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "input/TextInput.h"
#include "input/formats/CountsReader.h"
#include "input/numbers/TextScanner.h"

// The counts mode's stage: a row count and a column count, then the values row by row. A
// problem is printed as one line, and the stage returns nothing; the run then exits with 1.

// The row and column counts, checked to be counts and to make a picture the format can hold.
std::optional<Shape> readShape(TextScanner& scanner, const char* fileName, const PictureShape& picture);

// How much of the matrix the text held.
enum class ValuesRead {
    All,
    Some,   // the rest repeat the last value read; standard error says so
    None,   // not a value: the run fails, and standard output says so
};

// Reads every cell from cell alreadyRead on, widening the range; the cells before hold values
// read before, whose range colors includes. If the text runs out of numbers, the remaining
// cells repeat the last value read, with a warning on standard error; with no value at all it
// fails.
ValuesRead readValues(TextScanner& scanner, ColorMap& colors, Matrix<float>& values, const char* fileName,
                std::uint64_t alreadyRead = 0);
ValuesRead readValues(TextScanner& scanner, ColorMap& colors, CountsSink& cells, std::uint64_t cellCount,
                      const char* fileName, std::uint64_t alreadyRead);

// The whole matrix (with --fit, reduced into bins where it is larger than the box, as it is
// read: no cell is then kept): the counts, then the values, read on the input's workers as
// far as they can be (the result is the same as on one thread). Warns on standard error when
// the text holds more numbers than the counts ask for, or when its lines suggest swapped
// counts; and where a message or a warning was given and the first line looks like a
// table's, adds a hint to read it with -t.
// With pyramid (--tiles), a matrix with cells goes into it as it is read instead, and the
// cells come back spooled, without values.
PictureCells readCountsMatrix(TextInput& input, ColorMap& colors, const char* fileName, const PictureShape& picture,
                              PyramidSpool* pyramid = nullptr);

#endif
