#include "app/Conversion.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <new>

#include "app/CountsStage.h"
#include "app/Files.h"
#include "app/InputStage.h"
#include "app/MatrixMarketStage.h"
#include "app/Messages.h"
#include "app/NpyStage.h"
#include "app/PictureStage.h"
#include "app/ScaleStage.h"
#include "app/StandardStreams.h"
#include "app/TableStage.h"
#include "app/TripletStage.h"

namespace {

// The input's name in messages.
const char* nameOf(const char* input) { return std::strcmp(input, "-") == 0 ? "standard input" : input; }

// The matrix the input's content or the input mode reads, with its range in colors; nothing
// when a problem was printed.
std::unique_ptr<Matrix<float>> readMatrix(InputStage& input, const Options& options, ColorMap& colors,
                                          std::uint64_t& missing) {
    const char* inputName = nameOf(options.input);
    const PictureLimits limits(options.pictureFormat, options.pixelsPerCell);
    switch (input.open(inputName)) {   // what the content is, by its first bytes
    case InputFormat::Refused: return nullptr;
    case InputFormat::Npy: return readNpyMatrix(input.bytes(), input.workers(), colors, inputName, limits, missing);
    case InputFormat::MatrixMarket: return readMatrixMarketMatrix(input.text(), colors, inputName, limits);
    case InputFormat::Text: break;
    }
    TextInput& text = input.text();
    if (options.mode == InputMode::Triplets)
        return readTripletMatrix(text, options.format, colors, inputName, limits, missing);
    if (options.mode == InputMode::Table)
        return readTableMatrix(text, options.format, colors, inputName, limits, missing);
    return readCountsMatrix(text, colors, inputName, limits);
}

int convert(const Options& options, const ReadBlocks& blocks) {
    InputFile input(options.input);
    if (!input.isOpen()) return couldNotOpen(options.input);
    if (input.isAlso(options.output)) {   // creating the output would empty the input
        printLine(std::string("Input and output are the same file: ") +
                  (std::strcmp(options.output, "-") == 0 ? "standard output" : options.output));
        return 1;
    }
    OutputFile output(options.output);   // created, empty, before any input is read
    if (!output.isOpen()) return couldNotOpen(options.output);

    const Workers workers(options.threads > 0 ? options.threads : availableCpus());
    InputStage in(input.getDescriptor(), options, blocks, workers);
    ColorMap colors;
    std::uint64_t missing = 0;
    const std::unique_ptr<Matrix<float>> values = readMatrix(in, options, colors, missing);
    if (!values) return 1;
    in.finish();   // damage anywhere in a compressed input fails the run
    input.close();
    printRange(colors);
    if (!chooseScale(*values, colors, options.scale, nameOf(options.input), missing)) return 1;
    if (!writePicture(*values, colors, options, missing > 0, output, workers) || !output.finish())
        return couldNotWrite(options.output);   // output cuts the file back
    return 0;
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
