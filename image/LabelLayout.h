#ifndef HEATMAP_IMAGE_LABELLAYOUT_H
#define HEATMAP_IMAGE_LABELLAYOUT_H

// Only in builds with text (kHasText): the labels are drawn with FreeType.
#include <optional>
#include <string>
#include <vector>

#include "image/Canvas.h"
#include "image/IndexTicks.h"
#include "image/LabelChoice.h"
#include "image/TextDrawing.h"

// One axis of the picture: a name for each of its rows (or columns) of cells, in the
// picture's order (the top row first, the left column first), each cellPixels pixels along
// the axis.
struct AxisRequest {
    std::vector<std::string> names;
    int cellPixels = 1;
    LabelChoice choice;
    int longest = 0;   // the pixels a label may take along its line, where less than 20 ems; 0 for none
    // Where the cells are bins of a matrix's rows that have no names but their indices: auto
    // then marks the rows at nice indices (indexTicks) rather than bins by their first rows;
    // all and every n-th still name the bins.
    std::optional<IndexAxis> indices = std::nullopt;
    // With --fit, whose box decides the cells' pixels rather than the labels: all and every
    // n-th are thinned to every multiple of n (of 1 for all) that stands a line apart.
    bool keptApart = false;
    // Whether the axis's first row is the picture's last (--origin=lower): every n-th is then
    // counted from the bottom, so that row 0 keeps its label and the others are its multiples.
    bool firstAtEnd = false;
};

// An axis's labels, placed relative to the picture's top left corner, and how far they reach
// from the picture: leftwards for rows, downwards for columns. before and after say how far
// the first and the last label reach beyond the picture's ends along the axis.
struct AxisTexts {
    std::vector<CanvasText> texts;
    int depth = 0;
    int before = 0, after = 0;
};

// The least pixels a cell needs along an axis for the labels of all of them to stand apart:
// one line of text at pixelSize and a gap.
int labelPitch(TextDrawing& drawing, int pixelSize);

// The labels right-aligned left of the picture, each centred on its row the way a digit is.
AxisTexts layOutRowLabels(const AxisRequest& request, TextDrawing& drawing, int pixelSize, int gap);

// The labels below the picture, each centred on its column: across, where every label shown
// fits its share of the axis, else turned to read upwards, ending at the picture's edge.
AxisTexts layOutColumnLabels(const AxisRequest& request, TextDrawing& drawing, int pixelSize, int gap);

#endif
