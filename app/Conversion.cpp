#include "app/Conversion.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <new>

#include "app/CountsStage.h"
#include "app/Files.h"
#include "app/Messages.h"
#include "app/PictureStage.h"
#include "app/ScaleStage.h"
#include "app/StandardStreams.h"
#include "app/TableStage.h"
#include "text/TextInput.h"
#if defined(HEATMAP_TEXT) && HEATMAP_TEXT
#include "app/CanvasStage.h"
#endif

namespace {

// The input's name in messages.
const char* nameOf(const char* input) { return std::strcmp(input, "-") == 0 ? "standard input" : input; }

// The matrix the input mode reads, with its range in colors; nothing when a problem was printed.
std::unique_ptr<Matrix<float>> readMatrix(TextInput& text, const Options& options, ColorMap& colors,
                                          std::uint64_t& missing) {
    const char* inputName = nameOf(options.input);
    const PictureLimits limits(options.pictureFormat, options.pixelsPerCell);
    if (options.mode == InputMode::Table)
        return readTableMatrix(text, options.format, colors, inputName, limits, missing);
    return readCountsMatrix(text, colors, inputName, limits);
}

int convert(const Options& options, const ReadBlocks& blocks, const PngPieces& pngPieces) {
    InputFile input(options.input);
    if (!input.isOpen()) return couldNotOpen(options.input);
    if (input.isAlso(options.output)) {   // creating the output would empty the input
        printLine(std::string("Input and output are the same file: ") +
                  (std::strcmp(options.output, "-") == 0 ? "standard output" : options.output));
        return 1;
    }
    OutputFile output(options.output);   // created, empty, before any input is read
    if (!output.isOpen()) return couldNotOpen(options.output);
#if defined(HEATMAP_TEXT) && HEATMAP_TEXT
    // Before any input is read: a font that cannot be loaded ends the run with the output empty.
    const std::unique_ptr<TextDrawing> font = wantsFont(options) ? openFont(options.canvas) : nullptr;
    if (wantsFont(options) && !font) return 1;
#endif

    const Workers workers(options.threads > 0 ? options.threads : availableCpus());
    TextInput text(input.getDescriptor(), options.format.decimalComma, workers,
                   options.mode == InputMode::Table ? blocks.rows : blocks.values);
    text.scanner().skipByteOrderMark();
    ColorMap colors;
    std::uint64_t missing = 0;
    const std::unique_ptr<Matrix<float>> values = readMatrix(text, options, colors, missing);
    if (!values) return 1;
    input.close();
    printRange(colors);
    if (!chooseScale(*values, colors, options.scale, nameOf(options.input), missing)) return 1;
#if defined(HEATMAP_TEXT) && HEATMAP_TEXT
    std::optional<Canvas> canvas;
    if (wantsCanvas(options) && !(canvas = layOutPicture(*values, colors, options, *font, nameOf(options.input))))
        return 1;
    const bool written = canvas ? writeCanvas(*canvas, *values, colors, options, missing > 0, output, workers)
                                : writePicture(*values, colors, options, missing > 0, output, workers, pngPieces);
#else
    const bool written = writePicture(*values, colors, options, missing > 0, output, workers, pngPieces);
#endif
    if (!written || !output.finish()) return couldNotWrite(options.output);   // output cuts the file back
    return 0;
}

}  // namespace

int runConversion(const Options& options, const ReadBlocks& blocks, const PngPieces& pngPieces) {
    // The output file, if it was opened, has been cut back by the time a handler runs.
    try {
        return convert(options, blocks, pngPieces);
    } catch (const std::bad_alloc&) {
        printLine(std::string("Not enough memory to convert ") + nameOf(options.input));
    } catch (const ReadError& error) {
        printLine(std::string("Could not read ") + nameOf(options.input) + ": " + error.what());
    }
    return 1;
}
