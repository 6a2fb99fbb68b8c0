#include "image/CanvasLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "colormap/Ticks.h"
#include "image/LabelLayout.h"
#include "image/FittedText.h"

namespace {

// The room a title always has, in ems of its own size, however narrow the picture and the bar:
// about the 60 to 80 characters of a long sentence.
constexpr int kTitleEms = 40;

// The bar the text sizes are capped by: the least bar of old, so that a shorter bar leaves the
// text as large as it was (a cap of a twentieth of the least bar, 100, would make it unreadable).
constexpr int kTextCapBar = ColorMap::kEntries;

// The widest tick label, in ems: %g's six digits, a sign, a point and an exponent, at about
// 2/3 em a character.
constexpr int kTickLabelEms = 8;
// The longest label, in ems (LabelLayout cuts names there), with its ellipsis.
constexpr int kLabelEms = 21;

// The text without the rows above and below its ink, and where it then stands.
CanvasText trimmedToInk(CanvasText text) {
    const auto [first, end] = inkRows(text.bitmap);
    TextBitmap& bitmap = text.bitmap;
    bitmap.coverage.erase(bitmap.coverage.begin() + std::ptrdiff_t(end) * bitmap.width, bitmap.coverage.end());
    bitmap.coverage.erase(bitmap.coverage.begin(), bitmap.coverage.begin() + std::ptrdiff_t(first) * bitmap.width);
    bitmap.height = end - first;
    bitmap.baseline -= first;
    text.top += first;
    return text;
}

// The decorations of the bar, placed with the bar's top at row 0 and its left at column 0.
struct BarParts {
    CanvasBar bar;
    std::vector<CanvasText> texts;
    int right = 0;   // the rightmost column any of them reaches, plus one
    int top = 0, bottom = 0;   // the rows they span, relative to the bar's top (top may be negative)
};

BarParts layOutBar(const BarRequest& request, int barHeight, const CanvasSizes& sizes, TextDrawing& drawing,
                   bool& labelCut) {
    BarParts parts;
    CanvasBar& bar = parts.bar;
    // The frame stands outside the bar: the bar starts right of it, and below it.
    const int frame = sizes.frameThickness;
    bar.box = {frame, 0, sizes.barWidth, barHeight};
    bar.frameThickness = frame;
    bar.table = request.table;
    bar.lowTriangle = request.lowCut;
    bar.highTriangle = request.highCut;
    bar.triangleHeight = sizes.triangleHeight;
    bar.tickLength = sizes.tickLength;
    bar.tickThickness = sizes.tickThickness;
    parts.top = (request.highCut ? -sizes.triangleHeight : 0) - frame;
    parts.bottom = barHeight + (request.lowCut ? sizes.triangleHeight : 0) + frame;

    // Every label is centred on its tick the way a digit is: by the ink of "0", relative to the
    // baseline all labels of one size share. Centring each by its own ink would move "-40" and
    // "1e-05" against their neighbours.
    const TextBitmap zero = drawing.draw("0", sizes.fontPixels);
    const auto [zeroFirst, zeroEnd] = inkRows(zero);
    // Labels of digits, signs, points and "e" have a digit's ink: a digit's height and the gap
    // apart, they still stand clear of each other where two lines apart leave a short bar
    // fewer than three.
    const TickRoom room{static_cast<double>(barHeight - 1), static_cast<double>(sizes.tickSpacing),
                        static_cast<double>(zeroEnd - zeroFirst + sizes.labelGap)};
    const std::vector<Tick> ticks = request.logarithmic ? logarithmicTicks(request.scaleLow, request.scaleHigh, room)
                                                        : linearTicks(request.scaleLow, request.scaleHigh, room);
    const double zeroMiddleBelowBaseline = (zeroFirst + zeroEnd) / 2.0 - zero.baseline;
    const int barRight = frame + sizes.barWidth;
    const int labelLeft = barRight + std::max(sizes.tickLength, frame) + sizes.labelGap;
    int labelsRight = barRight + std::max(sizes.tickLength, frame);
    for (const Tick& tick : ticks) {
        // The row of the tick's value: 0 at the high end, barHeight - 1 at the low end.
        const int row = barHeight - 1 - static_cast<int>(std::lround(tick.fraction * (barHeight - 1)));
        bar.tickRows.push_back(row);
        CanvasText label{drawing.draw(tick.label, sizes.fontPixels), labelLeft, 0};
        label.top = static_cast<int>(std::floor(row + 0.5 - label.bitmap.baseline - zeroMiddleBelowBaseline + 0.5));
        label = trimmedToInk(label);
        parts.top = std::min(parts.top, label.top);
        parts.bottom = std::max(parts.bottom, label.top + label.bitmap.height);
        labelsRight = std::max(labelsRight, label.left + label.bitmap.width);
        parts.texts.push_back(std::move(label));
    }
    parts.right = labelsRight;
    if (!request.label.empty()) {
        // No longer than the bar, along which it is centred.
        FittedText fitted = drawToFit(drawing, request.label, sizes.fontPixels, barHeight);
        labelCut = fitted.cut;
        CanvasText label{turnedToReadUpwards(fitted.bitmap), labelsRight + sizes.labelGap, 0};
        label.top = (barHeight - label.bitmap.height) / 2;
        parts.bottom = std::max(parts.bottom, label.top + label.bitmap.height);
        parts.right = label.left + label.bitmap.width;
        parts.texts.push_back(std::move(label));
    }
    return parts;
}

// Moves texts placed relative to (left, top) to their places on the canvas, into placed.
void placeTexts(std::vector<CanvasText>& texts, int left, int top, std::vector<CanvasText>& placed) {
    for (CanvasText& text : texts) {
        text.left += left;
        text.top += top;
        placed.push_back(std::move(text));
    }
}

void shift(CanvasBox& box, int left, int top) {
    box.left += left;
    box.top += top;
}

}  // namespace

