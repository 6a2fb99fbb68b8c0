// The named colour tables: hot is the colour map's own scale in bytes, gray the index itself,
// the published tables hold matplotlib's bytes at telling entries; names resolve exactly, each
// to a table of its own, and reversed() swaps the ends.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "colormap/ColorTables.h"

namespace {

std::tuple<int, int, int> channels(ColorBytes bytes) { return {bytes.red, bytes.green, bytes.blue}; }

// The first entry at which the two tables differ, or -1 when every entry agrees.
int firstDifference(const ColorTable& a, const ColorTable& b) {
    for (int k = 0; k < ColorMap::kEntries; ++k)
        if (channels(a.entries[k]) != channels(b.entries[k])) return k;
    return -1;
}

const char* const kNames[] = {"hot", "gray", "viridis", "magma", "inferno", "plasma", "cividis", "coolwarm"};

}  // namespace

TEST(ColorTablesTest, HotIsTheColorMapThroughToBytes) {
    const std::optional<ColorTable> hot = findColorTable("hot");
    ASSERT_TRUE(hot);
    const ColorMap map;
    for (int k = 0; k < ColorMap::kEntries; ++k) {
        SCOPED_TRACE(::testing::Message() << "entry " << k);
        EXPECT_EQ(channels(hot->entries[k]), channels(toBytes(map.entry(k))));
    }
}

// The default missing colour is grey where no entry has it, magenta where grey is taken, and
// where both are, the first colour above grey that is free: never an entry.
TEST(ColorTablesTest, TheDefaultMissingColorIsNoEntry) {
    ColorTable table{};
    for (ColorBytes& entry : table.entries) entry = {1, 2, 3};
    EXPECT_EQ(channels(defaultMissingColor(table)), std::make_tuple(128, 128, 128));
    table.entries[200] = {128, 128, 128};
    EXPECT_EQ(channels(defaultMissingColor(table)), std::make_tuple(255, 0, 255));
    table.entries[0] = {255, 0, 255};
    table.entries[17] = {128, 128, 129};
    table.entries[18] = {128, 128, 130};
    EXPECT_EQ(channels(defaultMissingColor(table)), std::make_tuple(128, 128, 131));
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const ColorTable named = *findColorTable(name);
        for (const ColorTable& either : {named, reversed(named)}) {
            const ColorBytes missing = defaultMissingColor(either);
            for (const ColorBytes& entry : either.entries) EXPECT_NE(channels(entry), channels(missing));
        }
    }
}

TEST(ColorTablesTest, GrayIsTheIndexInEveryChannel) {
    const std::optional<ColorTable> gray = findColorTable("gray");
    ASSERT_TRUE(gray);
    for (int k = 0; k < ColorMap::kEntries; ++k) EXPECT_EQ(channels(gray->entries[k]), std::make_tuple(k, k, k));
}

// Both ends and the middle of each published table, as matplotlib 3.6 gives them. The ends tell
// apart tables that begin alike (magma and inferno share entries 0 and 1), and coolwarm's middle
// is its near-neutral grey, where a shifted index shows at once (127 is 220, 220, 221).
TEST(ColorTablesTest, TellingEntriesHaveTheirBytes) {
    struct Entry { const char* name; int k; int red, green, blue; };
    const Entry entries[] = {
        {"hot", 0, 2, 0, 0},             {"hot", 255, 255, 255, 255},
        {"viridis", 0, 68, 1, 84},       {"viridis", 128, 32, 144, 140},   {"viridis", 255, 253, 231, 36},
        {"magma", 0, 0, 0, 3},           {"magma", 128, 182, 54, 121},     {"magma", 255, 251, 252, 191},
        {"inferno", 0, 0, 0, 3},         {"inferno", 128, 187, 55, 84},    {"inferno", 255, 252, 254, 164},
        {"plasma", 0, 12, 7, 134},       {"plasma", 128, 203, 71, 119},    {"plasma", 255, 239, 248, 33},
        {"cividis", 0, 0, 34, 77},       {"cividis", 128, 124, 123, 120},  {"cividis", 255, 253, 231, 55},
        {"coolwarm", 0, 58, 76, 192},    {"coolwarm", 128, 221, 220, 219}, {"coolwarm", 255, 179, 3, 38},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(::testing::Message() << entry.name << " entry " << entry.k);
        const std::optional<ColorTable> table = findColorTable(entry.name);
        ASSERT_TRUE(table);
        EXPECT_EQ(channels(table->entries[entry.k]), std::make_tuple(entry.red, entry.green, entry.blue));
    }
}

