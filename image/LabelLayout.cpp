#include "image/LabelLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/FittedText.h"

namespace {

// A label longer than this many ems is cut with "…": a name is there to find a row by, and
// a paragraph beside every row would push the picture off the canvas.
constexpr int kLongestLabelEms = 20;

// A label to draw, and the middle of its place along the axis, in pixels from the axis's start.
struct ShownLabel {
    std::string name;
    double middle;
};

// Every step-th label from the first (the first always, as thinning leaves it), each on the
// middle of its cell; with auto on an axis of bins of indices, the nice indices where their
// rows lie.
std::vector<ShownLabel> shownLabels(const AxisRequest& request, int pitch) {
    std::size_t step = 1;
    const int cellPixels = std::max(1, request.cellPixels);
    const auto apart = [&](std::size_t every) {
        if (!request.keptApart) return every;
        const auto cellsAPitch = static_cast<std::size_t>((pitch + cellPixels - 1) / cellPixels);
        return every * std::max<std::size_t>(1, (cellsAPitch + every - 1) / every);
    };
    switch (request.choice.mode) {
    case LabelChoice::Mode::None: return {};
    case LabelChoice::Mode::All: step = apart(1); break;
    case LabelChoice::Mode::Every: step = apart(static_cast<std::size_t>(std::max(1, request.choice.every))); break;
    case LabelChoice::Mode::Auto:
        if (request.indices) {
            const std::vector<IndexTick> ticks = indexTicks(*request.indices, request.cellPixels, pitch);
            std::vector<ShownLabel> shown;
            shown.reserve(ticks.size());
            for (const IndexTick& tick : ticks) shown.push_back({std::to_string(tick.index), tick.middle});
            return shown;
        }
        step = static_cast<std::size_t>(niceStep(static_cast<std::uint64_t>((pitch + cellPixels - 1) / cellPixels)));
        break;
    }
    const std::size_t count = request.names.size();
    std::vector<ShownLabel> shown;
    shown.reserve(count / step + 1);
    for (std::size_t k = 0; k < count; k += step) {
        const std::size_t at = request.firstAtEnd ? count - 1 - k : k;
        shown.push_back({request.names[at], (static_cast<double>(at) + 0.5) * request.cellPixels});
    }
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
    const std::vector<ShownLabel> shown = shownLabels(request, labelPitch(drawing, pixelSize));
    if (shown.empty()) return axis;
    const int end = static_cast<int>(request.names.size()) * request.cellPixels;
    for (const ShownLabel& label : shown) {
        CanvasText text{drawnLabel(drawing, label.name, pixelSize, request.longest), 0, 0};
        text.left = -gap - text.bitmap.width;
        text.top = topForMiddle(drawing, pixelSize, text.bitmap, label.middle);
        axis.depth = std::max(axis.depth, gap + text.bitmap.width);
        axis.before = std::max(axis.before, -text.top);
        axis.after = std::max(axis.after, text.top + text.bitmap.height - end);
        axis.texts.push_back(std::move(text));
    }
    return axis;
}

AxisTexts layOutColumnLabels(const AxisRequest& request, TextDrawing& drawing, int pixelSize, int gap) {
    AxisTexts axis;
    const std::vector<ShownLabel> shown = shownLabels(request, labelPitch(drawing, pixelSize));
    if (shown.empty()) return axis;
    std::vector<TextBitmap> drawn;
    drawn.reserve(shown.size());
    for (const ShownLabel& label : shown) drawn.push_back(drawnLabel(drawing, label.name, pixelSize, request.longest));
    // Across where each label, centred on its column, keeps a gap from the next one shown.
    bool across = true;
    for (std::size_t n = 0; n + 1 < shown.size() && across; ++n) {
        const double apart = shown[n + 1].middle - shown[n].middle;
        across = (drawn[n].width + drawn[n + 1].width) / 2.0 + gap <= apart;
    }
    const int end = static_cast<int>(request.names.size()) * request.cellPixels;
    for (std::size_t n = 0; n < shown.size(); ++n) {
        CanvasText text{across ? std::move(drawn[n]) : turnedToReadUpwards(drawn[n]), 0, gap};
        text.left = static_cast<int>(std::lround(shown[n].middle - text.bitmap.width / 2.0));
        axis.depth = std::max(axis.depth, gap + text.bitmap.height);
        axis.before = std::max(axis.before, -text.left);
        axis.after = std::max(axis.after, text.left + text.bitmap.width - end);
        axis.texts.push_back(std::move(text));
    }
    return axis;
}
