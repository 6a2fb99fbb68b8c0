#ifndef HEATMAP_STAGES_INPUTSTAGE_H
#define HEATMAP_STAGES_INPUTSTAGE_H

#include <memory>

#include "app/CommandLine.h"
#include "stages/PictureShape.h"
#include "stages/PyramidSpool.h"
#include "colormap/ColorMap.h"
#include "core/Workers.h"
#include "input/blocks/BlockSizes.h"
#include "input/bytes/InputBytes.h"
#include "input/bytes/SpooledText.h"
#include "input/TextInput.h"

// What the content of the input is, once its first bytes are read.
enum class InputFormat {
    Refused,        // a line said why: bytes no text holds, an .npz, a compression this build lacks
    Text,           // counts text, a table or triplets: the options' mode says which
    Npy,
    MatrixMarket,
};

// The reading side of a run, as one stage: the input's bytes, decompressed where they are gzip
// or zstd data, what their content is, and the reader of that format. An .npy file and a
// Matrix Market file are told by their first bytes and read by their own readers whatever the
// mode; anything else that is text is read in the options' mode.
class InputStage {
public:
    InputStage(int descriptor, const Options& options, const ReadBlocks& blocks, const Workers& workers);
    InputStage(const InputStage&) = delete;
    InputStage& operator=(const InputStage&) = delete;

    // The picture's cells the input's content or the input mode reads (the matrix's, or with
    // --fit their bins), their labels, and the colour map with the cells' range; no values
    // when a problem was printed, naming the file. Throws ReadError, SpoolError.
    PictureCells readCells();

    // --tiles: readCells, except that in the modes that read in row order (counts, tables,
    // .npy in C order) the cells go into pyramid as they are read, and come back spooled, without
    // values; a matrix that is held whole comes back with its values, as from readCells.
    PictureCells readCellsInto(PyramidSpool& pyramid);

    // Once the cells are read: a compressed input is read to its end, so that damage anywhere
    // fails the run, as damage in what was read does; a temporary copy is let go. Throws
    // ReadError.
    void finish();

private:
    // readCells, the range widened in colors.
    PictureCells readCells(ColorMap& colors);
    // Reads the first bytes (and decompresses) and says what they are; a refusal is printed,
    // naming the file. Throws ReadError.
    InputFormat open(const char* fileName);
    // For text and Matrix Market files, after open: the text, a byte-order mark skipped.
    void makeText();

    // The one copy a run makes of its input. A table read with --fit is read twice (its rows
    // are counted before its values are read), so one that is no regular file as it is (a
    // pipe, a terminal, compressed data) has its text copied whole into an unnamed temporary
    // file first: a regular file's then, read with the same result.
    bool spoolsText() const { return options.fit && options.mode == InputMode::Table; }

    const int descriptor;
    const Options& options;
    const ReadBlocks& blocks;
    const Workers& threads;
    std::unique_ptr<InputBytes> inputBytes;
    std::unique_ptr<SpooledText> spooled;   // with --fit, a table that is no regular file, or a compressed one
    std::unique_ptr<TextInput> textInput;
    PyramidSpool* pyramid = nullptr;   // with --tiles, where the cells go if they can go as they are read
};

#endif
