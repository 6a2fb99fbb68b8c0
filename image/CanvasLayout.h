#ifndef HEATMAP_IMAGE_CANVASLAYOUT_H
#define HEATMAP_IMAGE_CANVASLAYOUT_H

// Only in builds with text (kHasText): the layout draws its text with FreeType.
#include <algorithm>
#include <optional>
#include <string>

#include "colormap/ColorTables.h"
#include "image/LabelLayout.h"
#include "image/Canvas.h"
#include "image/TextDrawing.h"

// Where everything goes on the canvas, and how large it is.

// The sizes of what the canvas adds to the picture, in pixels. They follow the number of
// cells, not of pixels: --scale enlarges the cells, not the text or the bar's width.
struct CanvasSizes {
    // The tick labels' and the bar label's pixels to the em: 3/4 of the square root of the longer
    // side, at least 12, and at most a twentieth of the rows (of 256 where there are fewer).
    int fontPixels;
    int titlePixels;     // 5/4 of fontPixels
    int margin;          // white around everything
    int barGap;          // between the picture and the bar
    int barWidth;
    int triangleHeight;  // of the triangle on an end beyond which values lie
    int tickLength, tickThickness;
    int frameThickness;  // of the black frame round the bar and its triangles
    int labelGap;        // between a tick mark and its label, and between the labels and the bar's label
    int tickSpacing;     // the least distance between two ticks: two lines of labels
};
// mostFontPixels, where not 0, caps the text (heldByBox): the other sizes follow it.
CanvasSizes canvasSizes(int cellRows, int cellColumns, int mostFontPixels = 0);

// The colour bar: its table, the scale it shows, and whether values lie beyond its ends.
struct BarRequest {
    ColorTable table;
    bool logarithmic = false;
    float scaleLow = 0, scaleHigh = 0;   // a ColorMap's getScaleLow and getScaleHigh: logarithms with --log
    bool lowCut = false, highCut = false;
    std::string label;                   // along the bar, reading upwards; empty for none
};

// The rows a bar has at least beside a shorter picture, where a --fit box leaves them.
constexpr int kLeastBarRows = 100;

struct CanvasRequest {
    int pictureWidth = 0, pictureHeight = 0;   // pixels: the cells times --scale
    int leastBar = kLeastBarRows;              // the bar's least height, where the picture is shorter
    int mostWidth = 0;                         // with --fit: the canvas's width, which the title keeps to; 0 for none
    int cellRows = 0, cellColumns = 0;
    int mostFontPixels = 0;                    // with --fit: heldByBox's cap on the text; 0 for none
    std::string title;                         // centred above the picture; empty for none
    std::optional<BarRequest> bar;
    std::optional<AxisRequest> rowLabels;      // left of the picture
    std::optional<AxisRequest> columnLabels;   // below it
};

// What a canvas may add to a picture of cellRows x cellColumns cells (or bins), at most,
// before anything is drawn: from the options, the counts and the font sizes they give
// (canvasSizes) alone, so that --fit's box can be shared between the picture and the rest when
// the readers choose the picture's grid (stages/PictureShape), before the cells are read. Text
// is bounded by its cut lengths (labels labelLongest, the title one line, tick labels
// kTickLabelEms ems), so a font whose digits are wider than 2/3 em may overrun the bound.
struct CanvasRoomRequest {
    int cellRows = 0, cellColumns = 0;
    int boxWidth = 0, boxHeight = 0;

    bool bar = false, barLabel = false, title = false, rowLabels = false, columnLabels = false;
    int mostFontPixels = 0;   // canvasSizes' cap on the text; 0 for none
};
struct CanvasRoom {
    int across = 0, down = 0;   // pixels beside the picture, and above and below it
};
CanvasRoom canvasRoomAtMost(const CanvasRoomRequest& request);

// The text a canvas in a box shrinks to before it leaves anything out: smaller digits are
// hardly read.
constexpr int kLeastFontPixels = 8;
// The share of each side of the box the picture keeps at least: a canvas of text around a
// picture of a few pixels says nothing of the matrix.
constexpr int kPictureShareOfBox = 4;

// What of wanted a canvas can hold in its box (wanted's boxWidth x boxHeight) while its room at
// most (canvasRoomAtMost) leaves the picture a quarter of each side: the text as large as the
// counts give it, up to mostFontPixels (the largest that leaves that much, kLeastFontPixels
// at least); where even kLeastFontPixels leaves less, the parts that do fit at that size,
// taken in this order while they leave it: the bar, its label, the title, the row labels, the
// column labels. Nothing where the margins alone leave less: the picture is then alone in the
// box. Worked out from the options and the box alone, never the counts (the room grows with
// the text, and the parts kept do not depend on it), so that the readers' choice of the grid
// and the canvas's layout hold the same parts; asked again about what it returned, it returns
// the same, as the layout asks once the parts left out are gone from the options.
std::optional<CanvasRoomRequest> heldByBox(const CanvasRoomRequest& wanted);

// The pixels a label may take along its line on a canvas that must fit a box of side box
// pixels across the labels' axis (the box's width for row labels, its height for column
// labels): a quarter of it, so that a long name leaves the picture most of the box.
inline int labelLongest(int box) { return std::max(1, box / 4); }

// Which texts were too long for their room, and end in "…" (FittedText): the title is no wider
// than the picture and the bar with what stands beside it, the bar's label no longer than the
// bar, so that text never makes the canvas larger.
struct CutTexts {
    bool title = false;
    bool label = false;
};

// The canvas of the request: the picture at the top left inside the margin (below the title),
// the bar right of it as tall as the picture and at least request.leastBar rows, ticks and their labels right
// of the bar, then the bar's label. Nothing when a side would pass 2^31 - 1 pixels. cut, where
// given, says which texts were cut to fit.
std::optional<Canvas> layOutCanvas(const CanvasRequest& request, TextDrawing& drawing, CutTexts* cut = nullptr);

#endif