namespace {

CanvasSizes sizesForFont(int font) {
    CanvasSizes sizes{};
    sizes.fontPixels = font;
    sizes.titlePixels = (5 * font + 2) / 4;
    sizes.margin = std::max(8, font / 2);
    sizes.barGap = std::max(8, 2 * font / 3);
    sizes.barWidth = (3 * font + 1) / 2;
    sizes.triangleHeight = sizes.barWidth;
    sizes.tickLength = std::max(4, font / 3);
    sizes.tickThickness = std::max(1, (font + 7) / 14);
    sizes.frameThickness = std::max(1, (font + 12) / 24);
    sizes.labelGap = std::max(3, font / 4);
    sizes.tickSpacing = 2 * font;
    return sizes;
}

// The room of canvasRoomAtMost with the sizes given.
CanvasRoom roomWith(const CanvasRoomRequest& request, const CanvasSizes& sizes);

}  // namespace

CanvasSizes canvasSizes(int cellRows, int cellColumns, int mostFontPixels) {
    const int longer = std::max({cellRows, cellColumns, 0});
    int font = std::max(12, static_cast<int>(std::lround(0.75 * std::sqrt(static_cast<double>(longer)))));
    // The tick chooser finds three ticks or more wherever the bar is ten times as long as the
    // least gap between two, two lines: the font follows the rows, at least kTextCapBar of them,
    // so that a picture of few rows keeps text of the least size.
    font = std::min(font, (std::max(kTextCapBar, cellRows) - 1) / 20);
    if (mostFontPixels > 0) font = std::min(font, mostFontPixels);
    return sizesForFont(font);
}

