#ifndef HEATMAP_IMAGE_ORIENTATION_H
#define HEATMAP_IMAGE_ORIENTATION_H

#include <memory>

#include "core/Matrix.h"
#include "core/Workers.h"

// Which way the matrix lies in its picture. By default row 0 is the top line and column 0 the
// left edge, as the painters paint a matrix.
struct Orientation {
    bool transposed = false;        // --transpose: the picture's rows are the matrix's columns
    bool rowZeroAtBottom = false;   // --origin=lower: the picture's row 0 is its bottom line
};

// The cells as the painters must see them for the orientation asked for: transposed first,
// then upside down, so that with both the matrix's column 0 is the bottom line and its row 0
// the left edge (the matrix turned a quarter to the left). Upside down alone turns values
// over in place; a transposition makes a new matrix, and values is freed once it is made.
// The work is shared out among the workers in bands.
std::unique_ptr<Matrix<float>> oriented(std::unique_ptr<Matrix<float>> values, const Orientation& orientation,
                                        const Workers& workers);

#endif
