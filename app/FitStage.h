#ifndef HEATMAP_APP_FITSTAGE_H
#define HEATMAP_APP_FITSTAGE_H

#include <cstdint>
#include <memory>

#include "app/CommandLine.h"
#include "app/PictureShape.h"
#include "colormap/ColorMap.h"
#include "core/Bins.h"
#include "input/bytes/SpooledText.h"
#include "input/formats/TableReader.h"
#include "input/TextInput.h"

// The stages of --fit that reduce a matrix larger than the box into bins as it is read, on
// every worker, in both input modes: no cell is kept beyond the block or buffer it is read
// into, so memory is that of the bins, 16 bytes a bin, and of the buffers, whatever the size
// of the matrix. The range line still shows the cells' range.

// The table mode with --fit. A table's rows are known only at its end, and the bins' side
// depends on them: so its first data row is read (which settles the header, the delimiter and
// the width), the data lines after it are counted, without converting a number, in a first
// pass over the text, and the values are read into the bins in a second. A table that fits
// the box is read whole, as without --fit, to be enlarged. The text must be a regular file
// (InputStage copies one that is not). Messages and their places are
// those without --fit.
PictureCells readTableBins(TextInput& input, const TextFormat& format, ColorMap& colors, const char* fileName,
                           const PictureShape& picture);

// The picture's cells of a matrix read whole (Matrix Market, triplets, a .npy file in Fortran
// order): with --fit, reduced into bins once it is held, which takes the matrix's memory,
// unlike the readers above.
PictureCells binsOfHeld(PictureCells held, const PictureShape& picture);

#endif
