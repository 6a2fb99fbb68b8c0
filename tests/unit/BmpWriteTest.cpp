// BitmapImage and the BMP writer: painting with flipped rows and clamped colours, and the
// exact bytes of small files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "image/BitmapImage.h"
#include "support/Assertions.h"
#include "support/Bytes.h"
#include "support/Images.h"

namespace {

// The 54-byte header for a picture whose file is fileSize bytes.
std::string header(unsigned fileSize, unsigned width, unsigned height) {
    // Shifts pick out the bytes, so the expected header does not depend on the host's byte order.
    // The braces build a string of exactly these four characters.
    auto le32 = [](unsigned v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    };
    // The pieces add up to 2 + 6 * 4 + 4 + 6 * 4 = 54 bytes. The four-byte literal holds two
    // 16-bit fields, 1 plane and 24 bits; its length is given because it contains zeros. fileSize
    // must be at least 54, or the image size, fileSize - 54, wraps around.
    return std::string("BM") + le32(fileSize) + le32(0) + le32(54) + le32(40) + le32(width) + le32(height) +
           std::string("\x01\x00\x18\x00", 4) + le32(0) + le32(fileSize - 54) + le32(0) + le32(0) + le32(0) +
           le32(0);
}

}  // namespace

TEST(BitmapImageTest, NewImageIsWhite) {
    BitmapImage image(2, 3);
    EXPECT_EQ(image.getRows(), 2);
    EXPECT_EQ(image.getColumns(), 3);
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(image.redPlane().get(s, c), 255);
            EXPECT_EQ(image.greenPlane().get(s, c), 255);
            EXPECT_EQ(image.bluePlane().get(s, c), 255);
        }
}

TEST(BitmapImageTest, ColourSetCountsRowsFromTheTop) {
    BitmapImage image(4, 2);
    image.set(0, 1, Color(0, 0, 0));
    image.set(3, 0, Color(1, 0, 0));
    EXPECT_EQ(image.redPlane().get(3, 1), 0);     // top line of the picture
    EXPECT_EQ(image.redPlane().get(0, 0), 255);   // bottom line
    // Red was 255 in the white image already, so only the cleared green shows that the pixel was
    // set.
    EXPECT_EQ(image.greenPlane().get(0, 0), 0);
}

TEST(BitmapImageTest, ByteSetUsesPlaneRows) {
    BitmapImage image(4, 2);
    // Unlike the Color overload, this one does not flip: row 0 is plane row 0, the bottom line.
    // The bytes come in the order red, green, blue.
    image.set(0, 1, 1, 2, 3);
    EXPECT_EQ(image.redPlane().get(0, 1), 1);
    EXPECT_EQ(image.greenPlane().get(0, 1), 2);
    EXPECT_EQ(image.bluePlane().get(0, 1), 3);
}

TEST(BitmapImageTest, ComponentsAreClampedScaledAndTruncated) {
    struct Case { float component; int byte; };
    // Values beyond 0 to 1 are clamped, then scaled by 255 with the fraction dropped. 0.5 gives
    // 127.5 and so 127; 0.0313 gives 7.98 and so 7, where rounding would give 8.
    const Case cases[] = {{1.5f, 255}, {-0.2f, 0},     {0.5f, 127},     {0.0104f, 2}, {0.0208f, 5},
                          {0.0313f, 7}, {0.0156f, 3}, {0.9844f, 251}, {1.0f, 255},  {0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "component " << c.component);
        BitmapImage image(1, 1);
        image.set(0, 0, Color(c.component, c.component, c.component));
        EXPECT_EQ(image.redPlane().get(0, 0), c.byte);
        EXPECT_EQ(image.greenPlane().get(0, 0), c.byte);
        EXPECT_EQ(image.bluePlane().get(0, 0), c.byte);
    }
}

TEST(BmpWriteTest, OneWhitePixelIsFiftyEightBytes) {
    BitmapImage image(1, 1);
    const std::string bytes = bytesOf(image);
    // 54 header bytes, 3 for the pixel and 1 of padding make 58.
    EXPECT_EQ(hex(bytes), hex(header(58, 1, 1) + std::string("\xFF\xFF\xFF\x00", 4)));
}

TEST(BmpWriteTest, EmptyPictureIsTheHeaderAlone) {
    for (const auto& shape : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
        BitmapImage image(shape.first, shape.second);
        // The shape is rows then columns, but header takes the width first. A picture of 5 rows
        // and no columns still records its height of 5.
        EXPECT_EQ(hex(bytesOf(image)), hex(header(54, unsigned(shape.second), unsigned(shape.first))));
    }
}

TEST(BmpWriteTest, RowsGoBottomUpAsBlueGreenRedWithPadding) {
    // Every byte differs by plane, row and column, so a swapped plane or row shows.
    BitmapImage image(2, 3);
    paintPattern(image);
    // Each pixel is blue, green, red: plane row 1, column 2 is C7 66 12, so red 0x12. A row's 9
    // bytes take 3 of padding, and two rows of 12 after the header make 78.
    const char pixels[] =
        "\xC8\x64\x00" "\xC8\x65\x01" "\xC8\x66\x02" "\x00\x00\x00"    // plane row 0, the bottom line
        "\xC7\x64\x10" "\xC7\x65\x11" "\xC7\x66\x12" "\x00\x00\x00";   // plane row 1
    const std::string bytes = bytesOf(image);
    EXPECT_EQ(bytes.size(), 78u);
    // The length of 24 keeps the zero bytes inside the array and leaves out the literal's
    // terminator.
    EXPECT_EQ(hex(bytes), hex(header(78, 3, 2) + std::string(pixels, 24)));
}

