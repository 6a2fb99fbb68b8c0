#ifndef HEATMAP_IMAGE_CANVAS_H
#define HEATMAP_IMAGE_CANVAS_H

#include <memory>
#include <optional>
#include <vector>

#include "colormap/ColorTables.h"
#include "core/Color.h"
#include "image/TextBitmap.h"

// The picture on a white canvas with what explains it: a colour bar with tick marks, and text.
// The canvas holds no pixels of the picture and no rows of its own: it paints any row on
// demand, everywhere but in the picture's box, which the caller fills from the painters. So a
// canvas around a picture of any size takes only its text bitmaps' memory, and its rows can be
// painted on many threads at once.

// A rectangle on the canvas, in pixels from its top left corner.
struct CanvasBox {
    int left = 0, top = 0, width = 0, height = 0;
    bool holdsRow(int row) const { return row >= top && row < top + height; }
};

// The colour scale as a bar: the table's last entry on the top row, its first on the bottom
// row, each row one entry exactly. A triangle of the end entry's colour, triangleHeight rows
// tall, stands on an end beyond which some values lie. A black frame outside the bar and its
// triangles shows their edge where an entry is white (hot's last); tick marks, black, stand to
// the right of the bar, from its edge.
struct CanvasBar {
    CanvasBox box;   // the bar alone, without its triangles or its frame
    ColorTable table;
    bool lowTriangle = false, highTriangle = false;
    int triangleHeight = 0;
    int frameThickness = 0;
    std::vector<int> tickRows;   // canvas rows, each the middle of a mark tickThickness rows high
    int tickLength = 0;
    int tickThickness = 1;
};

// Text placed on the canvas: its bitmap's top left pixel at (left, top).
struct CanvasText {
    TextBitmap bitmap;
    int left = 0, top = 0;
};

class PictureMarks;

// The order of a pixel's three bytes: red first for PNG, blue first for BMP.
enum class ByteOrder { Rgb, Bgr };

class Canvas {
public:
    // Everything must lie inside width x height; nothing may overlap the picture's box, and
    // text stands only on white canvas (the layout sees to both).
    Canvas(int width, int height, CanvasBox picture, std::optional<CanvasBar> bar, std::vector<CanvasText> texts);

    // The picture alone, as a canvas of its own size with nothing around it: the writers have
    // one path for both, and keep for this one the files a picture has always had.
    static Canvas pictureAlone(int width, int height) { return Canvas(width, height, {0, 0, width, height}, {}, {}); }
    bool isPictureAlone() const {
        return !colorBar && placedTexts.empty() && !pictureMarks && pictureBox.left == 0 && pictureBox.top == 0 &&
               pictureBox.width == width && pictureBox.height == height;
    }

    // What is drawn over the picture's pixels once they are painted (image/PictureMarks): values
    // in cells, grid lines. Nothing for most canvases.
    void setMarks(std::shared_ptr<const PictureMarks> marks) { pictureMarks = std::move(marks); }
    const PictureMarks* marks() const { return pictureMarks.get(); }

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    const CanvasBox& picture() const { return pictureBox; }
    const std::optional<CanvasBar>& bar() const { return colorBar; }
    const std::vector<CanvasText>& texts() const { return placedTexts; }

    // The entry of a bar barHeight rows tall (at least 2) on its row barRow, 0 at the top: the
    // entries step evenly from 255 on the top row to 0 on the bottom row, so a bar of 256 rows
    // or more shows each of the 256 (a shorter one skips some), and the row of a value's tick
    // shows the value's entry.
    static int barEntry(int barRow, int barHeight);

    // Row row (counted from the top) of the canvas as 3 bytes a pixel in order, into pixels
    // (3 * getWidth() bytes), but for the pixels of the picture's box, which it leaves as they are.
    void paintRow(int row, ByteOrder order, unsigned char* pixels) const;

    // Columns [firstColumn, firstColumn + count) of the same row, into pixels (3 * count bytes,
    // column firstColumn first), for a row too long to be painted whole at each call: the
    // encoder of a wide PNG file asks for it in stretches.
    void paintRow(int row, ByteOrder order, int firstColumn, int count, unsigned char* pixels) const;

    // Every colour paintRow can paint, each once: white, the bar's entries, black and the
    // greys of the text, in that order.
    std::vector<ColorBytes> decorationColors() const;

private:
    // The columns [from, to) of the bar or its triangles on a canvas row; from == to for none.
    struct BarSpan {
        int from, to;
    };
    struct RowPart;   // the columns a call paints
    BarSpan barSpan(int row) const;
    void paintBarRow(int row, const RowPart& part) const;

    int width, height;
    CanvasBox pictureBox;
    std::optional<CanvasBar> colorBar;
    std::vector<CanvasText> placedTexts;
    std::shared_ptr<const PictureMarks> pictureMarks;
};

#endif
