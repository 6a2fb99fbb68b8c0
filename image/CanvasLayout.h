#ifndef HEATMAP_IMAGE_CANVASLAYOUT_H
#define HEATMAP_IMAGE_CANVASLAYOUT_H

// Only in builds with text (kHasText): the layout draws its text with FreeType.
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
CanvasSizes canvasSizes(int cellRows, int cellColumns);

// The colour bar: its table, the scale it shows, and whether values lie beyond its ends.
struct BarRequest {
    ColorTable table;
    bool logarithmic = false;
    float scaleLow = 0, scaleHigh = 0;   // a ColorMap's getScaleLow and getScaleHigh: logarithms with --log
    bool lowCut = false, highCut = false;
    std::string label;                   // along the bar, reading upwards; empty for none
};

struct CanvasRequest {
    int pictureWidth = 0, pictureHeight = 0;   // pixels: the cells times --scale
    int cellRows = 0, cellColumns = 0;
    std::string title;                         // centred above the picture; empty for none
    std::optional<BarRequest> bar;
    std::optional<AxisRequest> rowLabels;      // left of the picture
    std::optional<AxisRequest> columnLabels;   // below it
};

// Which texts were too long for their room, and end in "…" (FittedText): the title is no wider
// than the picture and the bar with what stands beside it, the bar's label no longer than the
// bar, so that text never makes the canvas larger.
struct CutTexts {
    bool title = false;
    bool label = false;
};

// The canvas of the request: the picture at the top left inside the margin (below the title),
// the bar right of it as tall as the picture and at least 100 rows, ticks and their labels right
// of the bar, then the bar's label. Nothing when a side would pass 2^31 - 1 pixels. cut, where
// given, says which texts were cut to fit.
std::optional<Canvas> layOutCanvas(const CanvasRequest& request, TextDrawing& drawing, CutTexts* cut = nullptr);

#endif
