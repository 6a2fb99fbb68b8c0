#ifndef HEATMAP_STAGES_PICTURESHAPE_H
#define HEATMAP_STAGES_PICTURESHAPE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "colormap/ColorMap.h"
#include "core/AxisLabels.h"
#include "core/Bins.h"
#include "core/Matrix.h"
#include "image/CanvasLayout.h"

// How the cells of a matrix become the picture's: one for one, or with --fit, where the
// matrix is larger than the box, the bins they are reduced into; and how many pixels a side
// each of those becomes.
struct Grid {
    std::uint64_t binSide = 1;   // cells a side of a bin; 1: the picture's cells are the matrix's
    int pixelsPerCell = 1;
    // The matrix's rows and columns, as it lies: the bins' counts alone do not say them, the
    // last bin of a side holding fewer.
    std::uint64_t rows = 0, columns = 0;
};

// What the stages that read the text hand on: the picture's cells (the matrix's, or the bins')
// in the matrix's orientation, how they become pixels, how many of them are missing (NaN),
// the names the input gave the matrix's rows and columns (none: the indices), and, from the
// reading side as a whole (InputStage::readCells), the colour map with the cells' range.
struct PictureCells {
    std::unique_ptr<Matrix<float>> values;   // nothing when a problem was printed, or when spooled
    Grid grid;
    std::uint64_t missing = 0;
    AxisLabels labels;
    ColorMap colors;   // the range of the matrix's cells, NaN left out, even where they are binned
    bool spooled = false;   // --tiles: the cells went into a pyramid's spool as they were read
};

// The picture a matrix of a given shape makes under the options (--scale or --fit, and
// --transpose), and whether its format can hold it, so that the readers can refuse a shape
// as soon as they know it. The picture's rows and columns are those of PictureLimits, and so
// are the messages, for the picture: the bins' counts with --fit, and transposed with
// --transpose.
class PictureShape {
public:
    // Every cell pixelsPerCell x pixelsPerCell pixels, the matrix as it lies.
    PictureShape(PictureFormat format, int pixelsPerCell);
    explicit PictureShape(const Options& options);

    // For a matrix of rows x columns cells, with --fit: one that fits the box (with
    // --transpose, transposed) is enlarged by n = min(W / C, H / R), and a larger one reduced
    // into bins of k = max(ceil(R / H), ceil(C / W)) cells a side, R and C being the picture's
    // rows and columns of cells. With a canvas around the picture, W x H is what the box leaves
    // the picture (pictureFitBox, which follows the picture's counts): one for one where the
    // matrix fits what its own counts leave, else the least k whose bins fit what theirs leave.
    // A matrix without cells keeps one pixel a cell.
    Grid gridOf(std::uint64_t rows, std::uint64_t columns) const;

    // Whether the picture of such a matrix can be made: each count at most 2147483647, and
    // the picture within its format's limits.
    bool fits(std::uint64_t rows, std::uint64_t columns) const;

    // The line that refuses such a matrix, naming the file it comes from.
    std::string refusal(std::uint64_t rows, std::uint64_t columns, const char* fileName) const;

    Reduction reduction() const { return reduce; }

private:
    // The picture's rows and columns of cells (or bins), and their pixels a side.
    struct Picture {
        std::uint64_t rows, columns;
        int pixelsPerCell;
    };
    Picture pictureOf(std::uint64_t rows, std::uint64_t columns) const;
    Grid cellsAndPixelsOf(std::uint64_t rows, std::uint64_t columns) const;   // gridOf without the counts

    PictureFormat format;
    int pixelsPerCell;
    std::optional<FitBox> fit;
    std::optional<CanvasRoomRequest> around;   // with --fit, what the canvas draws around the picture
    bool transposed = false;
    Reduction reduce = Reduction::Mean;
};

#endif
