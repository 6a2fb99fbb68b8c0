#include "image/Canvas.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr ColorBytes kWhite = {255, 255, 255};
constexpr ColorBytes kBlack = {0, 0, 0};

void put(unsigned char* pixel, ColorBytes color, ByteOrder order) {
    pixel[0] = order == ByteOrder::Rgb ? color.red : color.blue;
    pixel[1] = color.green;
    pixel[2] = order == ByteOrder::Rgb ? color.blue : color.red;
}

}  // namespace

// The columns [first, end) of a row that a call paints, column first at pixels[0]. Every
// stroke is cut to them here, so that the painting reads as if it painted the whole row.
struct Canvas::RowPart {
    int first, end;
    ByteOrder order;
    unsigned char* pixels;

    unsigned char* at(int column) const { return pixels + 3 * static_cast<std::size_t>(column - first); }
    void fill(int from, int to, ColorBytes color) const {
        to = std::min(to, end);
        for (int column = std::max(from, first); column < to; ++column) put(at(column), color, order);
    }
    void fillWhite(int from, int to) const {   // the same three bytes in either order
        from = std::max(from, first);
        to = std::min(to, end);
        if (from < to) std::memset(at(from), 255, 3 * static_cast<std::size_t>(to - from));
    }
};

namespace {

// Text is black at full coverage and white where there is none: a grey in between.
ColorBytes textGrey(unsigned char coverage) {
    const auto level = static_cast<unsigned char>(255 - coverage);
    return {level, level, level};
}

}  // namespace

Canvas::Canvas(int width, int height, CanvasBox picture, std::optional<CanvasBar> bar, std::vector<CanvasText> texts)
    : width(width), height(height), pictureBox(picture), colorBar(std::move(bar)), placedTexts(std::move(texts)) {
    assert(picture.left >= 0 && picture.top >= 0 && picture.left + picture.width <= width &&
           picture.top + picture.height <= height);
    assert(std::all_of(placedTexts.begin(), placedTexts.end(), [&](const CanvasText& text) {
        return text.left >= 0 && text.top >= 0 && text.left + text.bitmap.width <= width &&
               text.top + text.bitmap.height <= height;
    }));
    assert(!colorBar || [&] {
        const CanvasBar& bar = *colorBar;
        const int frame = bar.frameThickness;
        // Two rows at least: barEntry divides by the height less one. A bar may be shorter than
        // the map's entries (as tall as a short picture), leaving some out.
        return bar.box.height >= 2 && bar.box.left - frame >= 0 &&
               bar.box.left + bar.box.width + std::max(bar.tickLength, frame) <= width &&
               bar.box.top - (bar.highTriangle ? bar.triangleHeight : 0) - frame >= 0 &&
               bar.box.top + bar.box.height + (bar.lowTriangle ? bar.triangleHeight : 0) + frame <= height;
    }());
}

int Canvas::barEntry(int barRow, int barHeight) {
    // 64-bit: 255 times a row beyond 8421504 overflows an int.
    const std::int64_t fromBottom = barHeight - 1 - barRow;
    return static_cast<int>(fromBottom * (ColorMap::kEntries - 1) / (barHeight - 1));
}

void Canvas::paintRow(int row, ByteOrder order, unsigned char* pixels) const {
    paintRow(row, order, 0, width, pixels);
}

void Canvas::paintRow(int row, ByteOrder order, int firstColumn, int count, unsigned char* pixels) const {
    assert(firstColumn >= 0 && count >= 0 && count <= width - firstColumn);
    const RowPart part{firstColumn, firstColumn + count, order, pixels};
    if (pictureBox.holdsRow(row) && pictureBox.width > 0) {
        part.fillWhite(0, pictureBox.left);
        part.fillWhite(pictureBox.left + pictureBox.width, width);
    } else {
        part.fillWhite(0, width);
    }
    if (colorBar) paintBarRow(row, part);
    for (const CanvasText& text : placedTexts) {
        if (row < text.top || row >= text.top + text.bitmap.height) continue;
        const int textRow = row - text.top;
        const int from = std::max(0, part.first - text.left), to = std::min(text.bitmap.width, part.end - text.left);
        for (int column = from; column < to; ++column) {
            const unsigned char coverage = text.bitmap.at(textRow, column);
            if (coverage != 0) put(part.at(text.left + column), textGrey(coverage), order);
        }
    }
}

