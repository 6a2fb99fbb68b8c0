#ifndef HEATMAP_TEXT_ROWBLOCKREADING_H
#define HEATMAP_TEXT_ROWBLOCKREADING_H

#include <cstddef>
#include <cstdint>

#include "input/blocks/BlockReading.h"
#include "input/formats/TableReader.h"

// Whole lines of a table's rows, added to the table in order. Blocks are cut after line
// feeds only: a lone carriage return also ends a line, but a block that started after one
// could not tell it from the first half of a CRLF the block before ends with.
class RowBlockReading : public BlockReading {
public:
    explicit RowBlockReading(TableReader& table) : table(table) {}

    const char* findCut(const char* p, const char* end) const override;
    const char* findLastCut(const char* p, const char* end) const override;
    void read(const char* p, const char* end, char before, float* buffer, Block& block) const override;
    bool accept(Block& block) override;
    void place(const float* buffer, Block& block) const override;
    std::size_t bufferLength(const BlockSizes&) const override { return 0; }
    void prepare(std::uint64_t bytes) override;

private:
    TableReader& table;
    bool roomForAll = false;
};

#endif
