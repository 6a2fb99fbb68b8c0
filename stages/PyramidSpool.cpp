#include "stages/PyramidSpool.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "image/TilePyramid.h"
#include "stages/TileFolder.h"

namespace {

// The spool holds floats as this machine lays them out: only this run reads them back.
void writeAt(int descriptor, const float* values, std::uint64_t count, std::uint64_t offset) {
    const char* bytes = reinterpret_cast<const char*>(values);
    for (std::uint64_t left = count * sizeof(float); left > 0;) {
        const ssize_t written = ::pwrite(descriptor, bytes, std::size_t(left), off_t(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw PyramidSpoolError(std::string("could not write a spool file: ") + std::strerror(errno));
        bytes += written;
        offset += std::uint64_t(written);
        left -= std::uint64_t(written);
    }
}

void readAt(int descriptor, float* values, std::uint64_t count, std::uint64_t offset) {
    char* bytes = reinterpret_cast<char*>(values);
    for (std::uint64_t left = count * sizeof(float); left > 0;) {
        const ssize_t got = ::pread(descriptor, bytes, std::size_t(left), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0)
            throw PyramidSpoolError(std::string("could not read a spool file back: ") +
                                    (got == 0 ? "it ended early" : std::strerror(errno)));
        bytes += got;
        offset += std::uint64_t(got);
        left -= std::uint64_t(got);
    }
}

// range widened by the range of the values that come after its own, as bound() on each of
// them in turn would widen it.
void widen(ColorMap& range, const ColorMap& after) {
    if (!(after.getMinValue() <= after.getMaxValue())) return;   // no value
    range.bound(after.getMinValue());
    range.bound(after.getMaxValue());
}

// The cells read back a buffer at a time when a level comes late or a part lacks it.
constexpr std::uint64_t kReadBackCells = std::uint64_t(1) << 20;

}  // namespace

PyramidSpool::PyramidSpool(TileFolder& folder, Reduction reduction) : folder(folder), reduction(reduction) {}

PyramidSpool::~PyramidSpool() {
    if (topDescriptor >= 0) ::close(topDescriptor);
    for (const std::unique_ptr<Level>& level : levels)
        if (level && level->descriptor >= 0) ::close(level->descriptor);
}

void PyramidSpool::begin(std::uint64_t columns, std::uint64_t rows) {
    assert(nextCell == 0);
    columnCount = columns;
    knownRows = rows;
    rowCount = rows == kUnknownRows ? 0 : rows;
    if (columns == 0) return;   // no cell will come, and no file is needed
    topDescriptor = folder.openSpool();
    if (topDescriptor < 0) throw PyramidSpoolError(folder.error());
    growFor(rows == kUnknownRows ? 0 : rows * columns);
}

void PyramidSpool::growFor(std::uint64_t cellsAdded) {
    // Levels depend on the longer side alone, so the matrix's orientation makes no difference.
    const std::uint64_t rowsSoFar = (cellsAdded + columnCount - 1) / columnCount;
    const int wanted = TilePyramid(rowsSoFar, columnCount).top();
    while (depths() < wanted) addLevel();
}

void PyramidSpool::addLevel() {
    const int depth = depths() + 1;
    if (depth >= kMostDepths) throw PyramidSpoolError("the matrix has too many rows for a pyramid");
    auto level = std::make_unique<Level>();
    level->descriptor = folder.openSpool();
    if (level->descriptor < 0) throw PyramidSpoolError(folder.error());
    level->reducer = std::make_unique<Bins>(sideOf(depth), columnCount, sideOf(depth), reduction);
    levels[std::size_t(depth)] = std::move(level);
    depthCount.store(depth, std::memory_order_release);
    // A level that a table's rows make necessary only once they pass its top's reach: the
    // cells before come back from the top level's file, in order.
    addFromTop(depth, 0, nextCell);
}

void PyramidSpool::reduce(const float* cells, std::uint64_t first, std::uint64_t count, Part& part) const {
    part.first = first;
    part.count = count;
    part.notPositive = 0;
    part.positive = ColorMap();
    const int depthsNow = depths();
    part.depths = depthsNow;
    part.pieces.resize(std::size_t(depthsNow));   // a part made again keeps its pieces' storage
    if (count == 0) return;
    writeAt(topDescriptor, cells, count, first * sizeof(float));
    for (std::uint64_t k = 0; k < count; ++k) {
        const float cell = cells[k];
        if (cell > 0) part.positive.bound(cell);
        part.notPositive += cell <= 0;   // NaN fails both tests
    }
    for (int depth = 1; depth <= depthsNow; ++depth) split(depth, cells, first, count, part.pieces[std::size_t(depth - 1)]);
}

void PyramidSpool::split(int depth, const float* cells, std::uint64_t first, std::uint64_t count, Piece& piece) const {
    const Bins& reducer = *levels[std::size_t(depth)]->reducer;
    const std::uint64_t rowCells = binRowCells(depth), end = first + count;
    // [first, headEnd): inside the bin row begun before; [headEnd, wholeEnd): whole bin rows;
    // [wholeEnd, end): the start of the bin row after them. The last bin row of a matrix
    // whose rows are known may be shorter: it is never whole here, and comes in as a tail.
    const std::uint64_t headEnd = first % rowCells == 0 ? first : std::min(end, (first / rowCells + 1) * rowCells);
    const std::uint64_t wholeEnd = std::max(headEnd, end / rowCells * rowCells);
    piece.headRow = first / rowCells;
    piece.hasHead = headEnd > first;
    if (piece.hasHead) reducer.reduce(cells, first - piece.headRow * rowCells, headEnd - first, piece.head);
    piece.wholeRows = (wholeEnd - headEnd) / rowCells;
    piece.wholeRange = ColorMap();
    piece.wholePositive = ColorMap();
    if (piece.wholeRows > 0) {
        // Into the thread's own buffers, kept from block to block and level to level, since
        // the bins go to the file here and are not needed after: Bins of their own would map
        // and unmap fresh memory for every block and level, and each unmapping interrupts
        // every core the program runs on. Per thread rather than per part, as many more parts
        // than threads may be waiting their turn.
        thread_local std::vector<float> wholeBins;
        thread_local std::vector<Bins::Tally> room;
        const std::uint64_t width = columnsAt(depth);
        wholeBins.resize(static_cast<std::size_t>(piece.wholeRows * width));
        reducer.reduceWholeRows(cells + (headEnd - first), piece.wholeRows, room, wholeBins.data());
        for (std::uint64_t i = 0; i < piece.wholeRows; ++i) {
            const float* row = wholeBins.data() + i * width;
            piece.wholeRange.boundAll(row, std::size_t(width));
            for (std::size_t j = 0; j < width; ++j)
                if (row[j] > 0) piece.wholePositive.bound(row[j]);
        }
        writeAt(levels[std::size_t(depth)]->descriptor, wholeBins.data(), piece.wholeRows * width,
                headEnd / rowCells * width * sizeof(float));
    }
    piece.tailRow = wholeEnd / rowCells;
    piece.hasTail = end > wholeEnd;
    if (piece.hasTail) reducer.reduce(cells + (wholeEnd - first), 0, end - wholeEnd, piece.tail);
}

void PyramidSpool::add(const Part& part) {
    assert(part.first == nextCell);
    if (part.count == 0) return;
    notPositive += part.notPositive;
    widen(positive, part.positive);
    // Levels made since the part was reduced (by the parts before it) lack its pieces.
    const int depthsBefore = depths();
    for (int depth = 1; depth <= depthsBefore; ++depth) {
        if (depth <= part.depths) addPiece(depth, part.pieces[std::size_t(depth - 1)]);
        else addFromTop(depth, part.first, part.count);
    }
    nextCell += part.count;
    // The levels these rows make necessary get every cell so far, this part's too.
    growFor(nextCell);
}

void PyramidSpool::addPiece(int depth, const Piece& piece) {
    Level& level = *levels[std::size_t(depth)];
    if (piece.hasHead) {
        Bins& bins = openRow(depth, piece.headRow);
        bins.add(piece.head);
        if (bins.next() == bins.cellCount()) finishOpenRow(depth);
    }
    widen(level.range, piece.wholeRange);
    widen(level.positive, piece.wholePositive);
    if (piece.hasTail) {
        Bins& bins = openRow(depth, piece.tailRow);
        bins.add(piece.tail);
        if (bins.next() == bins.cellCount()) finishOpenRow(depth);
    }
}

void PyramidSpool::add(const float* cells, std::uint64_t count) {
    reduce(cells, nextCell, count, scratch);
    add(scratch);
}

void PyramidSpool::addFromTop(int depth, std::uint64_t first, std::uint64_t count) {
    readBack.resize(std::size_t(std::min(count, kReadBackCells)));
    for (std::uint64_t at = first; at < first + count;) {
        const std::uint64_t chunk = std::min(kReadBackCells, first + count - at);
        readAt(topDescriptor, readBack.data(), chunk, at * sizeof(float));
        split(depth, readBack.data(), at, chunk, scratchPiece);
        addPiece(depth, scratchPiece);
        at += chunk;
    }
}

Bins& PyramidSpool::openRow(int depth, std::uint64_t row) {
    Level& level = *levels[std::size_t(depth)];
    if (level.open && level.openRow == row) return *level.open;
    assert(!level.open);   // a bin row is finished as its last cell comes
    // The last bin row of a matrix whose rows are known holds only those rows; otherwise a
    // bin row is full until the end says how many of its rows came.
    const std::uint64_t rows = knownRows == kUnknownRows ? sideOf(depth) : std::min(sideOf(depth), knownRows - row * sideOf(depth));
    level.open = std::make_unique<Bins>(rows, columnCount, sideOf(depth), reduction);
    level.openRow = row;
    return *level.open;
}

void PyramidSpool::finishOpenRow(int depth) {
    Level& level = *levels[std::size_t(depth)];
    std::uint64_t missing = 0;
    const std::unique_ptr<Matrix<float>> bins = level.open->finish(missing);
    level.open.reset();
    const float* row = bins->row(0);
    const std::size_t width = std::size_t(bins->getColumns());
    level.range.boundAll(row, width);
    for (std::size_t j = 0; j < width; ++j)
        if (row[j] > 0) level.positive.bound(row[j]);
    writeRows(depth, *bins, 1, level.openRow);
}

void PyramidSpool::writeRows(int depth, const Matrix<float>& bins, std::uint64_t rows, std::uint64_t firstRow) const {
    const std::uint64_t width = std::uint64_t(bins.getColumns());
    writeAt(levels[std::size_t(depth)]->descriptor, bins.row(0), rows * width, firstRow * width * sizeof(float));
}

void PyramidSpool::finish() {
    if (columnCount == 0) return;
    rowCount = nextCell / columnCount;
    for (int depth = 1; depth <= depths(); ++depth)
        if (levels[std::size_t(depth)]->open) finishOpenRow(depth);
}

void PyramidSpool::read(int depth, std::uint64_t row, std::uint64_t column, std::uint64_t count, float* into) const {
    const int descriptor = depth == 0 ? topDescriptor : levels[std::size_t(depth)]->descriptor;
    readAt(descriptor, into, count, (row * columnsAt(depth) + column) * sizeof(float));
}

void PyramidSpool::discard(int depth) const {
    const int descriptor = depth == 0 ? topDescriptor : levels[std::size_t(depth)]->descriptor;
    if (descriptor >= 0) static_cast<void>(::ftruncate(descriptor, 0));
}
