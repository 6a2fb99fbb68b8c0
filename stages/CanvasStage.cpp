#include "stages/CanvasStage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <string>
#include <tuple>
#include <utility>

#include "app/Files.h"
#include "app/Messages.h"
#include "stages/PictureStage.h"
#include "app/StandardStreams.h"
#include "colormap/PlacedLogarithm.h"
#include "heatmap/Features.h"
#include "image/LabelLayout.h"
#include "image/CanvasLayout.h"
#include "image/PictureMarks.h"
#include "image/PictureFormat.h"

namespace {

constexpr char kFamily[] = "sans-serif";

// ": Too many open files" where the process can open no more files (ulimit -n), which is then
// why FreeType or fontconfig failed, though they do not say so; "" otherwise.
std::string whenNoFileOpens() {
    const int shortage = descriptorShortage();
    return shortage != 0 ? std::string(": ") + std::strerror(shortage) : "";
}

// Whether painted values (the cells, or with --fit the bins) lie below the scale's low end and
// above its high end, where --min, --max or --clip cut them. Judged on the values painted, not
// the cells' range: bins of means may all lie inside ends the cells pass. Missing values (NaN,
// and with --log those not above zero) lie nowhere; without an end given, the scale's end is
// the painted values' own, which cuts nothing even where rounding of a logarithm would say so.
std::pair<bool, bool> cutEnds(const Matrix<float>& values, const ColorMap& colors, const ScaleOptions& scale) {
    const bool lowGiven = scale.low || scale.clipPercent, highGiven = scale.high || scale.clipPercent;
    if (!lowGiven && !highGiven) return {false, false};
    float least = std::numeric_limits<float>::infinity(), most = -least;
    for (int i = 0; i < values.getRows(); ++i) {
        const float* row = values.row(i);
        for (int j = 0; j < values.getColumns(); ++j) {
            const float value = row[j];
            if (std::isnan(value) || (scale.logarithmic && !(value > 0))) continue;
            least = std::min(least, value);
            most = std::max(most, value);
        }
    }
    if (least > most) return {false, false};   // nothing painted
    const auto placed = [&](float value) { return scale.logarithmic ? placedLogarithm(value) : value; };
    return {lowGiven && placed(least) < colors.getScaleLow(), highGiven && placed(most) > colors.getScaleHigh()};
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

// The pixels a value's text keeps from its cell's edges, in all.
constexpr int kValueMargin = 4;

// Each value's text as the format writes it, drawn once for all the cells that show it: a
// matrix of many cells has far fewer texts, and drawing is the slow part.
class ValueTexts {
public:
    ValueTexts(const std::string& format, TextDrawing& font, int pixelSize) : format(format), font(font), pixelSize(pixelSize) {}
    const TextBitmap& of(float value) {
        char text[128];
        std::snprintf(text, sizeof text, format.c_str(), static_cast<double>(value));   // a format checked to take one double
        std::string written(text);
        for (std::size_t at; (at = written.find('-')) != std::string::npos;) written.replace(at, 1, "\u2212");
        auto [place, added] = drawn.try_emplace(written);
        // A build without text has no FreeType to draw with, and refuses --annotate.
        if constexpr (kHasText)
            if (added) place->second = trimmedToInkRows(font.draw(written, pixelSize));
        return place->second;
    }

private:
    static TextBitmap trimmedToInkRows(TextBitmap text) {
        const auto [first, end] = inkRows(text);
        text.coverage.erase(text.coverage.begin() + std::ptrdiff_t(end) * text.width, text.coverage.end());
        text.coverage.erase(text.coverage.begin(), text.coverage.begin() + std::ptrdiff_t(first) * text.width);
        text.height = end - first;
        text.baseline -= first;
        return text;
    }
    const std::string format;
    TextDrawing& font;
    const int pixelSize;
    std::unordered_map<std::string, TextBitmap> drawn;
};

// What is drawn over the picture's cells: their values, each centred in its cell in the colour
// that reads on it, and the grid; nothing where neither is asked for.
std::shared_ptr<const PictureMarks> cellMarks(const Matrix<float>& values, const ColorMap& colors,
                                              const Options& options, TextDrawing& font, int fontPixels) {
    const CanvasOptions& canvas = options.canvas;
    const int cell = options.pixelsPerCell;
    auto marks = std::make_shared<PictureMarks>(cell, values.getRows());
    if (canvas.grid && cell >= 3) marks->setGrid(*canvas.grid);
    if (canvas.grid && cell < 3)
        printWarning("Warning: the cells are " + std::to_string(cell) +
                     " pixels wide, too narrow for lines between them (3 at least): no grid is drawn");
    if (canvas.annotate) {
        ValueTexts texts(*canvas.annotate, font, fontPixels);
        for (int i = 0; i < values.getRows(); ++i)
            for (int j = 0; j < values.getColumns(); ++j) {
                const float value = values.row(i)[j];
                if (std::isnan(value)) continue;   // a missing cell stays empty
                const TextBitmap& text = texts.of(value);
                const ColorBytes on = options.colors.entries[static_cast<std::size_t>(colors.indexOf(value))];
                marks->add(i, {text, j * cell + (cell - text.width) / 2, i * cell + (cell - text.height) / 2, textColorOn(on)});
            }
    }
    return marks->empty() ? nullptr : marks;
}

// What layOutCanvas is asked for the picture of values at options.pixelsPerCell.
CanvasRequest canvasRequestOf(const Matrix<float>& values, const ColorMap& colors, const Options& options,
                              const PictureNames& names) {
    CanvasRequest request;
    // PictureLimits let the picture through: each side times pixelsPerCell fits an int.
    request.pictureWidth = values.getColumns() * options.pixelsPerCell;
    request.pictureHeight = values.getRows() * options.pixelsPerCell;
    request.cellRows = values.getRows();
    request.cellColumns = values.getColumns();
    if (const std::optional<CanvasRoomRequest> around = canvasAround(options)) {
        // The bar no taller than the room the box leaves the picture, the title no wider
        // than the box.
        const FitBox box = pictureFitBox(*options.fit, *around, std::uint64_t(request.cellRows),
                                         std::uint64_t(request.cellColumns));
        request.leastBar = std::max(std::min(request.leastBar, box.height), request.pictureHeight);
        request.mostWidth = options.fit->width;
        request.mostFontPixels = around->mostFontPixels;
    }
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
    if (options.canvas.rowLabels.shown())
        request.rowLabels = AxisRequest{names.rows, options.pixelsPerCell, options.canvas.rowLabels,
                                        options.fit ? labelLongest(options.fit->width) : 0, names.rowIndices,
                                        options.fit.has_value(), options.orientation.rowZeroAtBottom};
    if (options.canvas.columnLabels.shown())
        request.columnLabels = AxisRequest{names.columns, options.pixelsPerCell, options.canvas.columnLabels,
                                           options.fit ? labelLongest(options.fit->height) : 0, names.columnIndices,
                                           options.fit.has_value()};
    return request;
}

}  // namespace

bool wantsCanvas(const Options& options) {
    const CanvasOptions& canvas = options.canvas;
    return canvas.colorbar || !canvas.title.empty() || canvas.rowLabels.shown() || canvas.columnLabels.shown() ||
           canvas.annotate || canvas.grid;
}

bool drawsAround(const Options& options) {
    const CanvasOptions& canvas = options.canvas;
    return canvas.colorbar || !canvas.title.empty() || canvas.rowLabels.shown() || canvas.columnLabels.shown();
}

int pixelsPerCellAround(const Options& options, int rows, int columns) {
    const int longer = std::max(rows, columns);
    // --fit's box decides the enlargement itself; a matrix without cells has nothing to enlarge.
    if (options.pixelsPerCellGiven || options.fit || !drawsAround(options) || longer <= 0) return options.pixelsPerCell;
    return std::max(1, kAroundPicturePixels / longer);
}

std::optional<CanvasRoomRequest> canvasAround(const Options& options) {
    if constexpr (!kHasText) {
        return std::nullopt;   // a build without text draws nothing around a picture
    } else {
        // Values and the grid alone take the margins.
        if (!options.fit || !wantsCanvas(options)) return std::nullopt;
        const CanvasOptions& canvas = options.canvas;
        std::optional<CanvasRoomRequest> held =
            heldByBox(CanvasRoomRequest{0, 0, options.fit->width, options.fit->height, canvas.colorbar,
                                        canvas.colorbar && !canvas.colorbarLabel.empty(), !canvas.title.empty(),
                                        canvas.rowLabels.shown(), canvas.columnLabels.shown()});
        // Where nothing around is held and nothing is drawn over the cells, the picture is
        // alone, without margins, and has the whole box.
        const bool around = held && (held->bar || held->title || held->rowLabels || held->columnLabels);
        if (!around && !canvas.annotate && !canvas.grid) return std::nullopt;
        return held;
    }
}

Options heldInBox(const Options& options) {
    if (!kHasText || !options.fit || !wantsCanvas(options)) return options;
    const std::optional<CanvasRoomRequest> held = canvasAround(options);
    Options kept = options;
    CanvasOptions& canvas = kept.canvas;
    std::vector<std::string> left;
    if (canvas.colorbar && !(held && held->bar)) {
        left.emplace_back("the colour bar");
        canvas.colorbar = false;
        canvas.colorbarLabel.clear();
    } else if (canvas.colorbar && !canvas.colorbarLabel.empty() && !held->barLabel) {
        left.emplace_back("the colour bar's label");
        canvas.colorbarLabel.clear();
    }
    if (!canvas.title.empty() && !(held && held->title)) {
        left.emplace_back("the title");
        canvas.title.clear();
    }
    const bool rows = canvas.rowLabels.shown() && !(held && held->rowLabels);
    const bool columns = canvas.columnLabels.shown() && !(held && held->columnLabels);
    if (rows || columns) left.emplace_back(rows && columns ? "the labels" : rows ? "the row labels" : "the column labels");
    if (rows) canvas.rowLabels = LabelChoice{};
    if (columns) canvas.columnLabels = LabelChoice{};
    if (!held && (canvas.annotate || canvas.grid)) {
        left.emplace_back(canvas.annotate && canvas.grid ? "the values and the grid" : canvas.annotate ? "the values" : "the grid");
        canvas.annotate.reset();
        canvas.grid.reset();
    }
    if (left.empty()) return kept;
    std::string parts;
    for (std::size_t k = 0; k < left.size(); ++k)
        parts += (k == 0 ? "" : k + 1 == left.size() ? " and " : ", ") + left[k];
    printWarning("Warning: a box of " + std::to_string(options.fit->width) + " x " + std::to_string(options.fit->height) +
                 " pixels has no room for " + parts + " beside a picture of a quarter of it: left out");
    return kept;
}

FitBox pictureFitBox(FitBox box, const CanvasRoomRequest& around, std::uint64_t rows, std::uint64_t columns) {
    if constexpr (!kHasText) {
        return box;
    } else {
        CanvasRoomRequest request = around;
        // Counts beyond the box's are never asked for a grid that fits; an int holds the box's.
        request.cellRows = static_cast<int>(std::min<std::uint64_t>(rows, INT_MAX));
        request.cellColumns = static_cast<int>(std::min<std::uint64_t>(columns, INT_MAX));
        const CanvasRoom room = canvasRoomAtMost(request);
        return FitBox{std::max(0, box.width - room.across), std::max(0, box.height - room.down)};
    }
}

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

PictureNames pictureNames(std::uint64_t binRows, std::uint64_t binColumns, std::uint64_t side, std::uint64_t matrixRows,
                          std::uint64_t matrixColumns, const AxisLabels& labels, const Orientation& orientation) {
    const std::uint64_t first = labels.firstIndex;
    const auto namesOf = [side, first](std::uint64_t count, const std::vector<std::string>& own) {
        std::vector<std::string> names;
        names.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t k = 0; k < count; ++k)
            names.push_back(k < own.size() ? own[static_cast<std::size_t>(k)] : std::to_string(first + k * side));
        return names;
    };
    // Cells one for one from index 0 mark the same rows at the same places either way, as auto
    // thins names; from 1, the indices give 1, 5, 10 where names would give 1, 6, 11.
    const auto indicesOf = [side, first](std::uint64_t count, const std::vector<std::string>& own) {
        return own.empty() && count > 0 ? std::optional<IndexAxis>(IndexAxis{count, side, false, first}) : std::nullopt;
    };
    PictureNames names{namesOf(binRows, labels.rows), namesOf(binColumns, labels.columns),
                       indicesOf(matrixRows, labels.rows), indicesOf(matrixColumns, labels.columns)};
    if (orientation.transposed) {
        std::swap(names.rows, names.columns);
        std::swap(names.rowIndices, names.columnIndices);
    }
    if (orientation.rowZeroAtBottom) {
        std::reverse(names.rows.begin(), names.rows.end());
        if (names.rowIndices) names.rowIndices->reversed = true;
    }
    return names;
}

