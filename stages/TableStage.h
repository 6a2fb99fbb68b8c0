#ifndef HEATMAP_STAGES_TABLESTAGE_H
#define HEATMAP_STAGES_TABLESTAGE_H

#include <cstdint>
#include <memory>

#include "stages/PictureShape.h"
#include "stages/PyramidSpool.h"
#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "input/formats/TableReader.h"
#include "input/TextInput.h"

// The table mode's stage: every data line is a row and its fields are the columns, the shape
// found while reading. Missing cells are NaN, left out of the range, and standard error says
// how many there are (missing). The rows are read on the input's workers as far as they can
// be, with the result of one thread. Nothing when a problem was printed.
PictureCells readTableMatrix(TextInput& input, const TextFormat& format, ColorMap& colors, const char* fileName,
                             const PictureShape& picture);

// The same, for a table that has read its first data row already (or found that there is none).
PictureCells readTableRows(TextInput& input, TableReader& table, const TextFormat& format, ColorMap& colors,
                           const char* fileName, const PictureShape& picture);

// A bad field as the file holds it: read with decimal commas, the text had its commas made
// points, and the field must be quoted as the user wrote it ('4,5kg', not '4.5kg'). From a
// pipe, which cannot be read again, it stays as read.
void showAsWritten(TableProblem& problem, const TextInput& input, const TextFormat& format);

// The table mode with --fit. A table's rows are known only at its end, and the bins' side
// depends on them: so its first data row is read (which settles the header, the delimiter and
// the width), the data lines after it are counted, without converting a number, in a first
// pass over the text (countDataLines), and the values are read into the bins in a second. A
// table that fits the box is read whole, as without --fit, to be enlarged. The text must be a
// regular file (InputStage copies one that is not). Messages and their places are those
// without --fit.
PictureCells readTableBins(TextInput& input, const TextFormat& format, ColorMap& colors, const char* fileName,
                           const PictureShape& picture);

// The table mode with --tiles: the first data row is read (which settles the header, the
// delimiter and the width), then every row goes into pyramid as it is read, on the workers as
// far as they can, and none is held: the rows are known at the end. Messages and their
// places are those of readTableMatrix. The cells come back spooled, without values.
PictureCells readTablePyramid(TextInput& input, const TextFormat& format, ColorMap& colors, const char* fileName,
                              const PictureShape& picture, PyramidSpool& pyramid);

// On standard error: what the table's first lines showed to be no data, and how to read it
// all the same.
void noteWhatWasLeftOut(const TableLayout& layout, const char* fileName);

// On standard error, where there are any: "N of M cells are missing values".
void reportMissingCells(std::uint64_t missing, std::uint64_t cells);

#endif
