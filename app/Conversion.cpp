#include "app/Conversion.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <new>

#include "stages/CanvasStage.h"
#include "app/FileTarget.h"
#include "app/Files.h"
#include "stages/InputStage.h"
#include "app/Messages.h"
#include "stages/PictureStage.h"
#include "stages/ScaleStage.h"
#include "app/StandardStreams.h"
#include "stages/PyramidSink.h"
#include "stages/TileFolder.h"
#include "stages/TilesStage.h"
#include "image/Orientation.h"
#include "image/PictureFormat.h"

namespace {

// --tiles: the cells become a folder of tiles and a page rather than one picture file, which
// is never opened.
int convertToTiles(const Options& options, InputFile& input, const ReadBlocks& blocks) {
    if (!canWriteTilesInto(options.output, options.forceTiles)) return 1;
    // Made before the input is read: the levels' spool files live in it while it fills.
    TileFolder folder(options.output);
    if (!folder.isOpen()) {
        printLine(std::string("Could not write the tiles into ") + options.output + ": " + folder.error());
        return 1;
    }
    const Workers workers(options.threads > 0 ? options.threads : availableCpus());
    try {
        PyramidSpool spool(folder, options.reduction);
        InputStage in(input.getDescriptor(), options, blocks, workers);
        PictureCells cells = in.readCellsInto(spool);
        if (!cells.values && !cells.spooled) return 1;
        in.finish();
        input.close();
        printRange(cells.colors);
        if (cells.values) {   // a matrix read whole: into the spool from memory
            spoolHeld(*cells.values, spool, workers);
            cells.values.reset();
        }
        PyramidCells pyramid{&spool, cells.colors, cells.missing, std::move(cells.labels)};
        return writeTiles(pyramid, options, workers, nameOf(options.input), folder) ? 0 : 1;
    } catch (const PyramidSpoolError& error) {
        printLine(std::string("Could not write the tiles into ") + options.output + ": " + error.what());
        return 1;
    }
}

int convert(const Options& options, const ReadBlocks& blocks, const PngPieces& pngPieces) {
    InputFile input(options.input);
    if (!input.isOpen()) return couldNotOpen("input", options.input, input.openError());
    if (input.isAlso(options.output)) {   // creating the output would empty the input
        printLine(std::string("Input and output are the same file: ") +
                  (std::strcmp(options.output, "-") == 0 ? "standard output" : options.output));
        return 1;
    }
    // A FIFO would hold the font's open until some process wrote to it: refused at once.
    const std::string& fontFile = options.canvas.fontFile;
    if (!fontFile.empty() && isThereButNotARegularFile(fontFile.c_str())) {
        printLine("Could not load the font " + fontFile + ": it is not a regular file");
        return 1;
    }
    if (options.tiles) return convertToTiles(options, input, blocks);
    OutputFile output(options.output);   // created, empty, before any input is read
    if (!output.isOpen()) return couldNotOpen("output", options.output, output.openError());
    // Before any input is read: a font that cannot be loaded ends the run with the output empty.
    const Font font = wantsFont(options) ? openFont(options.canvas) : nullptr;
    if (wantsFont(options) && !font) return 1;

    const Workers workers(options.threads > 0 ? options.threads : availableCpus());
    InputStage in(input.getDescriptor(), options, blocks, workers);
    PictureCells cells = in.readCells();   // the one call into the reading side
    if (!cells.values) return 1;
    in.finish();   // damage anywhere in a compressed input fails the run
    input.close();
    FileTarget target(output, options.output, workers, pngPieces);
    ColorMap colors = cells.colors;   // a copy: cells is moved into writeCells
    return writeCells(std::move(cells), colors, options, nameOf(options.input), font.get(), target, workers);
}

}  // namespace

int writeCells(PictureCells cells, ColorMap& colors, const Options& options, const char* inputName,
               TextDrawing* font, PictureTarget& target, const Workers& workers) {
    printRange(colors);
    const bool bins = cells.grid.binSide > 1;   // whose own range the scale then starts from
    if (!chooseScale(*cells.values, colors, options.scale, inputName, cells.missing, bins)) return 1;
    // What the box has no room for is left out before anything is laid out; the readers chose
    // the grid for what is left (canvasAround).
    Options painting = heldInBox(options);
    painting.pixelsPerCell = cells.grid.pixelsPerCell;
    // Before the text's needs, which may ask for more: a small picture beside a bar, a title or
    // labels is enlarged by a whole factor (not with --scale or --fit).
    painting.pixelsPerCell = pixelsPerCellAround(painting, cells.values->getRows(), cells.values->getColumns());
    PictureNames names;
    const CanvasOptions& canvasOptions = painting.canvas;
    if (canvasOptions.rowLabels.shown() || canvasOptions.columnLabels.shown() || canvasOptions.annotate) {
        names = pictureNames(std::uint64_t(cells.values->getRows()), std::uint64_t(cells.values->getColumns()),
                             cells.grid.binSide, cells.grid.rows, cells.grid.columns, cells.labels,
                             options.orientation);
        if (!options.fit) painting.pixelsPerCell = pixelsPerCellForText(painting, *cells.values, *font);
        const std::uint64_t rows = std::uint64_t(cells.values->getRows()), columns = std::uint64_t(cells.values->getColumns());
        if (!fitsFormat(painting.pictureFormat, columns * std::uint64_t(painting.pixelsPerCell),
                        rows * std::uint64_t(painting.pixelsPerCell))) {
            printLine(pictureTooLarge(rows, columns, inputName, canvasOptions.annotate ? " with a value in every cell"
                                                                                     : " with a label on every row and column",
                                      painting.pictureFormat));
            return 1;
        }
    }
    cells.values = oriented(std::move(cells.values), options.orientation, workers);
    if (options.fit && cells.grid.binSide == 1 && wantsCanvas(painting))
        painting.pixelsPerCell = pixelsPerCellFilling(*cells.values, colors, painting, *font, names);
    std::optional<Canvas> canvas;
    if (wantsCanvas(painting) && !(canvas = layOutPicture(*cells.values, colors, painting, *font, inputName, names)))
        return 1;
    if (!target.write(*cells.values, colors, painting, cells.missing > 0, canvas ? &*canvas : nullptr) || !target.finish())
        return couldNotWrite(target.name());
    return 0;
}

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
