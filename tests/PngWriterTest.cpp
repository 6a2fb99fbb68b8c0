// PngWriter: the chunks and pixels of indexed and true-colour files of every small shape, read
// back by a decoder of this file's own (zlib's inflate, then the row filters undone here), the
// settings reaching libpng, BitmapImage's rows, and failures: bad arguments, a stream that
// stops, a row source that throws, memory that runs out.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "image/PngWriter.h"
#include "support/Bytes.h"
#include "support/Images.h"
#include "support/RunConverter.h"

// The program tells a build without PNG output by this definition, which must reach every
// target that links the library with the writer in it.
#if HEATMAP_PNG != 1
#error "HEATMAP_PNG=1 is missing from a build with the PNG writer"
#endif

namespace {

// The patterns that the pictures are made of, also spelled out in png_decode_check.py: they
// differ by row and column, so a swapped row or column, or a swapped component, shows.

unsigned char patternIndex(int row, int column, int paletteSize) {
    return static_cast<unsigned char>((16 * row + 7 * column) % paletteSize);
}

ColorBytes patternColor(int row, int column) {
    return {static_cast<unsigned char>(16 * row + column), static_cast<unsigned char>(100 + column),
            static_cast<unsigned char>(200 - row)};
}

PngRowSource patternIndices(int width, int paletteSize) {
    return [=](int row, unsigned char* indices) {
        for (int c = 0; c < width; ++c) indices[c] = patternIndex(row, c, paletteSize);
    };
}

PngRowSource patternPixels(int width) {
    return [=](int row, unsigned char* pixels) {
        for (int c = 0; c < width; ++c) {
            const ColorBytes color = patternColor(row, c);
            pixels[3 * c] = color.red;
            pixels[3 * c + 1] = color.green;
            pixels[3 * c + 2] = color.blue;
        }
    };
}

std::string indexedFile(const PngWriter& writer, int width, int height, const std::vector<ColorBytes>& palette,
                        std::optional<int> transparentIndex = std::nullopt) {
    std::ostringstream out;
    writer.writeIndexed(out, width, height, palette, transparentIndex, patternIndices(width, int(palette.size())));
    return out.str();
}

std::string trueColorFile(const PngWriter& writer, int width, int height) {
    std::ostringstream out;
    writer.writeTrueColor(out, width, height, patternPixels(width));
    return out.str();
}

std::uint32_t bigEndianAt(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(bytes.at(offset + k));
    return value;
}

struct Chunk {
    std::string type;
    std::string data;
};

// What a file holds, decoded without libpng's reader.
struct DecodedPng {
    std::vector<Chunk> chunks;
    int width = 0, height = 0, colorType = -1;
    std::string palette;             // PLTE's data
    std::string transparency;        // tRNS's data
    std::string compressed;          // the IDAT chunks' data, joined
    std::vector<int> rowFilters;     // the filter type of each row, top first
    std::vector<int> indices;        // colour type 3: each pixel's index, row by row from the top
    std::vector<ColorBytes> pixels;  // each pixel's colour, row by row from the top
};

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the row filters in place; the filter bytes stay at the start of each row.
::testing::AssertionResult unfilter(std::string& rows, std::size_t rowBytes, int bytesPerPixel, std::vector<int>& filters) {
    const std::size_t stride = rowBytes + 1, bpp = std::size_t(bytesPerPixel);
    for (std::size_t start = 0; start < rows.size(); start += stride) {
        const int filter = static_cast<unsigned char>(rows[start]);
        filters.push_back(filter);
        if (filter > 4) return ::testing::AssertionFailure() << "row " << start / stride << " has filter type " << filter;
        for (std::size_t k = 0; k < rowBytes; ++k) {
            auto at = [&](std::size_t offset) { return int(static_cast<unsigned char>(rows[offset])); };
            const int left = k >= bpp ? at(start + 1 + k - bpp) : 0;
            const int above = start > 0 ? at(start - stride + 1 + k) : 0;
            const int aboveLeft = start > 0 && k >= bpp ? at(start - stride + 1 + k - bpp) : 0;
            const int predictions[] = {0, left, above, (left + above) / 2, paeth(left, above, aboveLeft)};
            rows[start + 1 + k] = static_cast<char>((at(start + 1 + k) + predictions[filter]) & 0xFF);
        }
    }
    return ::testing::AssertionSuccess();
}

// The signature, every chunk's CRC, IHDR first and IEND last, then the pixels. Only what
// PngWriter writes: 8 bits, colour type 2 or 3, no interlacing.
::testing::AssertionResult decodePng(const std::string& file, DecodedPng& png) {
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return ::testing::AssertionFailure() << "no PNG signature";
    for (std::size_t at = 8; at < file.size();) {
        if (file.size() - at < 12) return ::testing::AssertionFailure() << "a chunk is cut off at byte " << at;
        const std::uint32_t length = bigEndianAt(file, at);
        if (length > file.size() - at - 12) return ::testing::AssertionFailure() << "a chunk runs past the end at byte " << at;
        const std::string typeAndData = file.substr(at + 4, 4 + length);
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), static_cast<uInt>(typeAndData.size())));
        if (crc != bigEndianAt(file, at + 8 + length))
            return ::testing::AssertionFailure() << "wrong CRC in " << typeAndData.substr(0, 4) << " at byte " << at;
        png.chunks.push_back({typeAndData.substr(0, 4), typeAndData.substr(4)});
        at += 12 + length;
    }
    if (png.chunks.empty() || png.chunks.front().type != "IHDR" || png.chunks.front().data.size() != 13)
        return ::testing::AssertionFailure() << "no IHDR chunk first";
    if (png.chunks.back().type != "IEND" || !png.chunks.back().data.empty())
        return ::testing::AssertionFailure() << "no empty IEND chunk last";
    for (const Chunk& chunk : png.chunks) {
        if (chunk.type == "PLTE") png.palette = chunk.data;
        if (chunk.type == "tRNS") png.transparency = chunk.data;
        if (chunk.type == "IDAT") png.compressed += chunk.data;
    }
    const std::string& header = png.chunks.front().data;
    png.width = int(bigEndianAt(header, 0));
    png.height = int(bigEndianAt(header, 4));
    png.colorType = header[9];
    if (header.substr(10) != std::string(3, '\0') || header[8] != 8 || (png.colorType != 2 && png.colorType != 3))
        return ::testing::AssertionFailure() << "IHDR is " << hex(header);
    const int bytesPerPixel = png.colorType == 3 ? 1 : 3;
    const std::size_t rowBytes = std::size_t(bytesPerPixel) * std::size_t(png.width);
    std::string rows((rowBytes + 1) * std::size_t(png.height) + 1, '\0');   // one more: room to see too much
    uLongf inflated = static_cast<uLongf>(rows.size());
    const int status = uncompress(reinterpret_cast<Bytef*>(&rows[0]), &inflated,
                                  reinterpret_cast<const Bytef*>(png.compressed.data()), static_cast<uLong>(png.compressed.size()));
    if (status != Z_OK) return ::testing::AssertionFailure() << "inflate says " << status;
    if (inflated != rows.size() - 1)
        return ::testing::AssertionFailure() << inflated << " bytes of rows instead of " << rows.size() - 1;
    rows.pop_back();
    const ::testing::AssertionResult unfiltered = unfilter(rows, rowBytes, bytesPerPixel, png.rowFilters);
    if (!unfiltered) return unfiltered;
    for (int r = 0; r < png.height; ++r) {
        const unsigned char* row = reinterpret_cast<const unsigned char*>(rows.data()) + std::size_t(r) * (rowBytes + 1) + 1;
        for (int c = 0; c < png.width; ++c) {
            if (png.colorType == 2) {
                png.pixels.push_back({row[3 * c], row[3 * c + 1], row[3 * c + 2]});
                continue;
            }
            const std::size_t k = row[c];
            if (3 * k + 3 > png.palette.size())
                return ::testing::AssertionFailure() << "index " << k << " at row " << r << ", column " << c
                                                     << " is past the palette";
            png.indices.push_back(int(k));
            auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(png.palette[offset]); };
            png.pixels.push_back({byte(3 * k), byte(3 * k + 1), byte(3 * k + 2)});
        }
    }
    return ::testing::AssertionSuccess();
}

