#include "app/Conversion.h"

#include <strings.h>

#include <cstring>
#include <iostream>
#include <new>

#include "app/Converter.h"
#include "app/Files.h"
#include "app/StandardStreams.h"
#include "image/BitmapImage.h"
#include "image/Paint.h"
#if defined(HEATMAP_PNG) && HEATMAP_PNG
#include "image/PngPicture.h"
#include "image/PngWriter.h"
#endif

namespace {

bool endsWithPng(const char* name) {
    const std::size_t length = std::strlen(name);
    return length >= 4 && strcasecmp(name + length - 4, ".png") == 0;
}

// The input's name in messages.
const char* nameOf(const char* input) { return std::strcmp(input, "-") == 0 ? "standard input" : input; }

int convert(const Options& options, const ReadBlocks& blocks) {
    const char* inputName = nameOf(options.input);
    InputFile input(options.input);
    if (!input.isOpen()) return couldNotOpen(options.input);
    if (input.isAlso(options.output)) {   // creating the output would empty the input
        printLine(std::string("Input and output are the same file: ") + options.output);
        return 1;
    }
    if (!options.pictureFormatGiven && endsWithPng(options.output))
        std::cerr << "Note: " << options.output << " is written as a BMP file; --format=png writes PNG" << std::endl;
    OutputFile output(options.output);   // created, empty, before any input is read
    if (!output.isOpen()) return couldNotOpen(options.output);
    DescriptorSource bytes(input.getDescriptor());
    CommaToPointSource points(bytes);
    TextScanner scanner(options.format.decimalComma ? static_cast<ByteSource&>(points) : bytes);
    scanner.skipByteOrderMark();
    ColorMap colors;
    std::uint64_t missing = 0;
    const Workers workers(options.threads > 0 ? options.threads : availableCpus());
    ByteSource& source = options.format.decimalComma ? static_cast<ByteSource&>(points) : bytes;
    const OnWorkers onWorkers{source, input.getDescriptor(), options.format.decimalComma, workers,
                              options.mode == InputMode::Table ? blocks.rows : blocks.values};
    const std::unique_ptr<Matrix<float>> values =
        options.mode == InputMode::Table
            ? readTableMatrix(scanner, options.format, colors, inputName, options.pixelsPerCell, missing, &onWorkers)
            : readCountsMatrix(scanner, colors, inputName, options.pixelsPerCell,
                               options.pictureFormat != PictureFormat::Png, &onWorkers);   // print what was wrong
    if (!values) return 1;
    input.close();
    printRange(colors);
    if (!chooseScale(*values, colors, options.scale, inputName, missing)) return 1;
    const int n = options.pixelsPerCell;
    const std::optional<ColorBytes> missingColor = missing > 0 ? std::optional(options.missingColor) : std::nullopt;
    if (options.pictureFormat == PictureFormat::Png) {
#if defined(HEATMAP_PNG) && HEATMAP_PNG
        try {
            writePngPicture(output.stream(), *values, colors, options.colors,
                            missingColor ? std::optional(PngMissing{*missingColor, !options.missingColorGiven})
                                         : std::nullopt,
                            n);
        } catch (const PngWriteError&) {
            printLine(std::string("Could not write ") + options.output);
            return 1;
        }
#endif
    } else if (writesBmpInBands(*values, n)) {
        writeBmpOnWorkers(*values, colors, Palette{entryBytes(options.colors), missingColor}, n, output, workers);
    } else {
        BitmapImage picture(values->getRows() * n, values->getColumns() * n);   // the size was checked with the counts
        paint(*values, colors, Palette{entryBytes(options.colors), missingColor}, n, picture);
        picture.output(output.stream());
    }
    return finishWriting(output, options.output);
}

}  // namespace

int runConversion(const Options& options, const ReadBlocks& blocks) {
    // The output file, if it was opened, has been cut back by the time a handler runs.
    try {
        return convert(options, blocks);
    } catch (const std::bad_alloc&) {
        printLine(std::string("Not enough memory to convert ") + nameOf(options.input));
    } catch (const ReadError& error) {
        printLine(std::string("Could not read ") + nameOf(options.input) + ": " + error.what());
    }
    return 1;
}
