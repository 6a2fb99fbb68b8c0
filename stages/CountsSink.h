#ifndef HEATMAP_STAGES_COUNTSSINK_H
#define HEATMAP_STAGES_COUNTSSINK_H

#include <cstdint>

#include "stages/PictureShape.h"
#include "colormap/ColorMap.h"
#include "input/TextInput.h"
#include "input/numbers/TextScanner.h"

// Where the values go, cell after cell in text order: the cells of a matrix, or with --fit
// the bins they are reduced into.
class CountsSink {
public:
    virtual ~CountsSink() = default;
    // The values that follow the scanner's position, read on the input's workers as far as they
    // can be (TextInput::readValues) into cells [0, cellCount).
    virtual TextInput::Values readOnWorkers(TextInput& input, std::uint64_t cellCount) = 0;
    // Reads cells in order from cell `read` on, widening the range, until the text runs out of
    // numbers; returns how many cells then hold values.
    virtual std::uint64_t readInOrder(TextScanner& scanner, ColorMap& colors, std::uint64_t read) = 0;
    // Gives every cell from the first unread one on the last value read.
    virtual void repeatLastValue(std::uint64_t read) = 0;
    // The picture's cells (values and missing, the count of those that are NaN), once every
    // cell has its value.
    virtual PictureCells finish() = 0;
};

#endif
