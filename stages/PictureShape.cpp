#include "stages/PictureShape.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "stages/CanvasStage.h"
#include "stages/PictureStage.h"

PictureShape::PictureShape(PictureFormat format, int pixelsPerCell) : format(format), pixelsPerCell(pixelsPerCell) {}

PictureShape::PictureShape(const Options& options)
    : format(options.pictureFormat),
      pixelsPerCell(options.pixelsPerCell),
      fit(options.fit),
      around(canvasAround(options)),
      transposed(options.orientation.transposed),
      reduce(options.reduction) {}

Grid PictureShape::gridOf(std::uint64_t rows, std::uint64_t columns) const {
    Grid grid = cellsAndPixelsOf(rows, columns);
    grid.rows = rows;
    grid.columns = columns;
    return grid;
}

Grid PictureShape::cellsAndPixelsOf(std::uint64_t rows, std::uint64_t columns) const {
    if (!fit) return {1, pixelsPerCell};
    // A matrix without cells has no bins to make, however many rows or columns it has.
    if (rows == 0 || columns == 0) return {1, 1};
    const std::uint64_t down = transposed ? columns : rows, across = transposed ? rows : columns;
    // The box a picture of r x c cells or bins has, at least a pixel a side: where the canvas
    // alone would fill the box, the picture gets one pixel and the file passes the box.
    const auto boxFor = [this](std::uint64_t r, std::uint64_t c) {
        const FitBox box = around ? pictureFitBox(*fit, *around, r, c) : *fit;
        return std::pair<std::uint64_t, std::uint64_t>(std::max(1, box.height), std::max(1, box.width));
    };
    const auto fitsBins = [&](std::uint64_t k) {
        const std::uint64_t r = (down + k - 1) / k, c = (across + k - 1) / k;
        const auto [height, width] = boxFor(r, c);
        return r <= height && c <= width;
    };
    // At most the box's side, which is an int.
    if (const auto [height, width] = boxFor(down, across); down <= height && across <= width)
        return {1, static_cast<int>(std::min(width / across, height / down))};
    // The room for the box's own counts is the most any picture inside it takes (canvasSizes
    // grows with the counts): bins that fit it fit their own room. Fewer cells a bin may fit
    // too, where the bins' counts make smaller text; a few steps down find the least.
    const auto [height, width] = boxFor(std::uint64_t(fit->height), std::uint64_t(fit->width));
    std::uint64_t k = std::max({(down + height - 1) / height, (across + width - 1) / width, std::uint64_t(2)});
    for (int step = 0; step < 64 && k > 2 && fitsBins(k - 1); ++step) --k;
    return {k, 1};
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
