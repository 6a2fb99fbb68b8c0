#ifndef HEATMAP_STAGES_MATRIXMARKETSTAGE_H
#define HEATMAP_STAGES_MATRIXMARKETSTAGE_H

#include <memory>

#include "stages/PictureShape.h"
#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "input/TextInput.h"

// The stage of a Matrix Market file (input/formats/MatrixMarketReader.h), read on one thread: the
// matrix held whole with its range, or with --fit a coordinate file's bins, reduced from its
// entries without the matrix laid out (stages/BinsSink.h binsOfEntries); or no values when a problem was printed, as one line
// naming the file and, where it has one, the line of the file.
PictureCells readMatrixMarketCells(TextInput& input, ColorMap& colors, const char* fileName, const PictureShape& limits);

#endif
