// The BMP reader: round trips through the writer, files from other writers, and malformed
// files, each rejected with its reason.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "image/Paint.h"
#include "colormap/ColorMap.h"
#include "colormap/ColorTables.h"
#include "image/BitmapImage.h"
#include "support/Assertions.h"
#include "support/Images.h"
#include "support/NamedCase.h"

namespace {

// Whether bytes, read as a BMP file, give expected's planes; a rejected file says why.
::testing::AssertionResult readsAs(const char* bytesExpression, const char* expectedExpression,
                                   const std::string& bytes, BitmapImage& expected) {
    std::istringstream in(bytes);
    try {
        BitmapImage read(in);
        const std::string readExpression = std::string("the picture read from ") + bytesExpression;
        return samePlanes(readExpression.c_str(), expectedExpression, read, expected);
    } catch (const BmpFormatError& error) {
        return ::testing::AssertionFailure() << bytesExpression << " is rejected: " << error.what();
    }
}

// Overwrites four bytes in place, lowest byte first, so 72 becomes 48 00 00 00 in hex. The string
// must already reach offset + 4, since indexing does not grow it.
void putLong(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}
}  // namespace

TEST(BmpReadTest, EveryPaddingRoundTrips) {
    // Three bytes a pixel leave columns % 4 bytes of padding: 1 column needs 1, 2 need 2, 3 need 3
    // and 4 need none. Zero to nine columns meet each remainder at least twice. With no rows or no
    // columns the header still has to carry the shape back.
    for (int columns = 0; columns <= 9; ++columns)
        for (int rows : {0, 1, 2, 3, 5}) {
            SCOPED_TRACE(::testing::Message() << rows << " x " << columns);
            BitmapImage written(rows, columns);
            paintPattern(written);
            EXPECT_PRED_FORMAT2(readsAs, bytesOf(written), written);
        }
}

TEST(BmpReadTest, ConvertedPictureRoundTrips) {
    Matrix<float> values(7, 11);
    ColorMap colors;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 11; ++j) {
            values.get(i, j) = static_cast<float>(i * j) - 12.5f;
            // Each value goes through bound before paint gets the map. They run from -12.5 to 6 *
            // 10 - 12.5 = 47.5, so both signs occur.
            colors.bound(values.get(i, j));
        }
    BitmapImage written(7, 11);
    paint(values, colors, Palette{entryBytes(*findColorTable("hot")), std::nullopt}, 1, written);
    EXPECT_PRED_FORMAT2(readsAs, bytesOf(written), written);
}

TEST(BmpReadTest, PixelBytesAreBlueGreenRed) {
    BitmapImage one(1, 1);
    std::string bytes = bytesOf(one);
    // The header takes 54 bytes, so 54 to 56 are the pixel and 57 pads the row to four. The
    // explicit length keeps the final zero byte; without it the string would end at the zero and
    // the file would lose a byte.
    bytes.replace(54, 4, std::string("\x10\x20\x30\x00", 4));
    std::istringstream in(bytes);
    BitmapImage read(in);
    EXPECT_EQ(read.bluePlane().get(0, 0), 0x10);
    EXPECT_EQ(read.greenPlane().get(0, 0), 0x20);
    EXPECT_EQ(read.redPlane().get(0, 0), 0x30);
}

TEST(BmpReadTest, FilesFromOtherWritersReadToTheirPixels) {
    const char* names[] = {"pillow_5x3", "pillow_2x4", "pillow_8x2", "magick_7x4",
                           "magick_1x1", "topdown_6x5", "topdown_3x1"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::ifstream file(std::string(HEATMAP_FIXTURES) + "/bmp/" + name + ".bmp", std::ios::binary);
        // Stops here when a fixture is missing, so that the failure is not mistaken for a rejected
        // header.
        ASSERT_TRUE(file);
        BitmapImage image(file);
        std::ifstream expected(std::string(HEATMAP_FIXTURES) + "/bmp/expected/" + name + ".txt");
        int width = 0, height = 0;
        // The text file gives width and height, then one red, green, blue triple per pixel from
        // the top line down.
        ASSERT_TRUE(expected >> width >> height);
        ASSERT_EQ(image.getColumns(), width);
        ASSERT_EQ(image.getRows(), height);
        for (int y = 0; y < height; ++y)   // y counts from the top line
            for (int x = 0; x < width; ++x) {
                int r, g, b;
                // An assertion that ends the test, because after one failed read the remaining
                // triples would no longer match their pixels.
                ASSERT_TRUE(expected >> r >> g >> b);
                // Plane row 0 is the bottom line, however the file orders its rows. With a height
                // of 4, y = 0 is plane row 3 and y = 3 is plane row 0.
                const int s = height - 1 - y;
                ASSERT_EQ(image.redPlane().get(s, x), r) << x << ", " << y;
                ASSERT_EQ(image.greenPlane().get(s, x), g) << x << ", " << y;
                ASSERT_EQ(image.bluePlane().get(s, x), b) << x << ", " << y;
            }
    }
}

