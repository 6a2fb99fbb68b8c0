#ifndef HEATMAP_APP_TABLESTAGE_H
#define HEATMAP_APP_TABLESTAGE_H

#include <cstdint>
#include <memory>

#include "app/PictureStage.h"
#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "text/TableReader.h"
#include "text/TextInput.h"

// The table mode's stage: every data line is a row and its fields are the columns, the shape
// found while reading. Missing cells are NaN, left out of the range, and standard error says
// how many there are (missing). The rows are read on the input's workers as far as they can
// be, with the result of one thread. Nothing when a problem was printed.
std::unique_ptr<Matrix<float>> readTableMatrix(TextInput& input, const TextFormat& format, ColorMap& colors,
                                               const char* fileName, const PictureLimits& limits,
                                               std::uint64_t& missing);

#endif
