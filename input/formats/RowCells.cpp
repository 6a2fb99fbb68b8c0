/*
 * Keeps cells in one growing buffer, sized in bytes while the counts are in floats. Another
 * RowCells joins either by append, which copies, or by claim, which needs the room made by
 * reserveRoom beforehand and leaves the copying to the caller. take ends the use by moving the
 * buffer out.
 */
#include "input/formats/RowCells.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

void RowCells::grow(std::size_t count) {
    // Half as much again each time: with the pages moved rather than copied, growing costs no
    // second copy of the table.
    std::uint64_t grown = storage.size() + storage.size() / 2;
    if (grown < (stored + count) * sizeof(float)) grown = (stored + count) * sizeof(float);
    // From empty, a request for one cell goes from 0 to 4 bytes and then to 1 MiB, room for 262144
    // floats.
    if (grown < (std::uint64_t(1) << 20)) grown = std::uint64_t(1) << 20;
    storage.resize(grown);
}

bool RowCells::reserveRoom(std::uint64_t count) {
    const std::uint64_t most = std::numeric_limits<std::size_t>::max() / sizeof(float);
    // Subtracting keeps a huge count from wrapping the sum.
    if (count > most - stored) return false;
    const std::uint64_t bytes = (stored + count) * sizeof(float);
    if (bytes <= storage.size()) return true;
    try {
        storage.resize(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void RowCells::append(const RowCells& others) {
    const std::size_t count = others.stored;
    if (count > 0) {   // rows that are all blank or comment lines have no storage
        // Must precede end(), as growing may move the cells.
        reserve(count);
        std::memcpy(end(), others.data(), count * sizeof(float));
    }
    stored += count;
    rowCount += others.rowCount;
    missingCount += others.missingCount;
    names.insert(names.end(), others.names.begin(), others.names.end());
}

float* RowCells::claim(const RowCells& others) {
    if ((stored + others.stored) * sizeof(float) > storage.size()) return nullptr;
    float* const to = end();
    // From here count() includes cells not yet written.
    stored += others.stored;
    rowCount += others.rowCount;
    missingCount += others.missingCount;
    names.insert(names.end(), others.names.begin(), others.names.end());
    return to;
}

Storage RowCells::take() {
    // Cuts off the spare room growth left.
    storage.resize(stored * sizeof(float));
    return std::move(storage);
}
