#ifndef HEATMAP_TEXT_ROWCELLS_H
#define HEATMAP_TEXT_ROWCELLS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Storage.h"

// The cells of a table's rows as they are read, row after row, in storage that grows as they
// come, with the count of the rows and of the missing values among them.
class RowCells {
public:
    std::uint64_t count() const { return stored; }
    std::uint64_t rows() const { return rowCount; }
    std::uint64_t missing() const { return missingCount; }
    const float* data() const { return static_cast<const float*>(storage.data()); }

    // Room for at least count more cells after those stored; returns the room there is. Throws
    // std::bad_alloc where there is no memory for it.
    std::size_t reserve(std::size_t count) {
        if ((stored + count) * sizeof(float) > storage.size()) grow(count);
        return storage.size() / sizeof(float) - stored;
    }
    float* end() { return static_cast<float*>(storage.data()) + stored; }   // where the next cell goes
    void added(std::size_t count) { stored += count; }                       // cells written at end()
    void store(float value) {
        reserve(1);
        *end() = value;
        ++stored;
    }
    void dropFrom(std::uint64_t cell) { stored = cell; }   // the cells of a line that is no row
    void countRow(std::uint64_t missingInRow) {
        ++rowCount;
        missingCount += missingInRow;
    }
    // A row's name, where its first field is left out of the cells (row names, an index):
    // one for each row counted, in their order.
    void nameRow(std::string name) { names.push_back(std::move(name)); }
    const std::vector<std::string>& rowNames() const { return names; }
    std::vector<std::string> takeRowNames() { return std::move(names); }

    // Makes room for count more cells at once, so that claim never moves them; false, changing
    // nothing, where there is not the memory or the address space for it. Room that is never
    // written takes no memory.
    bool reserveRoom(std::uint64_t count);

    // Adds the cells, rows and row names of others after these.
    void append(const RowCells& others);
    // append without the copy: counts the rows of others in and returns where their cells go,
    // in the room reserveRoom made, for the caller to copy them there; nullptr, adding nothing,
    // where they go beyond that room.
    float* claim(const RowCells& others);

    // The cells, in storage no larger than they need.
    Storage take();

private:
    void grow(std::size_t count);

    Storage storage;
    std::uint64_t stored = 0;
    std::uint64_t rowCount = 0;
    std::uint64_t missingCount = 0;
    std::vector<std::string> names;
};

#endif