int pixelsPerCellForText(const Options& options, const Matrix<float>& values, TextDrawing& font) {
    if constexpr (!kHasText) {
        return options.pixelsPerCell;   // the options that need text are refused in such a build
    } else {
        const CanvasOptions& canvas = options.canvas;
        const int fontPixels = canvasSizes(values.getRows(), values.getColumns()).fontPixels;
        int pixels = options.pixelsPerCell;
        if (canvas.rowLabels.mode == LabelChoice::Mode::All || canvas.columnLabels.mode == LabelChoice::Mode::All)
            pixels = std::max(pixels, labelPitch(font, fontPixels));
        if (canvas.annotate) {
            ValueTexts texts(*canvas.annotate, font, fontPixels);
            for (int i = 0; i < values.getRows(); ++i)
                for (int j = 0; j < values.getColumns(); ++j) {
                    const float value = values.row(i)[j];
                    if (std::isnan(value)) continue;
                    const TextBitmap& text = texts.of(value);
                    pixels = std::max({pixels, text.width + kValueMargin, text.height + kValueMargin});
                }
        }
        return pixels;
    }
}

namespace {

// With --fit, the bar's least height as the bound on the canvas's room left it (at most the
// picture's room), grown towards kLeastBarRows while the canvas, laid out, still fits the box:
// the bound is the most the text could take, and the rows it leaves give the bar more ticks.
int barRowsInBox(CanvasRequest request, TextDrawing& font, FitBox box) {
    const auto fits = [&](int rows) {
        request.leastBar = rows;
        const std::optional<Canvas> canvas = layOutCanvas(request, font);
        return canvas && canvas->getWidth() <= box.width && canvas->getHeight() <= box.height;
    };
    int low = request.leastBar, high = std::max(low, kLeastBarRows);
    if (!fits(low)) return low;
    while (low < high) {   // the canvas grows with the bar
        const int middle = low + (high - low + 1) / 2;
        if (fits(middle)) low = middle;
        else high = middle - 1;
    }
    return low;
}

}  // namespace

