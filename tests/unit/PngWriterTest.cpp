// PngWriter: the chunks and pixels of indexed and true-colour files of every small shape, read
// back by the decoder of PngFiles.h, and the settings reaching libpng.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "heatmap/Features.h"
#include "support/Bytes.h"
#include "support/Images.h"
#include "support/PngFiles.h"
#include "support/PngWriter.h"

// The program tells a build without PNG output by kHasPng, which must say so wherever the
// tests' writer is built: only beside the program's PNG output.
static_assert(kHasPng, "heatmap/Features.h says there is no PNG output in a build with the PNG writer");

namespace {

struct SettingsCase {
    const char* name;
    PngSettings settings;
};

PngSettings withFilter(PngFilter filter, int level = PngSettings{}.compressionLevel,
                       PngStrategy strategy = PngStrategy::Automatic) {
    PngSettings settings;
    settings.compressionLevel = level;
    settings.filter = filter;
    settings.strategy = strategy;
    return settings;
}

// Every filter, and the levels and strategies at their ends: each is another path through
// libpng's filters and zlib.
const SettingsCase kSettingsCases[] = {
    {"defaults", PngSettings{}},
    {"none", withFilter(PngFilter::None)},
    {"sub", withFilter(PngFilter::Sub)},
    {"up", withFilter(PngFilter::Up)},
    {"average", withFilter(PngFilter::Average)},
    {"paeth", withFilter(PngFilter::Paeth)},
    {"all", withFilter(PngFilter::All)},
    {"stored", withFilter(PngFilter::None, 0)},
    {"paeth level 9", withFilter(PngFilter::Paeth, 9)},
    {"up, run lengths", withFilter(PngFilter::Up, 1, PngStrategy::Rle)},
    {"sub, Huffman only", withFilter(PngFilter::Sub, 6, PngStrategy::HuffmanOnly)},
};

}  // namespace

TEST(PngWriterTest, IndexedPicturesOfEveryShapeDecodeToTheirPixels) {
    // 200 colours: indices that an off-by-one of the palette would move past its end.
    const std::vector<ColorBytes> palette = patternPalette(200);
    for (const SettingsCase& setting : kSettingsCases)
        for (int height = 1; height <= 3; ++height)
            for (int width = 1; width <= 9; ++width) {
                SCOPED_TRACE(::testing::Message() << setting.name << ", " << width << " x " << height);
                DecodedPng png;
                ASSERT_TRUE(decodePng(indexedFile(PngWriter(setting.settings), width, height, palette), png));
                EXPECT_EQ(png.colorType, 3);
                EXPECT_EQ(png.width, width);
                EXPECT_EQ(png.height, height);
                EXPECT_EQ(png.palette.size(), 3 * palette.size());
                EXPECT_EQ(patternDifference(png, &palette), "");
                EXPECT_EQ(chunkTypes(png).find("tRNS"), std::string::npos);
            }
}

TEST(PngWriterTest, TrueColorPicturesOfEveryShapeDecodeToTheirPixels) {
    for (const SettingsCase& setting : kSettingsCases)
        for (int height = 1; height <= 3; ++height)
            for (int width = 1; width <= 9; ++width) {
                SCOPED_TRACE(::testing::Message() << setting.name << ", " << width << " x " << height);
                DecodedPng png;
                ASSERT_TRUE(decodePng(trueColorFile(PngWriter(setting.settings), width, height), png));
                EXPECT_EQ(png.colorType, 2);
                EXPECT_EQ(png.width, width);
                EXPECT_EQ(png.height, height);
                EXPECT_EQ(patternDifference(png, nullptr), "");
                EXPECT_EQ(chunkTypes(png), "IHDR IDAT IEND");
            }
}

TEST(PngWriterTest, OnePixelFilesChunkByChunk) {
    // The whole of each file but the deflate stream, whose bytes are zlib's to choose: the
    // stream is checked by what it inflates to.
    const std::vector<ColorBytes> palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    DecodedPng indexed;
    std::ostringstream out;
    PngWriter(withFilter(PngFilter::None)).writeIndexed(out, 1, 1, palette, std::nullopt, [](int, unsigned char* index) { *index = 2; });
    ASSERT_TRUE(decodePng(out.str(), indexed));
    EXPECT_EQ(chunkTypes(indexed), "IHDR PLTE IDAT IEND");
    EXPECT_EQ(hex(indexed.chunks[0].data), "00 00 00 01 00 00 00 01 08 03 00 00 00");
    EXPECT_EQ(hex(indexed.palette), "01 02 03 04 05 06 07 08 09");
    EXPECT_EQ(indexed.indices, std::vector<int>{2});
    EXPECT_EQ(indexed.rowFilters, std::vector<int>{0});

    DecodedPng trueColor;
    ASSERT_TRUE(decodePng(trueColorFile(PngWriter(withFilter(PngFilter::Paeth)), 1, 1), trueColor));
    EXPECT_EQ(chunkTypes(trueColor), "IHDR IDAT IEND");
    EXPECT_EQ(hex(trueColor.chunks[0].data), "00 00 00 01 00 00 00 01 08 02 00 00 00");
    // A filter with no neighbour to predict from is left out: one pixel is always filter 0.
    EXPECT_EQ(trueColor.rowFilters, std::vector<int>{0});
    EXPECT_EQ(patternDifference(trueColor, nullptr), "");
}