std::string chunkTypes(const DecodedPng& png) {
    std::string types;
    for (const Chunk& chunk : png.chunks) types += (types.empty() ? "" : " ") + chunk.type;
    return types;
}

// Where decoded pixels first differ from the pattern's, or empty.
std::string patternDifference(const DecodedPng& png, const std::vector<ColorBytes>* palette) {
    for (int r = 0; r < png.height; ++r)
        for (int c = 0; c < png.width; ++c) {
            const ColorBytes want = palette ? (*palette)[patternIndex(r, c, int(palette->size()))] : patternColor(r, c);
            const ColorBytes got = png.pixels[std::size_t(r) * std::size_t(png.width) + std::size_t(c)];
            if (got.red != want.red || got.green != want.green || got.blue != want.blue)
                return "row " + std::to_string(r) + ", column " + std::to_string(c) + ": " + std::to_string(got.red) +
                       " " + std::to_string(got.green) + " " + std::to_string(got.blue) + " instead of " +
                       std::to_string(want.red) + " " + std::to_string(want.green) + " " + std::to_string(want.blue);
        }
    return "";
}

// Takes the first `limit` bytes, then refuses every write, as a full disk does.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::size_t limit) : limit(limit) {}
    std::size_t taken = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize count) override {
        const std::size_t part = std::min(limit - taken, std::size_t(count));
        taken += part;
        return std::streamsize(part);
    }
    int_type overflow(int_type c) override {
        if (taken == limit || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
        ++taken;
        return c;
    }

private:
    std::size_t limit;
};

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

