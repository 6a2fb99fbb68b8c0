#include "image/LabelLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "image/FittedText.h"

namespace {

// A label longer than this many ems is cut with "…": a name is there to find a row by, and
// a paragraph beside every row would push the picture off the canvas.
constexpr int kLongestLabelEms = 20;

// The least of 1, 2 and 5 times a power of ten that is at least step: labels at 0, 20, 40 read
// as a scale does, where every 18th would not.
std::size_t niceStep(std::size_t step) {
    for (std::size_t power = 1;; power *= 10)
        for (const std::size_t mantissa : {1, 2, 5})
            if (mantissa * power >= step) return mantissa * power;
}

// Every step-th label from the axis's first: the first always, as thinning leaves it. In the
// picture's order, the top (left) first.
std::vector<std::size_t> shownLabels(const AxisRequest& request, int pitch) {
    std::size_t step = 1;
    switch (request.choice.mode) {
    case LabelChoice::Mode::None: return {};
    case LabelChoice::Mode::All: break;
    case LabelChoice::Mode::Every: step = static_cast<std::size_t>(std::max(1, request.choice.every)); break;
    case LabelChoice::Mode::Auto:
        step = niceStep(static_cast<std::size_t>((pitch + request.cellPixels - 1) / std::max(1, request.cellPixels)));
        break;
    }
    const std::size_t count = request.names.size();
    std::vector<std::size_t> shown;
    shown.reserve(count / step + 1);
    for (std::size_t k = 0; k < count; k += step) shown.push_back(request.firstAtEnd ? count - 1 - k : k);
    if (request.firstAtEnd) std::reverse(shown.begin(), shown.end());
    return shown;
}

TextBitmap drawnLabel(TextDrawing& drawing, const std::string& name, int pixelSize, int longest) {
    const int ems = kLongestLabelEms * pixelSize;
    return drawToFit(drawing, name, pixelSize, longest > 0 ? std::min(longest, ems) : ems).bitmap;
}

// Where a label's bitmap stands so that the middle of the ink of "0" is on row middle: all
// labels of one size share their baseline's place that way, as the bar's tick labels do.
int topForMiddle(TextDrawing& drawing, int pixelSize, const TextBitmap& label, double middle) {
    const TextBitmap zero = drawing.draw("0", pixelSize);
    const auto [first, end] = inkRows(zero);
    const double zeroMiddleBelowBaseline = (first + end) / 2.0 - zero.baseline;
    return static_cast<int>(std::lround(middle - zeroMiddleBelowBaseline - label.baseline));
}

}  // namespace

int labelPitch(TextDrawing& drawing, int pixelSize) {
    return drawing.draw("0", pixelSize).height + std::max(2, pixelSize / 4);
}

AxisTexts layOutRowLabels(const AxisRequest& request, TextDrawing& drawing, int pixelSize, int gap) {
    AxisTexts axis;
    const std::vector<std::size_t> shown = shownLabels(request, labelPitch(drawing, pixelSize));
    if (shown.empty()) return axis;
    const int end = static_cast<int>(request.names.size()) * request.cellPixels;
    for (const std::size_t k : shown) {
        CanvasText text{drawnLabel(drawing, request.names[k], pixelSize, request.longest), 0, 0};
        const double middle = (static_cast<double>(k) + 0.5) * request.cellPixels;
        text.left = -gap - text.bitmap.width;
        text.top = topForMiddle(drawing, pixelSize, text.bitmap, middle);
        axis.depth = std::max(axis.depth, gap + text.bitmap.width);
        axis.before = std::max(axis.before, -text.top);
        axis.after = std::max(axis.after, text.top + text.bitmap.height - end);
        axis.texts.push_back(std::move(text));
    }
    return axis;
}

AxisTexts layOutColumnLabels(const AxisRequest& request, TextDrawing& drawing, int pixelSize, int gap) {
    AxisTexts axis;
    const std::vector<std::size_t> shown = shownLabels(request, labelPitch(drawing, pixelSize));
    if (shown.empty()) return axis;
    std::vector<TextBitmap> drawn;
    drawn.reserve(shown.size());
    for (const std::size_t k : shown) drawn.push_back(drawnLabel(drawing, request.names[k], pixelSize, request.longest));
    // Across where each label, centred on its column, keeps a gap from the next one shown.
    bool across = true;
    for (std::size_t n = 0; n + 1 < shown.size() && across; ++n) {
        const double apart = static_cast<double>(shown[n + 1] - shown[n]) * request.cellPixels;
        across = (drawn[n].width + drawn[n + 1].width) / 2.0 + gap <= apart;
    }
    const int end = static_cast<int>(request.names.size()) * request.cellPixels;
    for (std::size_t n = 0; n < shown.size(); ++n) {
        CanvasText text{across ? std::move(drawn[n]) : turnedToReadUpwards(drawn[n]), 0, gap};
        const double middle = (static_cast<double>(shown[n]) + 0.5) * request.cellPixels;
        text.left = static_cast<int>(std::lround(middle - text.bitmap.width / 2.0));
        axis.depth = std::max(axis.depth, gap + text.bitmap.height);
        axis.before = std::max(axis.before, -text.left);
        axis.after = std::max(axis.after, text.left + text.bitmap.width - end);
        axis.texts.push_back(std::move(text));
    }
    return axis;
}