std::optional<Canvas> layOutCanvas(const CanvasRequest& request, TextDrawing& drawing, CutTexts* cut) {
    const CanvasSizes sizes = canvasSizes(request.cellRows, request.cellColumns, request.mostFontPixels);
    const int barHeight = std::max({request.leastBar, request.pictureHeight, 2});
    CutTexts cuts;
    std::optional<BarParts> bar;
    if (request.bar) bar = layOutBar(*request.bar, barHeight, sizes, drawing, cuts.label);
    AxisTexts rows, columns;
    if (request.rowLabels) rows = layOutRowLabels(*request.rowLabels, drawing, sizes.fontPixels, sizes.labelGap);
    if (request.columnLabels)
        columns = layOutColumnLabels(*request.columnLabels, drawing, sizes.fontPixels, sizes.labelGap);
    // The last row's label may reach below the picture where the first column's reaches left
    // of it: the column labels then stand below the row labels' reach, so that the two never
    // meet in the corner.
    const int columnsBelow = rows.after > 0 && columns.before > 0 ? rows.after : 0;
    // Labels beside the picture move it right and its bar with it; without them every place
    // is what it has always been. 64-bit: a picture 2^31 - 1 pixels wide leaves no room for a
    // margin in an int.
    const std::int64_t pictureLeft = sizes.margin + std::max(rows.depth, columns.before);
    std::int64_t right = pictureLeft + std::int64_t(request.pictureWidth);
    const std::int64_t barLeft = right + columns.after + sizes.barGap;
    if (bar) right = barLeft + bar->right;

    std::vector<CanvasText> texts;
    // What stands beyond the bar's ends (the frame, a triangle, the end ticks' labels) may reach
    // into the margin, so that the picture keeps its place, but stays this far from the edge.
    const int edge = std::max(2, sizes.margin / 4);
    std::int64_t contentTop = sizes.margin, aboveContent = 0;
    if (!request.title.empty()) {
        // No wider than the picture and the bar, or kTitleEms ems where those are narrower: a
        // small picture keeps a title of a few words whole (the canvas grows for it, as it
        // always has), while no title can make the canvas grow without bound. Centred over the
        // picture, or where it is wider, from the picture's left edge.
        const std::int64_t least = std::int64_t(kTitleEms) * sizes.titlePixels;
        std::int64_t most = INT_MAX;   // with --fit the box's width, less the margins
        if (request.mostWidth > 0) most = std::max(1, request.mostWidth - 2 * sizes.margin);
        const int room = static_cast<int>(std::min<std::int64_t>(std::max(right - sizes.margin, least), most));
        FittedText fitted = drawToFit(drawing, request.title, sizes.titlePixels, room);
        cuts.title = fitted.cut;
        CanvasText title{std::move(fitted.bitmap), 0, sizes.margin};
        const std::int64_t centred = pictureLeft + (std::int64_t(request.pictureWidth) - title.bitmap.width) / 2;
        const std::int64_t rightmost = request.mostWidth > 0 ? request.mostWidth - sizes.margin - title.bitmap.width : INT_MAX;
        title.left = static_cast<int>(std::clamp<std::int64_t>(std::min(centred, rightmost), sizes.margin, INT_MAX));
        aboveContent = sizes.margin + title.bitmap.height;   // the title may stand above the bar too
        contentTop = aboveContent + sizes.fontPixels / 2;
        texts.push_back(std::move(title));
    }
    if (bar) contentTop = std::max(contentTop, aboveContent + edge - std::int64_t(bar->top));
    contentTop = std::max(contentTop, std::max<std::int64_t>(aboveContent, sizes.margin) + rows.before);
    std::int64_t bottom = contentTop + request.pictureHeight + std::max(columnsBelow + columns.depth, rows.after) + sizes.margin;
    if (bar) bottom = std::max({bottom, contentTop + barHeight + sizes.margin, contentTop + bar->bottom + edge});
    right = std::max(right, pictureLeft + std::int64_t(request.pictureWidth) + columns.after);
    for (const CanvasText& text : texts) right = std::max(right, std::int64_t(text.left) + text.bitmap.width);
    const std::int64_t width = right + sizes.margin, height = bottom;
    if (cut) *cut = cuts;
    if (width > INT_MAX || height > INT_MAX) return std::nullopt;

    const CanvasBox picture{static_cast<int>(pictureLeft), static_cast<int>(contentTop), request.pictureWidth,
                            request.pictureHeight};
    placeTexts(rows.texts, picture.left, picture.top, texts);
    placeTexts(columns.texts, picture.left, picture.top + picture.height + columnsBelow, texts);
    std::optional<CanvasBar> placedBar;
    if (bar) {
        const int left = static_cast<int>(barLeft), top = static_cast<int>(contentTop);
        placedBar = bar->bar;
        shift(placedBar->box, left, top);
        for (int& row : placedBar->tickRows) row += top;
        for (CanvasText& text : bar->texts) {
            text.left += left;
            text.top += top;
            texts.push_back(std::move(text));
        }
    }
    return Canvas(static_cast<int>(width), static_cast<int>(height), picture, std::move(placedBar), std::move(texts));
}

