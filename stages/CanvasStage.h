#ifndef HEATMAP_STAGES_CANVASSTAGE_H
#define HEATMAP_STAGES_CANVASSTAGE_H

// In every build; without text (kHasText false) the command line refuses the canvas's options,
// so that no font is opened and no canvas laid out.

#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Files.h"
#include "colormap/ColorMap.h"
#include "core/AxisLabels.h"
#include "core/Matrix.h"
#include "core/Workers.h"
#include "image/Canvas.h"
#include "image/CanvasLayout.h"
#include "image/IndexTicks.h"
#include "image/Orientation.h"
#include "image/PngPieces.h"
#include "image/TextDrawing.h"

// The stage after the scale when the options ask for a colour bar or a title: the canvas of
// the picture with them, which writePicture (app/PictureStage) writes.

// Whether the options ask for a canvas: --colorbar, or a title.
bool wantsCanvas(const Options& options);

// Whether a font is to be opened: for a canvas, or to check the one --font names even where no
// text is drawn.
bool wantsFont(const Options& options);

// Closes a font. A build without text has none to close, and no FreeType to close it with: the
// deleter is defined where that is known, so that the stages need no #if around a font.
struct FontCloser {
    void operator()(TextDrawing* font) const;
};
using Font = std::unique_ptr<TextDrawing, FontCloser>;

// The font of --font, or fontconfig's sans-serif. When it cannot be found or loaded, prints the
// one line that names it and returns nothing.
Font openFont(const CanvasOptions& options);

// The canvas of the picture of values, on the scale colors holds (after chooseScale), with
// triangles on the ends beyond which values lie. A title or bar label too long for the canvas
// is cut to fit, with a warning on standard error. When the canvas does not fit the format,
// prints the line that says so, naming fileName, and returns nothing.
// The names of the picture's rows and columns of cells, in its order: the top row's first,
// the left column's first.
struct PictureNames {
    std::vector<std::string> rows, columns;
    // Rows (columns) named by their indices alone: the matrix's rows the picture's rows
    // (columns) hold, for ticks at nice indices.
    std::optional<IndexAxis> rowIndices, columnIndices;
};

// The names of the picture of a matrix of matrixRows x matrixColumns cells whose cells are
// bins of side x side (1: the cells themselves), binRows x binColumns of them: labels' rows
// (columns) hold a name for each bin, its first row's (AxisLabels), where the input had names;
// else a bin is named by its first row's index, counted from labels.firstIndex, and the axis
// is one of indices. The names are then transposed and turned over as orientation lays them out.
PictureNames pictureNames(std::uint64_t binRows, std::uint64_t binColumns, std::uint64_t side, std::uint64_t matrixRows,
                          std::uint64_t matrixColumns, const AxisLabels& labels, const Orientation& orientation);

// Whether anything is drawn around the picture: the bar, a title, labels (values and the grid
// are drawn over it).
bool drawsAround(const Options& options);

// The pixels a cell gets where something is drawn around a picture of rows x columns cells
// and --scale was not given: the largest whole factor that keeps the longer side within
// kAroundPicturePixels (so that an 8 x 8 matrix is no speck beside its bar), at least 1;
// options.pixelsPerCell otherwise.
constexpr int kAroundPicturePixels = 400;
int pixelsPerCellAround(const Options& options, int rows, int columns);

// With --fit and a canvas: what of it the box holds (heldByBox, the counts left 0), for
// pictureFitBox; nothing otherwise, or where the box holds nothing around the picture and no
// values or grid are drawn over it: the picture then has the whole box.
std::optional<CanvasRoomRequest> canvasAround(const Options& options);

// options without what its --fit box has no room for (heldByBox, through canvasAround): the
// bar, its label, the title, labels, and where the margins alone leave the picture too little,
// values and the grid, with one warning that names them; options where nothing is left out.
Options heldInBox(const Options& options);

// The box a picture of rows x columns cells (or bins) must fit for its canvas to fit box: box
// less the room the canvas takes at most (canvasRoomAtMost), which follows the counts; 0 on a
// side the canvas alone fills. Worked out from the options and the counts alone, before any
// cell is read, for the readers' one choice of the grid (stages/PictureShape).
FitBox pictureFitBox(FitBox box, const CanvasRoomRequest& around, std::uint64_t rows, std::uint64_t columns);

// The pixels a cell must have for the text it is to carry: labels on every one of its rows or
// columns (--labels=all), its value (--annotate, as wide as the widest of values'); options'
// own where those ask for no more.
int pixelsPerCellForText(const Options& options, const Matrix<float>& values, TextDrawing& font);

std::optional<Canvas> layOutPicture(const Matrix<float>& values, const ColorMap& colors, const Options& options,
                                    TextDrawing& font, const char* fileName, const PictureNames& names = {});

// With --fit and a canvas around a picture of cells (not bins), values as drawn: the
// most pixels a cell, from options.pixelsPerCell (the grid's, from the canvas's room at most)
// up, whose whole canvas, laid out, fits the box. The bound before reading leaves the text's
// room as its longest; the text drawn is often shorter, and the picture gets what it leaves.
int pixelsPerCellFilling(const Matrix<float>& values, const ColorMap& colors, const Options& options,
                         TextDrawing& font, const PictureNames& names = {});

// writePicture with canvas: kept for callers that have a canvas in hand.
bool writeCanvas(const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors, const Options& options,
                 bool anyMissing, OutputFile& output, const Workers& workers, const PngPieces& pngPieces = {});

#endif
