#ifndef HEATMAP_TEXT_TEXTINPUT_H
#define HEATMAP_TEXT_TEXTINPUT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/Workers.h"
#include "input/blocks/OnWorkers.h"
#include "input/bytes/ByteSource.h"
#include "input/formats/TableReader.h"
#include "input/numbers/TextScanner.h"

// The text of a run, from one descriptor or from a source over it: the byte source that reads
// it (with commas made points where the text is written with decimal commas), the scanner that
// reads it in order, and the workers that may read blocks of it on many threads. After reading on workers,
// scanner() is where the one thread goes on, with offsets and positions counted from the
// start of the text, so that a reader never needs to know whether workers read any of it.
class TextInput {
public:
    // blocks: how the text is cut for the workers; scannerBlockBytes: the most the scanner
    // takes from the source at once (tests make both tiny).
    TextInput(int descriptor, bool decimalComma, const Workers& workers, BlockSizes blocks = {},
              std::size_t scannerBlockBytes = TextScanner::kDefaultBlockBytes);
    // The text of another source: bytes already taken from a pipe and then the pipe's, or a
    // decompressed stream. descriptor is the pipe the workers' reader may wait on, or -1 where
    // the source is to be read as it is (it then never waits for a writer).
    TextInput(ByteSource& textSource, int descriptor, bool decimalComma, const Workers& workers, BlockSizes blocks = {},
              std::size_t scannerBlockBytes = TextScanner::kDefaultBlockBytes);
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    TextScanner& scanner() { return rest ? *rest : first; }
    const Workers& workers() const { return threads; }

    // The values that follow the scanner's position, into cells[0, count) as readFloats would
    // put them, read on the workers as far as they can be (see readValuesOnWorkers); the
    // scanner then stands after them. count is less than cellCount: the last value needed, and
    // whatever stops reading early, are the one thread's to find.
    struct Values {
        std::uint64_t count = 0;
        float low = 0.0f, high = 0.0f;   // their range, as bound() in text order makes it; when count > 0
    };
    Values readValues(float* cells, std::uint64_t cellCount);

    // The rows that follow the table's first data row, added to table as its readRows would
    // add them, read on the workers as far as they can be (see readRowsOnWorkers); the scanner
    // then stands after them.
    void readRows(TableReader& table);

    // The text's bytes [offset, offset + count) as the file holds them, before commas became
    // points; nothing where the text is no regular file, which cannot be read again.
    std::optional<std::string> original(std::uint64_t offset, std::size_t count) const;

    // The same two, with what the blocks read going where reading puts it (the bins of a
    // picture that fits, say). A reading is made for the blocks that blockSizes() gives.
    Values readValues(ValueBlockReading& reading, std::uint64_t cellCount);
    void readRows(RowBlockReading& reading);
    const BlockSizes& blockSizes() const { return blocks; }

    // How many data lines the text holds from the scanner's position, the start of a line,
    // to its end, as countDataLines finds them: the whole text is then known to be there. For
    // a regular file only, before any reading on the workers.
    std::uint64_t countDataLines();

private:
    // Where the one thread goes on after reading on the workers, if they read anything.
    template <class OnWorkers>
    void goOnAfter(OnWorkers& read) {
        if (!read.rest) return;
        held = std::move(read.held);
        rest = std::move(read.rest);
    }

    int descriptor;
    std::int64_t fileStart;   // the descriptor's offset at the start of the text, or -1: no file
    bool decimalComma;
    const Workers& threads;
    BlockSizes blocks;
    DescriptorSource bytes;
    ByteSource& text;   // bytes, or the source given
    CommaToPointSource points{text};
    ByteSource& source;
    TextScanner first;
    // Where the one thread goes on after the workers, and the text it reads first.
    std::unique_ptr<ByteSource> held;
    std::unique_ptr<TextScanner> rest;
};

#endif