CanvasRoom canvasRoomAtMost(const CanvasRoomRequest& request) {
    return roomWith(request, canvasSizes(request.cellRows, request.cellColumns, request.mostFontPixels));
}

std::optional<CanvasRoomRequest> heldByBox(const CanvasRoomRequest& wanted) {
    const auto leavesThePicture = [&wanted](const CanvasRoomRequest& held, int font) {
        const CanvasRoom room = roomWith(held, sizesForFont(font));
        return wanted.boxWidth - room.across >= std::max(1, wanted.boxWidth / kPictureShareOfBox) &&
               wanted.boxHeight - room.down >= std::max(1, wanted.boxHeight / kPictureShareOfBox);
    };
    CanvasRoomRequest held = wanted;
    if (!leavesThePicture(held, kLeastFontPixels)) {
        held.bar = held.barLabel = held.title = held.rowLabels = held.columnLabels = false;
        if (!leavesThePicture(held, kLeastFontPixels)) return std::nullopt;
        for (bool CanvasRoomRequest::*part : {&CanvasRoomRequest::bar, &CanvasRoomRequest::barLabel,
                                              &CanvasRoomRequest::title, &CanvasRoomRequest::rowLabels,
                                              &CanvasRoomRequest::columnLabels}) {
            if (!(wanted.*part) || (part == &CanvasRoomRequest::barLabel && !held.bar)) continue;
            held.*part = true;
            if (!leavesThePicture(held, kLeastFontPixels)) held.*part = false;
        }
    }
    // The room grows with the text: the largest that leaves the picture its share lies between
    // the least, which does, and one past any the counts give (3/4 of the square root of
    // 2^31, 34756).
    int low = kLeastFontPixels, high = 1 << 16;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (leavesThePicture(held, middle)) low = middle;
        else high = middle - 1;
    }
    held.mostFontPixels = low;
    return held;
}

namespace {

CanvasRoom roomWith(const CanvasRoomRequest& request, const CanvasSizes& sizes) {
    const int font = sizes.fontPixels, line = (3 * font + 1) / 2, edge = std::max(2, sizes.margin / 4);
    const int rowLabels = std::min(kLabelEms * font, labelLongest(request.boxWidth)) + sizes.labelGap;
    const int columnLabels = std::min(kLabelEms * font, labelLongest(request.boxHeight)) + sizes.labelGap;
    // Beside the picture: the margins, the row labels (or the first column label's overhang,
    // half of one across or a line turned), and the bar with its ticks, their labels and its
    // own label, or the last column label's overhang.
    const int overhang = request.columnLabels ? std::max(columnLabels / 2, font) : 0;
    int across = 2 * sizes.margin + std::max(request.rowLabels ? rowLabels : 0, overhang);
    int right = overhang;
    if (request.bar) {
        right += sizes.barGap + 2 * sizes.frameThickness + sizes.barWidth + std::max(sizes.tickLength, sizes.frameThickness) +
                 sizes.labelGap + kTickLabelEms * font;
        if (request.barLabel) right += sizes.labelGap + line;
    }
    across += right;
    // Above: the margin or the title's line and its gap, and what stands beyond the bar's top
    // (a triangle and the frame, or the top tick's label) or the first row label's overhang.
    int down = request.title ? sizes.margin + (3 * sizes.titlePixels + 1) / 2 + font / 2 : sizes.margin;
    const int beyondBar = request.bar ? edge + sizes.triangleHeight + sizes.frameThickness + font : 0;
    down += std::max(beyondBar, request.rowLabels ? font : 0);
    // Below: the column labels (turned to read upwards, at their longest, below the last row
    // label's overhang), or the bar's end, and the margin.
    const int belowRows = request.rowLabels ? font : 0;
    down += std::max({sizes.margin + (request.columnLabels ? belowRows + columnLabels : 0), sizes.margin + font, beyondBar});
    return {across, down};
}

}  // namespace