TEST(PngWriterTest, TheTransparentIndexAloneIsTransparent) {
    // tRNS lists alpha for the entries up to the transparent one; those after it are opaque.
    const std::vector<ColorBytes> palette = patternPalette(5);
    struct Case { int index; const char* transparency; };
    for (const Case& c : {Case{0, "00"}, Case{3, "FF FF FF 00"}, Case{4, "FF FF FF FF 00"}}) {
        SCOPED_TRACE(::testing::Message() << "transparent index " << c.index);
        DecodedPng png;
        ASSERT_TRUE(decodePng(indexedFile(PngWriter(), 7, 3, palette, c.index), png));
        EXPECT_EQ(chunkTypes(png), "IHDR PLTE tRNS IDAT IEND");
        EXPECT_EQ(hex(png.transparency), c.transparency);
        EXPECT_EQ(patternDifference(png, &palette), "");
    }
}

TEST(PngWriterTest, EachRowCarriesTheChosenFilter) {
    // Filter types as the file spells them: none 0, sub 1, up 2, average 3, Paeth 4.
    struct Case { PngFilter filter; int type; };
    const Case cases[] = {{PngFilter::None, 0}, {PngFilter::Sub, 1}, {PngFilter::Up, 2}, {PngFilter::Average, 3}, {PngFilter::Paeth, 4}};
    for (const Case& c : cases)
        for (const bool indexed : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "filter type " << c.type << (indexed ? ", indexed" : ", true colour"));
            const PngWriter writer(withFilter(c.filter));
            DecodedPng png;
            ASSERT_TRUE(decodePng(indexed ? indexedFile(writer, 6, 5, patternPalette(100)) : trueColorFile(writer, 6, 5), png));
            EXPECT_EQ(png.rowFilters, std::vector<int>(5, c.type));
        }
    // The default.
    DecodedPng indexed, trueColor;
    ASSERT_TRUE(decodePng(indexedFile(PngWriter(), 6, 5, patternPalette(100)), indexed));
    ASSERT_TRUE(decodePng(trueColorFile(PngWriter(), 6, 5), trueColor));
    EXPECT_EQ(indexed.rowFilters, std::vector<int>(5, 2));
    EXPECT_EQ(trueColor.rowFilters, std::vector<int>(5, 2));
}

TEST(PngWriterTest, LevelAndStrategyReachZlib) {
    // The second byte of the zlib stream says how hard deflate tried: 0 for level 1 and for
    // the strategies without a search, 1 for levels 2 to 5, 2 for 6, 3 for 7 to 9.
    struct Case { int level; PngStrategy strategy; int zlibLevel; };
    const Case cases[] = {{1, PngStrategy::Automatic, 0}, {2, PngStrategy::Automatic, 1}, {5, PngStrategy::Automatic, 1},
                          {6, PngStrategy::Automatic, 2}, {7, PngStrategy::Automatic, 3}, {9, PngStrategy::Automatic, 3},
                          {9, PngStrategy::Rle, 0},       {9, PngStrategy::HuffmanOnly, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << ", strategy " << int(c.strategy));
        DecodedPng png;
        ASSERT_TRUE(decodePng(trueColorFile(PngWriter(withFilter(PngFilter::Up, c.level, c.strategy)), 9, 3), png));
        ASSERT_GE(png.compressed.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(png.compressed[1]) >> 6, c.zlibLevel);
    }
    // Level 0 stores: a stored block's header, then the rows as they are.
    DecodedPng stored;
    ASSERT_TRUE(decodePng(trueColorFile(PngWriter(withFilter(PngFilter::None, 0)), 9, 3), stored));
    ASSERT_GE(stored.compressed.size(), 7u);
    EXPECT_EQ(stored.compressed[2] & 0x06, 0) << "block type 0, stored";
}

TEST(PngWriterTest, MoreThanAMillionColumnsOrRows) {
    // libpng refuses widths and heights above a million unless told otherwise; PNG and BMP
    // files allow them.
    constexpr int kMany = 1000003;
    const std::vector<ColorBytes> palette = patternPalette(256);
    DecodedPng wide, tall;
    ASSERT_TRUE(decodePng(indexedFile(PngWriter(), kMany, 1, palette), wide));
    EXPECT_EQ(wide.width, kMany);
    EXPECT_EQ(patternDifference(wide, &palette), "");
    ASSERT_TRUE(decodePng(trueColorFile(PngWriter(), 1, kMany), tall));
    EXPECT_EQ(tall.height, kMany);
    EXPECT_EQ(patternDifference(tall, nullptr), "");
}