std::optional<Canvas> layOutPicture(const Matrix<float>& values, const ColorMap& colors, const Options& options,
                                    TextDrawing& font, const char* fileName, const PictureNames& names) {
    if constexpr (!kHasText) {
        return std::nullopt;
    } else {
        CanvasRequest request = canvasRequestOf(values, colors, options, names);
        if (options.fit && request.bar && request.leastBar < kLeastBarRows)
            request.leastBar = barRowsInBox(request, font, *options.fit);
        CutTexts cut;
        std::optional<Canvas> canvas = layOutCanvas(request, font, &cut);
        if (canvas && (options.canvas.annotate || options.canvas.grid))
            canvas->setMarks(cellMarks(values, colors, options, font,
                                       canvasSizes(request.cellRows, request.cellColumns, request.mostFontPixels).fontPixels));
        warnOfMissingCharacters(font);
        // layOutCanvas keeps each side within 2^31 - 1; the format may hold less.
        if (!canvas || !fitsFormat(options.pictureFormat, std::uint64_t(canvas->getWidth()),
                                   std::uint64_t(canvas->getHeight()))) {
            const char* added = options.canvas.colorbar && !options.canvas.title.empty() ? "the colour bar and the title"
                                : options.canvas.colorbar                               ? "the colour bar"
                                : !options.canvas.title.empty()                         ? "the title"
                                                                                         : "the labels";
            printLine(pictureTooLarge(std::uint64_t(values.getRows()), std::uint64_t(values.getColumns()), fileName,
                                      std::string(" with ") + added, options.pictureFormat));
            return std::nullopt;
        }
        if (cut.title) printWarning("Warning: the title is cut to fit the canvas's width");
        if (cut.label) printWarning("Warning: the colour bar's label is cut to fit the bar's height");
        return canvas;
    }
}

