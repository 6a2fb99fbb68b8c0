#include "image/FittedText.h"

#include <cstddef>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";   // U+2026 in UTF-8

// The byte offsets where the code points of UTF-8 text begin, and its end: every byte but a
// continuation byte starts one. A malformed sequence cut there is still one U+FFFD, as the
// drawing decodes it in the whole text.
std::vector<std::size_t> pointStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) starts.push_back(at);
    starts.push_back(text.size());
    return starts;
}

}  // namespace

FittedText drawToFit(TextDrawing& drawing, std::string_view text, int pixelSize, int room) {
    const std::vector<std::size_t> starts = pointStarts(text);
    const std::size_t points = starts.size() - 1;
    // The first count of code points, doubling, whose start alone is too wide: the cut lies
    // below it. Where there is none, the whole text is drawn and fits, or the cut lies below
    // the whole.
    std::size_t tooWide = 16;
    for (;; tooWide *= 2) {
        if (tooWide >= points) {
            TextBitmap whole = drawing.draw(text, pixelSize);
            if (whole.width <= room) return {std::move(whole), false};
            tooWide = points;
            break;
        }
        if (drawing.draw(text.substr(0, starts[tooWide]), pixelSize).width > room) break;
    }
    const auto withEllipsis = [&](std::size_t count) {
        std::string_view start = text.substr(0, starts[count]);
        while (!start.empty() && start.back() == ' ') start.remove_suffix(1);
        return drawing.draw(std::string(start) + std::string(kEllipsis), pixelSize);
    };
    TextBitmap best = withEllipsis(0);
    if (best.width > room) return {drawing.draw("", pixelSize), true};
    // The longest start that fits with the ellipsis, between fits (0) and tooWide (a start
    // wider than the room even without it).
    std::size_t fits = 0;
    while (tooWide - fits > 1) {
        const std::size_t middle = fits + (tooWide - fits) / 2;
        TextBitmap drawn = withEllipsis(middle);
        if (drawn.width <= room) {
            fits = middle;
            best = std::move(drawn);
        } else {
            tooWide = middle;
        }
    }
    return {std::move(best), true};
}