Canvas::BarSpan Canvas::barSpan(int row) const {
    const CanvasBar& bar = *colorBar;
    const CanvasBox& box = bar.box;
    const int right = box.left + box.width;
    if (box.holdsRow(row)) return {box.left, right};
    // A triangle's rows count from its tip, row 0.
    int tipRow = -1;
    if (bar.highTriangle && row >= box.top - bar.triangleHeight && row < box.top)
        tipRow = row - (box.top - bar.triangleHeight);
    else if (bar.lowTriangle && row >= box.top + box.height && row < box.top + box.height + bar.triangleHeight)
        tipRow = box.top + box.height + bar.triangleHeight - 1 - row;
    if (tipRow < 0) return {0, 0};
    // Row t holds the columns whose centres lie within (t + 0.5) / triangleHeight of half the
    // bar's width from its middle. In half pixels, to stay in integers: column c's centre lies
    // |2c + 1 - width| of them from the middle, and row t reaches (2t + 1) * width / triangleHeight.
    const std::int64_t reach = (2 * std::int64_t(tipRow) + 1) * box.width;
    int first = 0;
    while (first < box.width / 2 && (std::int64_t(box.width) - 2 * std::int64_t(first) - 1) * bar.triangleHeight > reach) ++first;
    return {box.left + first, right - first};
}

void Canvas::paintBarRow(int row, const RowPart& part) const {
    const CanvasBar& bar = *colorBar;
    const CanvasBox& box = bar.box;
    const BarSpan span = barSpan(row);
    if (span.to > span.from) {
        const int entry = box.holdsRow(row) ? barEntry(row - box.top, box.height)
                          : row < box.top    ? ColorMap::kEntries - 1
                                             : 0;
        part.fill(span.from, span.to, bar.table.entries[static_cast<std::size_t>(entry)]);
    }
    // The frame: every pixel within frameThickness of the shape (the bar and its triangles),
    // outside it. The spans of neighbouring rows are nested about one middle, so the widest of
    // them, widened, is all the frame reaches on this row.
    const int frame = bar.frameThickness;
    if (frame > 0) {
        int from = INT_MAX, to = INT_MIN;
        for (int near = row - frame; near <= row + frame; ++near) {
            const BarSpan nearSpan = barSpan(near);
            if (nearSpan.to <= nearSpan.from) continue;
            from = std::min(from, nearSpan.from);
            to = std::max(to, nearSpan.to);
        }
        if (from < to) {
            const bool shapeRow = span.to > span.from;
            part.fill(from - frame, shapeRow ? span.from : to + frame, kBlack);
            if (shapeRow) part.fill(span.to, to + frame, kBlack);
        }
    }
    const int right = box.left + box.width;
    for (const int tickRow : bar.tickRows) {
        const int first = tickRow - (bar.tickThickness - 1) / 2;
        if (row >= first && row < first + bar.tickThickness) part.fill(right, right + bar.tickLength, kBlack);
    }
}

std::vector<ColorBytes> Canvas::decorationColors() const {
    std::vector<ColorBytes> colors{kWhite};
    const auto add = [&colors](ColorBytes color) {
        for (const ColorBytes& known : colors)
            if (known.red == color.red && known.green == color.green && known.blue == color.blue) return;
        colors.push_back(color);
    };
    if (colorBar) {
        for (const ColorBytes& entry : colorBar->table.entries) add(entry);
        if ((!colorBar->tickRows.empty() && colorBar->tickLength > 0) || colorBar->frameThickness > 0) add(kBlack);
    }
    bool coverageUsed[256] = {};
    for (const CanvasText& text : placedTexts)
        for (const unsigned char coverage : text.bitmap.coverage) coverageUsed[coverage] = true;
    for (int coverage = 1; coverage < 256; ++coverage)
        if (coverageUsed[coverage]) add(textGrey(static_cast<unsigned char>(coverage)));
    return colors;
}
