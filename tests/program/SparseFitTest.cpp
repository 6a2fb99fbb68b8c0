// Matrix Market and triplet files with --fit are reduced into bins from their entries, never
// laid out whole: each picture, range line and count of missing cells is the one the same
// matrix written out as a table gives (the table's cells go into the bins in text order), for
// every reduction and a few boxes; and a matrix that declares 50000 x 50000 cells converts
// under a limit on the address space that its cells (10 GB) could never be held in.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/NamedCase.h"
#include "support/RunConverter.h"

namespace {

enum class Sparse { General, Symmetric, Skew, Pattern, Integer, Triplets };

struct SparseCase : NamedCase {
    Sparse kind;
    int rows, columns;
    int density;   // an entry in about density of every 8 cells (of the lower triangle, where mirrored)
};

const SparseCase kCases[] = {
    {"General", Sparse::General, 23, 31, 2},     {"GeneralNearlyFull", Sparse::General, 17, 13, 7},
    {"Symmetric", Sparse::Symmetric, 29, 29, 3}, {"SkewSymmetric", Sparse::Skew, 26, 26, 3},
    {"Pattern", Sparse::Pattern, 19, 37, 2},     {"Integer", Sparse::Integer, 31, 22, 4},
    {"Triplets", Sparse::Triplets, 21, 27, 3},
};

// Values that make a sum's order and a bin's first zero show: both zeros, large and small
// magnitudes, both signs; NaN for triplets. As %.9g writes them, so both readers read the
// same floats.
std::string valueText(std::mt19937& random, Sparse kind, float& value) {
    const float kinds[] = {0.0f, -0.0f, 1e20f, -1e20f, 0.1f, -2.5f, 3.3e-5f, 7.0f, 1.0f / 3};
    if (kind == Sparse::Pattern) value = 1;
    else if (kind == Sparse::Integer) value = static_cast<float>(static_cast<int>(random() % 19) - 9);
    else value = kinds[random() % 9];
    if (kind == Sparse::Triplets && random() % 9 == 0) value = std::numeric_limits<float>::quiet_NaN();
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return value != value ? "nan" : text;
}

// The case's sparse text and the table of its cells, absent ones 0 (Matrix Market) or nan.
void writeCase(const SparseCase& c, std::string& sparse, std::string& table) {
    std::mt19937 random(static_cast<unsigned>(c.rows * 131 + c.columns));
    const bool mirrored = c.kind == Sparse::Symmetric || c.kind == Sparse::Skew;
    std::vector<std::string> cells(std::size_t(c.rows) * c.columns, c.kind == Sparse::Triplets ? "nan" : "0");
    std::string entries;
    int count = 0;
    for (int i = 0; i < c.rows; ++i)
        for (int j = 0; j < c.columns; ++j) {
            // Triplets name every row and column at least once, so that the table has them all.
            const bool needed = c.kind == Sparse::Triplets && (i == j % c.rows || j == i % c.columns);
            if ((mirrored && (j > i || (c.kind == Sparse::Skew && i == j))) || (!needed && int(random() % 8) >= c.density))
                continue;
            float value = 0;
            const std::string text = valueText(random, c.kind, value);
            cells[std::size_t(i) * c.columns + j] = text;
            if (mirrored && i != j) {
                char negated[32];
                std::snprintf(negated, sizeof negated, "%.9g", static_cast<double>(c.kind == Sparse::Skew ? -value : value));
                cells[std::size_t(j) * c.columns + i] = negated;
            }
            // Entries in no order: each line goes first or last.
            const std::string line = c.kind == Sparse::Triplets
                                         ? std::to_string(i * 10) + " " + std::to_string(j) + ".5 " + text + "\n"
                                         : std::to_string(i + 1) + " " + std::to_string(j + 1) +
                                               (c.kind == Sparse::Pattern ? "" : " " + text) + "\n";
            entries = random() % 2 ? line + entries : entries + line;
            ++count;
        }
    const char* const banners[] = {"real general", "real symmetric", "real skew-symmetric", "pattern general",
                                   "integer general"};
    sparse = c.kind == Sparse::Triplets ? entries
                                        : "%%MatrixMarket matrix coordinate " + std::string(banners[int(c.kind)]) + "\n" +
                                              std::to_string(c.rows) + " " + std::to_string(c.columns) + " " +
                                              std::to_string(count) + "\n" + entries;
    table.clear();
    for (int i = 0; i < c.rows; ++i)
        for (int j = 0; j < c.columns; ++j) table += cells[std::size_t(i) * c.columns + j] + (j + 1 < c.columns ? " " : "\n");
}

class SparseFit : public ::testing::TestWithParam<SparseCase> {};

TEST_P(SparseFit, BinsAreTheTablesBins) {
    const SparseCase& c = GetParam();
    TempDir dir;
    std::string sparse, table;
    writeCase(c, sparse, table);
    const std::string name = c.kind == Sparse::Triplets ? "in.txt" : "in.mtx";
    dir.write(name, sparse);
    dir.write("table.txt", table);
    for (const char* fit : {"--fit=5x5", "--fit=9x4", "--fit=1x1", "--fit=13x13"}) {
        for (const char* reduce : {"--reduce=mean", "--reduce=max", "--reduce=min", "--reduce=sum"}) {
            SCOPED_TRACE(std::string(fit) + " " + reduce);
            std::vector<std::string> args = {fit, reduce, dir.path(name), dir.path("out.png")};
            if (c.kind == Sparse::Triplets) args.insert(args.begin(), "--triplets");
            const RunResult run = runProgram(args, dir.path("out.png"));
            // --keep-labels: the table's first line is data whatever it holds.
            const RunResult plain =
                runProgram({"-t", "--keep-labels", fit, reduce, dir.path("table.txt"), dir.path("table.png")},
                           dir.path("table.png"));
            EXPECT_EQ(run.exitCode, 0) << run.out;
            EXPECT_EQ(run.out, plain.out);
            EXPECT_EQ(run.err, plain.err);
            EXPECT_TRUE(run.outputBytes == plain.outputBytes) << "the pictures differ";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, SparseFit, ::testing::ValuesIn(kCases), CaseName());

// Under a limit on the address space some 64 MiB above what a tiny run takes, a Matrix Market
// file of 50000 x 50000 cells and 3 entries, and 20000 triplets on a diagonal (20000 x 20000
// cells), convert with --fit; the Matrix Market file without --fit runs out of memory, which
// shows the limit bites.
TEST(SparseFitMemory, FollowsTheEntries) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
    TempDir dir;
    const unsigned long long step = 256ull << 10;
    unsigned long long least = 4ull << 20;
    while (least < (64ull << 20) && runConverter("1 1 5", least).exitCode != 0) least += step;
    const unsigned long long limit = least + (64ull << 20);
    dir.write("m.mtx", "%%MatrixMarket matrix coordinate real general\n50000 50000 3\n1 1 1.5\n25000 30000 -2\n"
                       "50000 50000 4\n");
    std::string diagonal;
    for (int k = 0; k < 20000; ++k) diagonal += std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k % 7 + 1) + "\n";
    dir.write("d.txt", diagonal);
    struct Case {
        std::vector<std::string> options;
        const char* input;
        int exitCode;
        const char* out;
    };
    const Case cases[] = {
        {{"--fit=100x100"}, "m.mtx", 0, "UNIX\nMin: -2 Max: 4\n"},
        {{"--fit=100x100", "--reduce=sum"}, "m.mtx", 0, "UNIX\nMin: -2 Max: 4\n"},
        {{"--triplets", "--fit=100x100"}, "d.txt", 0, "UNIX\nMin: 1 Max: 7\n"},
        {{}, "m.mtx", 1, "UNIX\nNot enough memory to convert "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), {"-j", "1"});
        args.push_back(dir.path(c.input));
        args.push_back(dir.path("out.png"));
        SCOPED_TRACE(args.front() + " ... " + c.input + " under " + std::to_string(limit >> 20) + " MiB");
        ChildSetup setup;
        setup.addressSpaceBytes = limit;
        const RunResult run = runProgram(args, setup, dir.path("out.png"));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_EQ(run.out.substr(0, std::string(c.out).size()), c.out);
    }
}

}  // namespace
