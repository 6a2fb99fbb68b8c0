#include "input/blocks/RowBlockReading.h"

#include <cstring>
#include <new>

#include "core/Storage.h"
#include "input/bytes/MemorySources.h"
#include "input/formats/RowReader.h"

const char* RowBlockReading::findCut(const char* p, const char* end) const {
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return found ? static_cast<const char*>(found) : end;
}

const char* RowBlockReading::findLastCut(const char* p, const char* end) const {
    const void* found = ::memrchr(p, '\n', static_cast<std::size_t>(end - p));
    return found ? static_cast<const char*>(found) + 1 : p;
}

void RowBlockReading::read(const char* p, const char* end, char before, float*, Block& block) const {
    MemorySource text(p, end);
    // No check of the table's size here: the table makes it where it takes the rows. A block
    // whose scanner or cells find no memory is left to the one thread, as any block not read
    // whole is.
    try {
        TextScanner scanner(text, static_cast<std::size_t>(end - p) + 1);
        block.rows = std::make_unique<RowCells>();
        RowReader rows(table.rowLayout(), *block.rows);
        block.whole = !rows.readRows(scanner, table.columns(), {}) && scanner.atEnd();
    } catch (const std::bad_alloc&) {
        block.whole = false;
    }
    if (block.whole) countLines(p, end, before, block);
    else block.rows.reset();
}

// With room for every cell the text could hold, the rows are only counted in under the lock,
// and each worker copies its cells to their place, so that the copy, and the kernel's first
// touch of the table's pages, are shared out. Without that room the table may move as it
// grows, and adding copies the cells under the lock, in order.
bool RowBlockReading::accept(Block& block) {
    if (roomForAll) {
        block.destination = table.claimRows(*block.rows);
        return block.destination != nullptr;
    }
    // A table that cannot grow now may yet grow once the other workers have let go of their
    // blocks: reading on workers ends here, and the one thread reads on from this block.
    bool added = false;
    try {
        added = table.addRows(*block.rows);
    } catch (const std::bad_alloc&) {
    }
    block.rows.reset();
    return added;
}

void RowBlockReading::place(const float*, Block& block) const {
    if (!block.destination) return;
    const RowCells& rows = *block.rows;
    // A block of blank and comment lines has no cells, nor any storage for them.
    if (rows.count() > 0) std::memcpy(block.destination, rows.data(), rows.count() * sizeof(float));
    block.rows.reset();
}

// A cell takes at least a byte of text, its delimiter or its line end, but for the last field
// of a last line without a line end. The room is address space, four times the text's length:
// under a limit on that it is not taken, lest it leave too little for what one thread would
// have managed with.
void RowBlockReading::prepare(std::uint64_t bytes) {
    if (addressSpaceIsLimited()) return;
    roomForAll = table.reserveRoom(bytes + 1);
}
