#ifndef HEATMAP_STAGES_NPYSTAGE_H
#define HEATMAP_STAGES_NPYSTAGE_H


#include "stages/PictureShape.h"
#include "stages/PyramidSpool.h"
#include "colormap/ColorMap.h"
#include "core/Workers.h"
#include "input/bytes/InputBytes.h"

// The stage of a NumPy .npy file: its header, then its data, from a regular file at its
// offsets on the workers, or in order from anything else (a pipe, a decompressed stream).
// A 2-dimensional array is the matrix, a 1-dimensional one a row; NaN is a missing value, as
// in a table: left out of the range, counted on standard error (missing). An array heatmap
// does not paint (more dimensions, complex numbers, strings, records) is one line saying what
// the file holds, and the stage gives nothing; so is a problem of the data's values. With
// --fit, a matrix larger than the box is reduced into bins as its blocks are read, where its
// data is in row order (C order, as numpy writes it); in Fortran order it is held whole first.
// With pyramid (--tiles), a matrix with cells in row order goes into it as its blocks are
// read, and the cells come back spooled, without values.
PictureCells readNpyCells(InputBytes& bytes, const Workers& workers, ColorMap& colors, const char* fileName,
                          const PictureShape& picture, PyramidSpool* pyramid = nullptr);

#endif