TEST(PngWriterTest, BitmapImagesGoOutTopLineFirst) {
    // paintPattern's colours differ by plane row and column. 3 x 5 has 15 colours, so write()
    // makes an indexed file; 20 x 20 has 400, a true-colour one.
    struct Case { int rows, columns, colorType; };
    for (const Case& c : {Case{3, 5, 3}, Case{20, 20, 2}}) {
        BitmapImage picture(c.rows, c.columns);
        paintPattern(picture);
        for (const bool trueColor : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.columns << (trueColor ? ", writeTrueColor" : ", write"));
            std::ostringstream out;
            if (trueColor) PngWriter().writeTrueColor(out, picture);
            else PngWriter().write(out, picture);
            DecodedPng png;
            ASSERT_TRUE(decodePng(out.str(), png));
            EXPECT_EQ(png.colorType, trueColor ? 2 : c.colorType);
            ASSERT_EQ(png.width, c.columns);
            ASSERT_EQ(png.height, c.rows);
            for (int r = 0; r < c.rows; ++r)
                for (int col = 0; col < c.columns; ++col) {
                    const int s = c.rows - 1 - r;   // plane row 0 is the bottom line
                    const ColorBytes got = png.pixels[std::size_t(r * c.columns + col)];
                    ASSERT_EQ(got.red, picture.redPlane().get(s, col)) << "row " << r << ", column " << col;
                    ASSERT_EQ(got.green, picture.greenPlane().get(s, col)) << "row " << r << ", column " << col;
                    ASSERT_EQ(got.blue, picture.bluePlane().get(s, col)) << "row " << r << ", column " << col;
                }
        }
    }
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

TEST(PngWriterTest, BadArgumentsAreRefusedBeforeAnyByte) {
    const std::vector<ColorBytes> palette = patternPalette(4);
    const std::vector<ColorBytes> none;
    std::vector<ColorBytes> overfull = patternPalette(256);
    overfull.push_back({1, 2, 3});
    struct Case { const char* name; int width, height; const std::vector<ColorBytes>* palette; std::optional<int> transparent; };
    const Case cases[] = {
        {"no columns", 0, 3, &palette, std::nullopt},   {"no rows", 3, 0, &palette, std::nullopt},
        {"negative width", -1, 3, &palette, std::nullopt}, {"negative height", 3, -2, &palette, std::nullopt},
        {"empty palette", 3, 3, &none, std::nullopt},   {"257 colours", 3, 3, &overfull, std::nullopt},
        {"transparent -1", 3, 3, &palette, -1},         {"transparent past the palette", 3, 3, &palette, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        EXPECT_THROW(PngWriter().writeIndexed(out, c.width, c.height, *c.palette, c.transparent, patternIndices(3, 4)),
                     std::invalid_argument);
        EXPECT_EQ(out.str().size(), 0u);
    }
    for (const auto& shape : {std::pair{0, 3}, std::pair{3, 0}}) {
        std::ostringstream out;
        EXPECT_THROW(PngWriter().writeTrueColor(out, shape.first, shape.second, patternPixels(3)), std::invalid_argument);
        BitmapImage empty(shape.second, shape.first);
        EXPECT_THROW(PngWriter().write(out, empty), std::invalid_argument);
        EXPECT_THROW(PngWriter().writeTrueColor(out, empty), std::invalid_argument);
        EXPECT_EQ(out.str().size(), 0u);
    }
    for (const int level : {-1, 10}) {
        PngSettings settings;
        settings.compressionLevel = level;
        EXPECT_THROW(PngWriter{settings}, std::invalid_argument) << "level " << level;
    }
}

TEST(PngWriterTest, AnIndexPastThePaletteIsRefused) {
    // libpng itself writes such indices without a word; one past the end is the likeliest slip.
    for (const int index : {5, 6, 255}) {
        SCOPED_TRACE(::testing::Message() << "index " << index);
        std::ostringstream out;
        EXPECT_THROW(PngWriter().writeIndexed(out, 4, 3, patternPalette(5), std::nullopt,
                                              [&](int row, unsigned char* indices) {
                                                  for (int c = 0; c < 4; ++c) indices[c] = row == 2 && c == 3 ? index : 0;
                                              }),
                     std::invalid_argument);
    }
    // With 256 colours every byte is an index.
    DecodedPng png;
    std::ostringstream out;
    PngWriter().writeIndexed(out, 2, 1, patternPalette(256), std::nullopt, [](int, unsigned char* indices) { indices[0] = indices[1] = 255; });
    ASSERT_TRUE(decodePng(out.str(), png));
    EXPECT_EQ(png.indices, (std::vector<int>{255, 255}));
}

namespace {

// Random pixels, which deflate cannot shrink: a file of many IDAT chunks (libpng cuts them at 8 KiB).
void writeNoise(std::ostream& out) {
    std::mt19937 random(11);
    PngWriter().writeTrueColor(out, 300, 200, [&](int, unsigned char* pixels) {
        for (int k = 0; k < 900; ++k) pixels[k] = static_cast<unsigned char>(random());
    });
}

void writeSmall(std::ostream& out) { PngWriter().writeIndexed(out, 5, 3, patternPalette(7), 2, patternIndices(5, 7)); }

}  // namespace

TEST(PngWriterFaultTest, AStreamThatStopsTakingBytesGivesPngWriteError) {
    // The small file cut at every length it has, the large one at lengths spread across its chunks.
    struct Case { const char* name; void (*write)(std::ostream&); std::size_t step; };
    for (const Case& c : {Case{"small", writeSmall, 1}, Case{"many chunks", writeNoise, 2039}}) {
        std::ostringstream whole;
        c.write(whole);
        const std::size_t length = whole.str().size();
        ASSERT_GT(length, c.step == 1 ? 100u : 100000u);
        for (std::size_t limit = 0; limit < length; limit += c.step) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << length << " bytes cut at " << limit);
            FailingBuffer buffer(limit);
            std::ostream out(&buffer);
            EXPECT_THROW(c.write(out), PngWriteError);
            EXPECT_EQ(buffer.taken, limit);
        }
        FailingBuffer roomy(length);
        std::ostream out(&roomy);
        EXPECT_NO_THROW(c.write(out)) << c.name << ": the whole file fits";
    }
}

