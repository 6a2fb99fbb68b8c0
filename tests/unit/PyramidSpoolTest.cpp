// PyramidSpool: every level it spools is, bit for bit, what Bins over the whole matrix makes
// with that level's side, whatever stretches the cells come in, whether the rows are known
// first or only at the end, and when parts were reduced before the levels they needed existed.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/Bins.h"
#include "image/TilePyramid.h"
#include "stages/PyramidSpool.h"
#include "stages/TileFolder.h"
#include "support/Floats.h"
#include "support/RunConverter.h"

namespace {

// Cells with NaN, zeros of both signs and values whose sums round, from a fixed seed.
std::vector<float> cellsOf(std::uint64_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<float> cells;
    cells.reserve(count);
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint32_t pick = random() % 16;
        if (pick == 0) cells.push_back(std::numeric_limits<float>::quiet_NaN());
        else if (pick == 1) cells.push_back(-0.0f);
        else if (pick == 2) cells.push_back(0.0f);
        else cells.push_back(static_cast<float>(static_cast<int>(random() % 20001) - 10000) / 7.0f);
    }
    return cells;
}

// How the parts reach the spool: each reduced just before it is added, or every part reduced
// first (as workers far ahead of the one adding would), before the levels the rows turn out
// to need exist.
enum class Order { EachInTurn, AllReducedFirst };

struct Case {
    const char* name;
    std::uint64_t rows, columns;
    bool rowsKnown;
    Order order;
};

const Case kCases[] = {
    {"WideKnown", 70, 1100, true, Order::EachInTurn},
    {"TallKnown", 1300, 3, true, Order::AllReducedFirst},
    {"TallGrowing", 1300, 3, false, Order::EachInTurn},
    {"TallGrowingReducedFirst", 1300, 3, false, Order::AllReducedFirst},
    {"OneColumnGrowingReducedFirst", 2100, 1, false, Order::AllReducedFirst},
};

TEST(PyramidSpool, LevelsAreTheBinsOfTheWholeMatrix) {
    for (const Case& c : kCases) {
        for (const Reduction reduction : {Reduction::Mean, Reduction::Max, Reduction::Min, Reduction::Sum}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", reduction " << static_cast<int>(reduction));
            const std::vector<float> cells = cellsOf(c.rows * c.columns, 7);
            TempDir dir;
            TileFolder folder(dir.path("pyramid"));
            ASSERT_TRUE(folder.isOpen());
            PyramidSpool spool(folder, reduction);
            spool.begin(c.columns, c.rowsKnown ? c.rows : PyramidSpool::kUnknownRows);
            // Stretches of 1 to 997 cells, cut anywhere: inside runs, rows and bin rows.
            std::vector<PyramidSpool::Part> parts;
            parts.reserve(cells.size() / 400 + 1);   // the stretches average 499 cells
            for (std::uint64_t first = 0, k = 0; first < cells.size(); ++k) {
                const std::uint64_t count = std::min<std::uint64_t>(1 + (k * 389) % 997, cells.size() - first);
                parts.emplace_back();
                parts.back().first = first;
                parts.back().count = count;
                first += count;
            }
            if (c.order == Order::AllReducedFirst)
                for (PyramidSpool::Part& part : parts) spool.reduce(&cells[part.first], part.first, part.count, part);
            for (PyramidSpool::Part& part : parts) {
                if (c.order == Order::EachInTurn) spool.reduce(&cells[part.first], part.first, part.count, part);
                spool.add(part);
            }
            spool.finish();
            ASSERT_EQ(spool.rows(), c.rows);
            ASSERT_EQ(spool.depths(), TilePyramid(c.rows, c.columns).top());
            for (int depth = 0; depth <= spool.depths(); ++depth) {
                SCOPED_TRACE(::testing::Message() << "depth " << depth);
                std::unique_ptr<Matrix<float>> expected;   // the bins; the cells themselves at depth 0
                if (depth > 0) {
                    Bins whole(c.rows, c.columns, std::uint64_t(1) << depth, reduction);
                    whole.add(cells.data(), cells.size());
                    std::uint64_t missing = 0;
                    expected = whole.finish(missing);
                }
                ASSERT_EQ(spool.rowsAt(depth), depth == 0 ? c.rows : std::uint64_t(expected->getRows()));
                std::vector<float> row(static_cast<std::size_t>(spool.columnsAt(depth)));
                for (std::uint64_t i = 0; i < spool.rowsAt(depth); ++i) {
                    spool.read(depth, i, 0, row.size(), row.data());
                    for (std::size_t j = 0; j < row.size(); ++j) {
                        const float wanted = depth == 0 ? cells[i * c.columns + j] : expected->get(int(i), int(j));
                        ASSERT_TRUE(sameFloat(row[j], wanted))
                            << "bin " << i << ", " << j << ": " << floatText(row[j]) << " for " << floatText(wanted);
                    }
                }
            }
        }
    }
}

}  // namespace