TEST(BmpWriteTest, LargePicturesKeepTheirRowOrderAndPadding) {
    // The writer copies rows in stretches and sends them in chunks of about a megabyte: 40001
    // columns are more than two stretches; 9 such rows cross a chunk's end inside a row, and
    // 1500 rows of 333 columns cross it between rows. Each has one byte of padding per row.
    const struct { int rows, columns; } shapes[] = {{2, 40001}, {9, 40001}, {1500, 333}};
    for (const auto shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.rows) + " x " + std::to_string(shape.columns));
        BitmapImage image(shape.rows, shape.columns);
        // Blue repeats every 256 columns, so green holds the column's high bits: columns 1 and 257
        // share blue 1 but have green 0 and 1. Red adds the row, so neighbouring rows differ too.
        for (int s = 0; s < shape.rows; ++s)
            for (int c = 0; c < shape.columns; ++c)
                image.set(s, c, static_cast<unsigned char>(c * 7 + s), static_cast<unsigned char>(c >> 8),
                          static_cast<unsigned char>(c));
        // The single padding byte holds only for widths that leave 1 when divided by 4, as both
        // do: 3 * 40001 + 1 = 120004 and 3 * 333 + 1 = 1000. A new width in the table has to keep
        // to this.
        const unsigned rowBytes = 3 * unsigned(shape.columns) + 1;
        std::string expected = header(54 + unsigned(shape.rows) * rowBytes, shape.columns, shape.rows);
        // Builds the file a byte at a time, from plane row 0 up, apart from the writer's own
        // copying.
        for (int s = 0; s < shape.rows; ++s) {
            for (int c = 0; c < shape.columns; ++c) {
                expected += static_cast<char>(c);
                expected += static_cast<char>(c >> 8);
                expected += static_cast<char>(c * 7 + s);
            }
            expected += std::string(1, '\0');
        }
        const std::string bytes = bytesOf(image);
        // Ends the test on a wrong length, before the contents are compared.
        ASSERT_EQ(bytes.size(), expected.size());
        EXPECT_PRED_FORMAT2(sameBytes, bytes, expected);
    }
}

TEST(BmpWriteTest, FileSizeIsTheFileLengthForEveryPadding) {
    for (int columns = 0; columns <= 9; ++columns)
        for (int rows = 0; rows <= 3; ++rows) {
            SCOPED_TRACE(::testing::Message() << rows << " x " << columns);
            BitmapImage image(rows, columns);
            const std::string bytes = bytesOf(image);
            // Integer division rounds the row up to a multiple of 4: 5 columns give (15 + 3) / 4 *
            // 4 = 16, and 0 columns give 0.
            const std::size_t padded = (3 * std::size_t(columns) + 3) / 4 * 4;
            EXPECT_EQ(bytes.size(), 54 + padded * std::size_t(rows) * (columns > 0));
            EXPECT_EQ(fieldAt(bytes, 2), bytes.size());   // fileSize
        }
}

TEST(BmpWriteTest, FieldsAreLittleEndianOnAnyHost) {
    std::ostringstream out;
    // 258 is 0x0102, whose two low bytes differ, so a swapped order would show.
    BitmapImage::writeLong(258, out);
    BitmapImage::writeShort(258, out);
    // Leaves 0x34567890, written as 90 78 56 34; the leading 0x12 is dropped.
    BitmapImage::writeLong(0x1234567890ul, out);   // only the low 32 bits are written
    EXPECT_EQ(hex(out.str()), "02 01 00 00 02 01 90 78 56 34");
    BitmapImage image(1, 258);
    // Byte 18 is where the width starts, so the header's own fields are held to the same order.
    EXPECT_EQ(hex(bytesOf(image).substr(18, 4)), "02 01 00 00");
}

TEST(BmpWriteTest, FitsInBmpStopsAtFourGibibytes) {
    // 54 + paddedRowBytes * rows must stay at or below 4294967295.
    EXPECT_TRUE(fitsInBmp(0, 2147483647));
    EXPECT_TRUE(fitsInBmp(2147483647, 0));
    // Each side is modest, but 210000 bytes a row times 70000 rows is 14.7 billion.
    EXPECT_FALSE(fitsInBmp(70000, 70000));
    // A row alone is 6442450944 bytes, beyond 32 bits, and the product exceeds a signed 64-bit
    // integer, so a wrapped result could wrongly seem to fit.
    EXPECT_FALSE(fitsInBmp(2147483647, 2147483647));
    const std::uint64_t limit = 0xFFFFFFFFull - 54;
    for (int columns : {1, 3, 4, 1000, 65535}) {
        const std::uint64_t row = paddedRowBytes(columns);
        // Dividing the limit by the row gives the most rows that fit, and one more must fail. For
        // 1 column, 4294967241 / 4 gives 1073741810 rows, still within an int. Zero columns cannot
        // join the list, as the row would be 0 bytes and the division invalid.
        const int rows = static_cast<int>(limit / row);
        EXPECT_TRUE(fitsInBmp(rows, columns)) << columns;
        EXPECT_FALSE(fitsInBmp(rows + 1, columns)) << columns;
    }
}