TEST(PngWriterFaultTest, AStreamThatHasFailedAlreadyGivesPngWriteError) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_THROW(writeNoise(out), PngWriteError);
    EXPECT_EQ(out.str().size(), 0u);
}

TEST(PngWriterFaultTest, TheStreamsOwnExceptionPassesThrough) {
    // A stream that throws on failure throws inside libpng's write callback; the exception must
    // not cross libpng's frames, and reaches the caller as the stream threw it.
    for (const std::size_t limit : {std::size_t(0), std::size_t(40), std::size_t(30000)}) {
        SCOPED_TRACE(::testing::Message() << "cut at " << limit);
        FailingBuffer buffer(limit);
        std::ostream out(&buffer);
        out.exceptions(std::ios::badbit);
        EXPECT_THROW(writeNoise(out), std::ios_base::failure);
    }
}

TEST(PngWriterFaultTest, TheRowSourcesExceptionPassesThrough) {
    struct RowSourceFailure {};
    for (const int failingRow : {0, 1, 9}) {
        SCOPED_TRACE(::testing::Message() << "fails at row " << failingRow);
        std::ostringstream out;
        EXPECT_THROW(PngWriter().writeIndexed(out, 5, 10, patternPalette(3), std::nullopt,
                                              [&](int row, unsigned char* indices) {
                                                  if (row == failingRow) throw RowSourceFailure();
                                                  std::fill(indices, indices + 5, 1);
                                              }),
                     RowSourceFailure);
        EXPECT_THROW(PngWriter().writeTrueColor(out, 5, 10,
                                                [&](int row, unsigned char* pixels) {
                                                    if (row == failingRow) throw RowSourceFailure();
                                                    std::fill(pixels, pixels + 15, 1);
                                                }),
                     RowSourceFailure);
    }
}

namespace {

// In a child process: limits the address space to what is in use now, plus room for the
// writer's own row buffer of `width` bytes and 8 MiB, so that the first of libpng's row buffers
// (as wide as the picture) cannot be had. Exits 0 for std::bad_alloc, 1 for PngWriteError, 2
// when nothing was thrown; anything else ends the child unsuccessfully.
[[noreturn]] void writeWithTooLittleMemory(int width) {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + unsigned(width) + (8u << 20);
    const rlimit addressSpace{limit, limit};
    if (setrlimit(RLIMIT_AS, &addressSpace) != 0) std::_Exit(3);
    std::ostringstream out;
    try {
        PngWriter().writeIndexed(out, width, 1, patternPalette(2), std::nullopt,
                                 [&](int, unsigned char* indices) { std::fill(indices, indices + width, 1); });
    } catch (const std::bad_alloc&) {
        std::_Exit(0);
    } catch (const PngWriteError&) {
        std::_Exit(1);
    }
    std::_Exit(2);
}

}  // namespace

TEST(PngWriterDeathTest, LibpngRunningOutOfMemoryIsBadAlloc) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
    EXPECT_EXIT(writeWithTooLittleMemory(1 << 27), ::testing::ExitedWithCode(0), "");
}