TEST(ColorTablesTest, NamesListEveryTableInOrderEachOfItsOwn) {
    EXPECT_EQ(colorTableNames(), std::vector<std::string>(std::begin(kNames), std::end(kNames)));
    std::vector<ColorTable> tables;
    for (const std::string& name : colorTableNames()) {
        const std::optional<ColorTable> table = findColorTable(name);
        ASSERT_TRUE(table) << name;
        tables.push_back(*table);
    }
    // Two names sent to one table would pass every check of a single table.
    for (std::size_t a = 0; a < tables.size(); ++a)
        for (std::size_t b = a + 1; b < tables.size(); ++b)
            EXPECT_NE(firstDifference(tables[a], tables[b]), -1) << kNames[a] << " and " << kNames[b];
}

TEST(ColorTablesTest, OnlyExactNamesResolve) {
    // Case, surrounding spaces, a prefix, matplotlib's "_r" spelling of a reversed map, and a
    // known name followed by a NUL, which a lookup through c_str() would accept.
    const std::string_view unknown[] = {"", "Viridis", "HOT", " hot", "hot ", "vir", "viridis_r",
                                        std::string_view("hot\0", 4), "jet"};
    for (const std::string_view name : unknown)
        EXPECT_FALSE(findColorTable(name)) << "\"" << std::string(name) << "\" (" << name.size() << " bytes)";
}

TEST(ColorTablesTest, ReversedSwapsTheEnds) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const std::optional<ColorTable> table = findColorTable(name);
        ASSERT_TRUE(table);
        const ColorTable flipped = reversed(*table);
        for (int k = 0; k < ColorMap::kEntries; ++k)
            ASSERT_EQ(channels(flipped.entries[k]), channels(table->entries[ColorMap::kEntries - 1 - k])) << "entry " << k;
        EXPECT_EQ(firstDifference(reversed(flipped), *table), -1);
    }
}

// As matplotlib's users write the names: any case, and NAME_r for the table from its other end;
// nothing else is folded, so a typo is still refused rather than read as some other table.
TEST(ColorTablesTest, NamesAsWrittenFoldCaseAndReadTheReversedSuffix) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const std::optional<ColorTable> table = findColorTable(name);
        ASSERT_TRUE(table);
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        std::string mixed = name;
        mixed[0] = upper[0];
        for (const std::string& spelling : {std::string(name), upper, mixed}) {
            SCOPED_TRACE(spelling);
            const std::optional<ColorTable> asWritten = findColorTableAsWritten(spelling);
            ASSERT_TRUE(asWritten);
            EXPECT_EQ(firstDifference(*asWritten, *table), -1);
            for (const char* suffix : {"_r", "_R"}) {
                const std::optional<ColorTable> flipped = findColorTableAsWritten(spelling + suffix);
                ASSERT_TRUE(flipped) << suffix;
                EXPECT_EQ(firstDifference(*flipped, reversed(*table)), -1) << suffix;
            }
        }
    }
    const std::string_view unknown[] = {"", "_r", " hot", "hot ", "vir_r", "viridis_", "viridis_r_r", "viridis-r",
                                        "viridis_rev", std::string_view("hot\0", 4), std::string_view("hot\0_r", 6)};
    for (const std::string_view name : unknown)
        EXPECT_FALSE(findColorTableAsWritten(name)) << "\"" << std::string(name) << "\" (" << name.size() << " bytes)";
}
