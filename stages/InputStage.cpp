#include "stages/InputStage.h"

#include <string>

#include "stages/CountsStage.h"
#include "app/Messages.h"
#include "app/Problems.h"
#include "stages/BinsSink.h"
#include "stages/MatrixMarketStage.h"
#include "stages/NpyStage.h"
#include "app/StandardStreams.h"
#include "stages/TableStage.h"
#include "stages/TripletStage.h"
#include "input/bytes/InputKind.h"

namespace {

#if defined(HEATMAP_GZIP) && HEATMAP_GZIP
constexpr bool kGzipSupport = true;
#else
constexpr bool kGzipSupport = false;
#endif

// The library a compression needs, for the line of a build without it.
const char* libraryOf(Compression compression) { return compression == Compression::Gzip ? "zlib" : "libzstd"; }

bool supported(Compression compression) {
#if defined(HEATMAP_ZSTD) && HEATMAP_ZSTD
    if (compression == Compression::Zstd) return true;
#endif
    return compression == Compression::Gzip && kGzipSupport;
}

// The first option given that only a table's text has a use for (as the command line checks
// them), or nothing.
const char* tableOptionOf(const TextFormat& format) {
    if (format.delimiter) return "--delimiter";
    if (format.skipRows > 0) return "--skip-rows";
    if (format.skipColumns > 0) return "--skip-columns";
    if (format.keepLabels) return "--keep-labels";
    return nullptr;
}

}  // namespace

InputStage::InputStage(int descriptor, const Options& options, const ReadBlocks& blocks, const Workers& workers)
    : descriptor(descriptor), options(options), blocks(blocks), threads(workers) {}

PictureCells InputStage::readCells() {
    ColorMap colors;
    PictureCells cells = readCells(colors);
    cells.colors = colors;
    return cells;
}

PictureCells InputStage::readCellsInto(PyramidSpool& spool) {
    pyramid = &spool;
    return readCells();
}

PictureCells InputStage::readCells(ColorMap& colors) {
    const char* inputName = nameOf(options.input);
    const PictureShape picture(options);
    switch (open(inputName)) {   // what the content is, by its first bytes
    case InputFormat::Refused: return {};
    case InputFormat::Npy: return readNpyCells(*inputBytes, threads, colors, inputName, picture, pyramid);
    case InputFormat::MatrixMarket:
        return readMatrixMarketCells(*textInput, colors, inputName, picture);   // into bins where --fit asks
    case InputFormat::Text: break;
    }
    TextInput& text = *textInput;
    if (options.mode == InputMode::Triplets)
        return readTripletCells(text, options.format, colors, inputName, picture);
    // Every table read with --fit is a regular file's text by now (see spoolsText).
    if (options.mode == InputMode::Table && options.fit)
        return readTableBins(text, options.format, colors, inputName, picture);
    if (options.mode == InputMode::Table && pyramid)
        return readTablePyramid(text, options.format, colors, inputName, picture, *pyramid);
    if (options.mode == InputMode::Table) return readTableMatrix(text, options.format, colors, inputName, picture);
    return readCountsMatrix(text, colors, inputName, picture, pyramid);
}

InputFormat InputStage::open(const char* fileName) {
    inputBytes = std::make_unique<InputBytes>(descriptor);
    InputBytes& bytes = *inputBytes;
    const Compression compression = bytes.compression();
    if (compression != Compression::None) {
        const std::string name = compressionName(compression);
        if (!supported(compression) || !bytes.decompress()) {
            printLine(noSupportLine(fileName, name, libraryOf(compression)));
            return InputFormat::Refused;
        }
    }
    const InputKind kind = kindOf(bytes.first());
    const bool ownFormat = kind == InputKind::Npy || kind == InputKind::MatrixMarket;
    const char* tableOption = ownFormat ? tableOptionOf(options.format) : nullptr;
    // A decompressed stream refused for what its first bytes hold is read to its end first,
    // and damage named instead: the line is then the input's alone, never a matter of whether
    // enough bytes came out before the damage to tell what they seemed to be.
    if (kind == InputKind::Npz || kind == InputKind::Zip || kind == InputKind::NotText || tableOption) bytes.finish();
    // An .npy or Matrix Market file has no fields to drop or split: the option would be ignored.
    if (tableOption) {
        printLine(std::string("Option ") + tableOption + " is for tables: " + fileName + " is " +
                  (kind == InputKind::Npy ? "a .npy file" : "a Matrix Market file"));
        return InputFormat::Refused;
    }
    switch (kind) {
    case InputKind::Npy: return InputFormat::Npy;
    case InputKind::Npz:
        printLine(npzLine(fileName));
        return InputFormat::Refused;
    case InputKind::Zip:
        printLine(std::string(fileName) + " is a zip archive, such as a spreadsheet (.xlsx, .ods): heatmap reads " +
                  "a table as text, saved as CSV");
        return InputFormat::Refused;
    case InputKind::NotText:
        printLine(notTextLine(fileName, bytes.decompressed() ? compressionName(compression) : nullptr,
                              hexBytes(bytes.first())));
        return InputFormat::Refused;
    case InputKind::MatrixMarket:
        makeText();
        return InputFormat::MatrixMarket;
    case InputKind::Text: break;
    }
    makeText();
    return InputFormat::Text;
}

void InputStage::makeText() {
    const bool rows = options.mode != InputMode::Counts;   // tables and triplets are cut after lines
    const BlockSizes& cut = rows ? blocks.rows : blocks.values;
    InputBytes& bytes = *inputBytes;
    // A regular file as it is goes to the text reader as a descriptor, which the workers read
    // at their own offsets, exactly as before any other format was known.
    if (spoolsText() && !bytes.isRegularFile()) {
        spooled = std::make_unique<SpooledText>(bytes.content());
        textInput = std::make_unique<TextInput>(spooled->descriptor(), options.format.decimalComma, threads, cut);
    } else if (bytes.isRegularFile()) {
        textInput = std::make_unique<TextInput>(descriptor, options.format.decimalComma, threads, cut);
    }
    else {
        textInput = std::make_unique<TextInput>(bytes.content(), bytes.waitableDescriptor(),
                                                options.format.decimalComma, threads, cut);
    }
    textInput->scanner().skipByteOrderMark();
}

void InputStage::finish() {
    if (inputBytes) inputBytes->finish();
    textInput.reset();
    spooled.reset();
}
