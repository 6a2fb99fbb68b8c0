// Fuzzes the .npy reader on arbitrary bytes as a file's whole: the header, and where it holds
// an array heatmap paints, its data. The two ways the program reads a file must agree: in
// order from a source (a pipe, a decompressed stream) and at the file's offsets on three
// workers, in the header they read, the cells bit for bit, the range and the missing count,
// or the same reason for refusing it. Data in row order is read a third and a fourth way,
// handed out a block at a time (as --fit reads it), in order and on three workers: the blocks
// put together must be the same cells, with the same NaN count or refusal. A harness bounds
// its own memory: arrays of more than a million cells are only parsed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "support/Floats.h"
#include "input/bytes/MemorySources.h"
#include "input/formats/NpyReader.h"

namespace {

constexpr std::uint64_t kMostCells = 1 << 20;

std::string path;   // the file the bytes are written to, once for each input

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_npy_reader: %s\n", what);
    std::abort();
}

// What one way of reading gave.
struct Outcome {
    std::string refusal;   // the ReadError's reason, or empty
    NpyHeader header;
    std::vector<float> cells;
    NpyCells range;
    // Where the layout is in row order, what the blocks gave, put in place by their cells.
    std::vector<float> blockCells;
    std::uint64_t blockMissing = 0;
};

// Takes blocks in any order into their places in cells.
NpyCellsTaker intoPlace(std::vector<float>& cells) {
    return [&cells](std::uint64_t, std::uint64_t first, const float* block, std::uint64_t count) {
        if (first + count > cells.size()) fail("a block beyond the cells");
        std::memcpy(cells.data() + first, block, static_cast<std::size_t>(count) * sizeof(float));
    };
}

bool sameCells(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!sameFloat(a[k], b[k])) return false;
    return true;
}

// The layout of a header heatmap paints and this harness reads whole, or nothing.
const NpyLayout* readable(const std::variant<NpyLayout, std::string>& layout) {
    const NpyLayout* read = std::get_if<NpyLayout>(&layout);
    if (!read || read->rows > kMostCells || read->columns > kMostCells || read->rows * read->columns > kMostCells)
        return nullptr;
    return read;
}

Outcome inOrder(const std::string& bytes) {
    Outcome outcome;
    MemorySource source(bytes.data(), bytes.data() + bytes.size());
    try {
        outcome.header = readNpyHeader(NpyBytes::inOrderFrom(source), 0);
        const std::variant<NpyLayout, std::string> layout = npyLayoutOf(outcome.header);
        if (const NpyLayout* read = readable(layout)) {
            outcome.cells.resize(static_cast<std::size_t>(read->rows * read->columns));
            outcome.range = readNpyData(NpyBytes::inOrderFrom(source), outcome.header.dataOffset, *read, outcome.cells.data(), Workers(1));
            if (npyInRowOrder(*read)) {   // the data was whole, so it starts inside the bytes
                MemorySource again(bytes.data() + outcome.header.dataOffset, bytes.data() + bytes.size());
                outcome.blockCells.assign(outcome.cells.size(), 7.0f);
                outcome.blockMissing = readNpyBlocks(NpyBytes::inOrderFrom(again), 0, *read, Workers(1), intoPlace(outcome.blockCells));
            }
        }
    } catch (const ReadError& error) {
        outcome.refusal = error.what();
    }
    return outcome;
}

Outcome atOffsets(int descriptor) {
    Outcome outcome;
    try {
        outcome.header = readNpyHeader(NpyBytes::atOffsetsOf(descriptor), 0);
        const std::variant<NpyLayout, std::string> layout = npyLayoutOf(outcome.header);
        if (const NpyLayout* read = readable(layout)) {
            outcome.cells.resize(static_cast<std::size_t>(read->rows * read->columns));
            outcome.range = readNpyData(NpyBytes::atOffsetsOf(descriptor), outcome.header.dataOffset, *read, outcome.cells.data(),
                                        Workers(3));
            if (npyInRowOrder(*read)) {
                outcome.blockCells.assign(outcome.cells.size(), 7.0f);
                outcome.blockMissing = readNpyBlocks(NpyBytes::atOffsetsOf(descriptor), outcome.header.dataOffset, *read,
                                                     Workers(3), intoPlace(outcome.blockCells));
            }
        }
    } catch (const ReadError& error) {
        outcome.refusal = error.what();
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (path.empty()) {
        char name[] = "/tmp/fuzz_npy_reader.XXXXXX";
        const int made = ::mkstemp(name);
        if (made < 0) fail("could not make a temporary file");
        ::close(made);
        path = name;
        std::atexit([] { std::remove(path.c_str()); });
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const int descriptor = ::open(path.c_str(), O_RDWR | O_TRUNC);
    if (descriptor < 0 || ::write(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        fail("could not write the temporary file");
    const Outcome a = inOrder(bytes), b = atOffsets(descriptor);
    ::close(descriptor);
    if (a.refusal != b.refusal) fail("the two ways refuse differently");
    if (!a.refusal.empty()) return 0;
    if (a.header.descr != b.header.descr || a.header.shape != b.header.shape ||
        a.header.fortranOrder != b.header.fortranOrder || a.header.dataOffset != b.header.dataOffset)
        fail("the two ways read different headers");
    if (!sameCells(a.cells, b.cells)) fail("the two ways read different cells");
    if (!sameFloat(a.range.low, b.range.low) || !sameFloat(a.range.high, b.range.high) || a.range.missing != b.range.missing)
        fail("the two ways find different ranges");
    std::uint64_t nans = 0;
    for (const float cell : a.cells) {
        if (cell != cell && floatBits(cell) != floatBits(kNaN)) fail("a NaN other than the missing value");
        nans += cell != cell;
    }
    if (nans != a.range.missing) fail("the missing count is not the NaNs'");
    for (const Outcome* way : {&a, &b}) {
        if (way->blockCells.empty()) continue;
        if (!sameCells(way->blockCells, a.cells)) fail("the blocks put together are other cells");
        if (way->blockMissing != a.range.missing) fail("the blocks count other NaNs");
    }
    return 0;
}
