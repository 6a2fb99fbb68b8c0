#ifndef HEATMAP_LIB_VIEWSTAGE_H
#define HEATMAP_LIB_VIEWSTAGE_H

#include "stages/PictureShape.h"
#include "colormap/ColorMap.h"
#include "core/Workers.h"
#include "heatmap/heatmap.h"
#include "input/formats/MatrixViewReader.h"

// The first half of a conversion from memory, as NpyStage is for a .npy file: the matrix's
// cells read in place on the workers, into a matrix, or with --fit straight into the bins of
// a matrix larger than the box, with their range in colors. The values, the range, the count
// of missing cells on standard error and the lines that refuse a matrix are those of a .npy
// file holding the same elements; fileName names the matrix in them. Nothing where a line
// said what is wrong.
// The view as the reader of a matrix in memory takes it: its element type as a .npy file's.
MatrixView internalViewOf(const heatmap::MatrixView& matrix);

PictureCells readViewCells(const heatmap::MatrixView& view, const Workers& workers, ColorMap& colors,
                           const char* fileName, const PictureShape& picture);

#endif