int pixelsPerCellFilling(const Matrix<float>& values, const ColorMap& colors, const Options& options,
                         TextDrawing& font, const PictureNames& names) {
    if constexpr (!kHasText) {
        return options.pixelsPerCell;
    } else {
        if (!canvasAround(options) || values.getRows() == 0 || values.getColumns() == 0) return options.pixelsPerCell;
        const auto fits = [&](int pixels) {
            Options trying = options;
            trying.pixelsPerCell = pixels;
            const std::optional<Canvas> canvas = layOutCanvas(canvasRequestOf(values, colors, trying, names), font);
            return canvas && canvas->getWidth() <= options.fit->width && canvas->getHeight() <= options.fit->height;
        };
        // The canvas grows with the cells' pixels: the largest that fits lies between the bound's
        // choice, which fits unless a font's digits are wider than the bound allows, and the
        // box's own, which leaves nothing for the canvas.
        int low = options.pixelsPerCell;
        int high = std::max(low, std::min(options.fit->width / values.getColumns(), options.fit->height / values.getRows()));
        if (!fits(low)) return low;
        while (low < high) {
            const int middle = low + (high - low + 1) / 2;
            if (fits(middle)) low = middle;
            else high = middle - 1;
        }
        return low;
    }
}

bool writeCanvas(const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors, const Options& options,
                 bool anyMissing, OutputFile& output, const Workers& workers, const PngPieces& pngPieces) {
    return writePicture(values, colors, options, anyMissing, output, workers, pngPieces, &canvas);
}
