#ifndef HEATMAP_APP_INPUTSTAGE_H
#define HEATMAP_APP_INPUTSTAGE_H

#include <memory>

#include "app/CommandLine.h"
#include "core/Workers.h"
#include "input/blocks/Blocks.h"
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

// The stage before the formats: the input's bytes, decompressed where they are gzip or zstd
// data, and what their content is. An .npy file and a Matrix Market file are told by their
// first bytes and read by their own readers whatever the mode; anything else that is text is
// read in the options' mode.
class InputStage {
public:
    InputStage(int descriptor, const Options& options, const ReadBlocks& blocks, const Workers& workers);
    InputStage(const InputStage&) = delete;
    InputStage& operator=(const InputStage&) = delete;

    // Reads the first bytes (and decompresses) and says what they are; a refusal is printed,
    // naming the file. Throws ReadError.
    InputFormat open(const char* fileName);

    // For text and Matrix Market files, after open: the text, a byte-order mark skipped. With
    // --fit, a compressed table is decompressed whole into an unnamed temporary file first
    // (as a table from a pipe is copied), since its rows are counted before its values are
    // read: the text is then a regular file's. Throws SpoolError where that copy fails.
    TextInput& text() { return *textInput; }
    InputBytes& bytes() { return *inputBytes; }
    const Workers& workers() const { return threads; }

    // Once the matrix is read: a compressed input is read to its end, so that damage anywhere
    // fails the run, as damage in what was read does. Throws ReadError.
    void finish();

private:
    void makeText();

    const int descriptor;
    const Options& options;
    const ReadBlocks& blocks;
    const Workers& threads;
    std::unique_ptr<InputBytes> inputBytes;
    std::unique_ptr<SpooledText> spooled;   // a decompressed table, with --fit
    std::unique_ptr<TextInput> textInput;
};

#endif
