#include "app/Conversion.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <new>

#include "app/Files.h"
#include "app/InputStage.h"
#include "app/Messages.h"
#include "app/PictureStage.h"
#include "app/ScaleStage.h"
#include "app/StandardStreams.h"
#include "image/Orientation.h"
#if defined(HEATMAP_TEXT) && HEATMAP_TEXT
#include "app/CanvasStage.h"
#endif

namespace {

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
    InputStage in(input.getDescriptor(), options, blocks, workers);
    PictureCells cells = in.readCells();   // the one call into the reading side
    ColorMap& colors = cells.colors;
    if (!cells.values) return 1;
    in.finish();   // damage anywhere in a compressed input fails the run
    input.close();
    printRange(colors);
    const bool bins = cells.grid.binSide > 1;   // whose own range the scale then starts from
    if (!chooseScale(*cells.values, colors, options.scale, nameOf(options.input), cells.missing, bins)) return 1;
    cells.values = oriented(std::move(cells.values), options.orientation, workers);
    Options painting = options;
    painting.pixelsPerCell = cells.grid.pixelsPerCell;
    const bool anyMissing = cells.missing > 0;
#if defined(HEATMAP_TEXT) && HEATMAP_TEXT
    std::optional<Canvas> canvas;
    if (wantsCanvas(painting) && !(canvas = layOutPicture(*cells.values, colors, painting, *font, nameOf(options.input))))
        return 1;
    const bool written =
        canvas ? writeCanvas(*canvas, *cells.values, colors, painting, anyMissing, output, workers, pngPieces)
               : writePicture(*cells.values, colors, painting, anyMissing, output, workers, pngPieces);
#else
    const bool written = writePicture(*cells.values, colors, painting, anyMissing, output, workers, pngPieces);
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
    } catch (const SpoolError& error) {
        printLine(std::string("Could not copy ") + nameOf(options.input) + " to a temporary file " + error.what());
    }
    return 1;
}
