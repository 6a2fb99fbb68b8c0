#ifndef HEATMAP_STAGES_TRIPLETSTAGE_H
#define HEATMAP_STAGES_TRIPLETSTAGE_H

#include <cstdint>
#include <memory>

#include "stages/PictureShape.h"
#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "input/formats/TableText.h"
#include "input/TextInput.h"

// The stage of --triplets (input/formats/TripletReader.h), read on one thread: the matrix held
// whole with its range, or with --fit its bins, reduced from the triplets without the matrix
// laid out (stages/BinsSink.h binsOfEntries); its coordinates as its labels, the cells no line names and the
// missing values counted on standard error as a table's are; no values when a problem was
// printed, as one line naming the file.
PictureCells readTripletCells(TextInput& input, const TextFormat& format, ColorMap& colors, const char* fileName,
                              const PictureShape& limits);

#endif