TEST(BmpReadTest, UntrustedFieldsDoNotMatter) {
    BitmapImage written(2, 3);
    paintPattern(written);
    const std::string good = bytesOf(written);
    struct Case { const char* name; std::size_t offset; std::uint32_t value; };
    // The picture has 2 rows of 3 * 3 = 9 bytes, padded to 12, so the true sizes are 24 pixel
    // bytes and 78 in all. The unpadded ones are 18 and 72. The reader has to find the rows from
    // width and height instead.
    const Case cases[] = {
        {"SizesWithoutPadding", 2, 54 + 18},   // as older writers did
        {"ImageSizeWithoutPadding", 34, 18},
        {"ImageSizeZero", 34, 0},
        {"OtherInfoHeaderSize", 14, 99},
        {"OtherReserved", 6, 0xDEADBEEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that just one field differs from the good file.
        std::string bytes = good;
        putLong(bytes, c.offset, c.value);
        EXPECT_PRED_FORMAT2(readsAs, bytes, written);
    }
    // Neither the type's first letter nor the plane count may cause a rejection; both are changed
    // in one file.
    std::string odd = good;
    odd[0] = 'X';
    odd[26] = 7;   // planes
    EXPECT_PRED_FORMAT2(readsAs, odd, written);
}

TEST(BmpReadTest, PixelsStartAtTheDataOffset) {
    BitmapImage written(2, 3);
    paintPattern(written);
    std::string bytes = bytesOf(written);
    // The first pixel moves from byte 54 to byte 124, while the file size field still says 78.
    // Only the offset field, at byte 10, tells the reader where to go; reading straight on after
    // the header would yield 0x55 pixels.
    bytes.insert(54, std::string(70, '\x55'));   // a palette or a larger header in between
    putLong(bytes, 10, 54 + 70);
    EXPECT_PRED_FORMAT2(readsAs, bytes, written);
}

TEST(BmpReadTest, ReadsFromTheStreamsPosition) {
    BitmapImage written(3, 2);
    paintPattern(written);
    // The data offset counts from the start of the BMP, not of the stream: 54 means stream
    // position 60 here. The reader must therefore begin at the current position and add it to any
    // offset it seeks to.
    std::istringstream in("prefix" + bytesOf(written));
    in.seekg(6);
    BitmapImage read(in);
    EXPECT_PRED_FORMAT2(samePlanes, read, written);
}

// The table below fills the fields by position, with the case's name going to the base, so their
// order must match the rows.
struct MalformedCase : NamedCase {
    std::size_t offset;    // where to put value, or npos to truncate instead
    std::uint32_t value;   // or the length to truncate to
    const char* message;
};

// Cannot be mistaken for a field's place, since no string has a byte at npos.
const std::size_t kTruncate = std::string::npos;

// The values apply to a good file of 78 bytes, 2 rows by 3 columns. Length 77 lacks just the last
// padding byte, 54 keeps the whole header, and 53 is one short of it. A negative height means rows
// stored from the top: 0x80000001 is -2147483647, which can be negated and then fails for want of
// rows, whereas 0x80000000 has no positive counterpart in 32 bits.
const MalformedCase kMalformedCases[] = {
    {"EightBits", 28, 8, "Not a 24 Bit image"},
    {"ThirtyTwoBits", 28, 32, "Not a 24 Bit image"},
    {"Compressed", 30, 1, "Compressed BMP files are not supported"},
    {"NegativeWidth", 18, 0xFFFFFFFF, "The BMP width is negative"},
    {"LowestHeight", 22, 0x80000000, "The BMP height is out of range"},
    {"HugeWidth", 18, 0x7FFFFFFF, "The file ends before the last BMP pixel row"},
    {"HugeHeight", 22, 0x7FFFFFFF, "The file ends before the last BMP pixel row"},
    {"HugeTopDownHeight", 22, 0x80000001, "The file ends before the last BMP pixel row"},
    {"DataOffsetPastTheEnd", 10, 0xFFFFFFF0, "The file ends before the last BMP pixel row"},
    {"DataOffsetIntoTheHeader", 10, 20, "The pixel data offset points into the BMP header"},
    {"EmptyFile", kTruncate, 0, "The file ends inside the BMP header"},
    {"TruncatedType", kTruncate, 1, "The file ends inside the BMP header"},
    {"TruncatedHeader", kTruncate, 53, "The file ends inside the BMP header"},
    {"TruncatedPixels", kTruncate, 77, "The file ends before the last BMP pixel row"},
    {"NoPixels", kTruncate, 54, "The file ends before the last BMP pixel row"},
};

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, IsRejectedWithItsReason) {
    const MalformedCase& c = GetParam();
    BitmapImage written(2, 3);
    std::string bytes = bytesOf(written);
    if (c.offset == kTruncate) {
        bytes.resize(c.value);
    } else if (c.offset == 28) {   // bitCount is a 16-bit field
        // Two bytes are written, not four, so that the compression field at byte 30 stays as the
        // writer left it.
        bytes[28] = static_cast<char>(c.value & 0xFF);
        bytes[29] = static_cast<char>(c.value >> 8);
    } else {
        putLong(bytes, c.offset, c.value);
    }
    std::istringstream in(bytes);
    try {
        BitmapImage read(in);
        // Reached only when the constructor did not throw, which is itself the failure.
        ADD_FAILURE() << "read a " << read.getRows() << " x " << read.getColumns() << " picture";
    } catch (const BmpFormatError& error) {
        // Compares the characters, not the pointers. The wording must match exactly, so changing a
        // message in the reader means changing the table.
        EXPECT_STREQ(error.what(), c.message);
    }
}

// CaseName turns each case into its test's name; GoogleTest needs these to be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(Files, Malformed, ::testing::ValuesIn(kMalformedCases), CaseName());

TEST(BmpReadTest, HeaderFieldsReadLeastSignificantByteFirst) {
    // One stream serves both calls: readLong takes four bytes and readShort the next two, 18 00,
    // which is 24. The long has its top bit set, so a sign-extended result would not compare
    // equal.
    std::istringstream in(std::string("\x02\x01\x00\x80\x18\x00", 6));
    EXPECT_EQ(BitmapImage::readLong(in), 0x80000102ul);
    EXPECT_EQ(BitmapImage::readShort(in), 24);
}
