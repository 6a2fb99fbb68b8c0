#include "stages/PictureShape.h"

#include <algorithm>
#include <climits>

#include "stages/PictureStage.h"

PictureShape::PictureShape(PictureFormat format, int pixelsPerCell) : format(format), pixelsPerCell(pixelsPerCell) {}

PictureShape::PictureShape(const Options& options)
    : format(options.pictureFormat),
      pixelsPerCell(options.pixelsPerCell),
      fit(options.fit),
      transposed(options.orientation.transposed),
      reduce(options.reduction) {}

Grid PictureShape::gridOf(std::uint64_t rows, std::uint64_t columns) const {
    if (!fit) return {1, pixelsPerCell};
    // A matrix without cells has no bins to make, however many rows or columns it has.
    if (rows == 0 || columns == 0) return {1, 1};
    const std::uint64_t down = transposed ? columns : rows, across = transposed ? rows : columns;
    const std::uint64_t height = static_cast<std::uint64_t>(fit->height), width = static_cast<std::uint64_t>(fit->width);
    // At most the box's side, which is an int.
    if (down <= height && across <= width) return {1, static_cast<int>(std::min(width / across, height / down))};
    return {std::max((down + height - 1) / height, (across + width - 1) / width), 1};
}

PictureShape::Picture PictureShape::pictureOf(std::uint64_t rows, std::uint64_t columns) const {
    const Grid grid = gridOf(rows, columns);
    const std::uint64_t down = (rows + grid.binSide - 1) / grid.binSide;
    const std::uint64_t across = (columns + grid.binSide - 1) / grid.binSide;
    return transposed ? Picture{across, down, grid.pixelsPerCell} : Picture{down, across, grid.pixelsPerCell};
}

bool PictureShape::fits(std::uint64_t rows, std::uint64_t columns) const {
    // A larger count is refused for the picture's sake without --fit, and for the reader's with it.
    const std::uint64_t most = static_cast<std::uint64_t>(INT_MAX);
    if (rows > most || columns > most) return false;
    const Picture picture = pictureOf(rows, columns);
    return PictureLimits(format, picture.pixelsPerCell).fits(picture.rows, picture.columns);
}

std::string PictureShape::refusal(std::uint64_t rows, std::uint64_t columns, const char* fileName) const {
    const std::uint64_t most = static_cast<std::uint64_t>(INT_MAX);
    if (rows > most || columns > most) return PictureLimits(format, pixelsPerCell).refusal(rows, columns, fileName);
    const Picture picture = pictureOf(rows, columns);
    return PictureLimits(format, picture.pixelsPerCell).refusal(picture.rows, picture.columns, fileName);
}
