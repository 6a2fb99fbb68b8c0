#include "app/CanvasStage.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include "app/Files.h"
#include "app/Messages.h"
#include "app/PictureStage.h"
#include "app/StandardStreams.h"
#include "colormap/PlacedLogarithm.h"
#include "heatmap/Features.h"
#include "image/CanvasLayout.h"
#include "image/PictureFormat.h"

namespace {

constexpr char kFamily[] = "sans-serif";

// ": Too many open files" where the process can open no more files (ulimit -n), which is then
// why FreeType or fontconfig failed, though they do not say so; "" otherwise.
std::string whenNoFileOpens() {
    const int shortage = descriptorShortage();
    return shortage != 0 ? std::string(": ") + std::strerror(shortage) : "";
}

// Whether values lie below the scale's low end and above its high end, where --min, --max or
// --clip cut them. Missing cells (NaN, and with --log those not above zero) lie nowhere.
std::pair<bool, bool> cutEnds(const Matrix<float>& values, const ColorMap& colors, const ScaleOptions& scale) {
    if (!scale.logarithmic)
        return {colors.getMinValue() < colors.getScaleLow(), colors.getMaxValue() > colors.getScaleHigh()};
    // The range still holds the values not above zero, which are missing now: the least value
    // left is found again, but only where an end was given, since the data's own cuts nothing.
    bool below = false;
    if (scale.low || scale.clipPercent) {
        ColorMap positive;
        for (int i = 0; i < values.getRows() && values.getColumns() > 0; ++i)
            positive.boundAll(values.row(i), static_cast<std::size_t>(values.getColumns()));
        below = placedLogarithm(positive.getMinValue()) < colors.getScaleLow();
    }
    return {below, placedLogarithm(colors.getMaxValue()) > colors.getScaleHigh()};
}

// One warning for the characters no installed font has, which are drawn as boxes: a title
// that shows boxes must not pass silently.
void warnOfMissingCharacters(const TextDrawing& font) {
    const std::vector<char32_t>& missing = font.missingCharacters();
    if (missing.empty()) return;
    std::string names;
    for (const char32_t point : missing) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    printWarning("Warning: no installed font has " + std::string(missing.size() == 1 ? "the character " : "the characters ") +
                 names + ", drawn as " + (missing.size() == 1 ? "a box" : "boxes"));
}

}  // namespace

// A colour bar label alone does not count, as it has nothing to stand beside.
bool wantsCanvas(const Options& options) { return options.canvas.colorbar || !options.canvas.title.empty(); }

bool wantsFont(const Options& options) { return wantsCanvas(options) || !options.canvas.fontFile.empty(); }

void FontCloser::operator()(TextDrawing* font) const {
    if constexpr (kHasText) delete font;
}

Font openFont(const CanvasOptions& options) {
    if constexpr (!kHasText) {
        return nullptr;
    } else {
        // --font comes first in the list, then fontconfig's match and its fallbacks, for the
        // characters the fonts before lack: a font for one script still has digits drawn.
        if (!options.fontFile.empty()) {
            Font font(TextDrawing::open(options.fontFile).release());
            if (!font) {
                printLine("Could not load the font " + options.fontFile + whenNoFileOpens());
                return nullptr;
            }
            if (const std::optional<FontFile> file = findFontFile(kFamily)) font->addFallback(*file);
            font->addFallbacksFor(kFamily);
            return font;
        }
        const std::optional<FontFile> file = findFontFile(kFamily);
        if (!file) {
            const std::string reason = whenNoFileOpens();
            printLine(std::string("Could not find a ") + kFamily + " font through fontconfig" +
                      (reason.empty() ? "; name one with --font=FILE" : reason));
            return nullptr;
        }
        Font font(TextDrawing::open(file->path, file->faceIndex).release());
        if (!font) {
            printLine("Could not load the font " + file->path + " (fontconfig's " + kFamily + ")" + whenNoFileOpens());
            return nullptr;
        }
        font->addFallbacksFor(kFamily);
        return font;
    }
}

std::optional<Canvas> layOutPicture(const Matrix<float>& values, const ColorMap& colors, const Options& options,
                                    TextDrawing& font, const char* fileName) {
    if constexpr (!kHasText) {
        return std::nullopt;
    } else {
        CanvasRequest request;
        // PictureLimits let the picture through: each side times pixelsPerCell fits an int.
        request.pictureWidth = values.getColumns() * options.pixelsPerCell;
        request.pictureHeight = values.getRows() * options.pixelsPerCell;
        request.cellRows = values.getRows();
        request.cellColumns = values.getColumns();
        request.title = options.canvas.title;
        if (options.canvas.colorbar) {
            BarRequest bar;
            bar.table = options.colors;
            bar.logarithmic = options.scale.logarithmic;
            bar.scaleLow = colors.getScaleLow();
            bar.scaleHigh = colors.getScaleHigh();
            std::tie(bar.lowCut, bar.highCut) = cutEnds(values, colors, options.scale);
            bar.label = options.canvas.colorbarLabel;
            request.bar = bar;
        }
        CutTexts cut;
        std::optional<Canvas> canvas = layOutCanvas(request, font, &cut);
        warnOfMissingCharacters(font);
        // layOutCanvas keeps each side within 2^31 - 1; the format may hold less.
        if (!canvas || !fitsFormat(options.pictureFormat, std::uint64_t(canvas->getWidth()),
                                   std::uint64_t(canvas->getHeight()))) {
            const char* added = options.canvas.colorbar && !options.canvas.title.empty() ? "the colour bar and the title"
                                : options.canvas.colorbar                               ? "the colour bar"
                                                                                         : "the title";
            printLine(pictureTooLarge(std::uint64_t(values.getRows()), std::uint64_t(values.getColumns()), fileName,
                                      std::string(" with ") + added, options.pictureFormat));
            return std::nullopt;
        }
        if (cut.title) printWarning("Warning: the title is cut to fit the canvas's width");
        if (cut.label) printWarning("Warning: the colour bar's label is cut to fit the bar's height");
        return canvas;
    }
}

bool writeCanvas(const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors, const Options& options,
                 bool anyMissing, OutputFile& output, const Workers& workers, const PngPieces& pngPieces) {
    return writePicture(values, colors, options, anyMissing, output, workers, pngPieces, &canvas);
}
