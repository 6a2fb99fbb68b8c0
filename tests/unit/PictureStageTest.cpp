// The picture stage's limits: which shapes each format holds, and the line that refuses the
// others, as the stages that read the text apply them before any allocation.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "stages/PictureStage.h"
#include "heatmap/Features.h"
#include "support/NamedCase.h"
#include "support/RunConverter.h"

namespace {

struct LimitCase : NamedCase {
    PictureFormat format;
    int pixelsPerCell;
    std::uint64_t rows, columns;
    bool fits;
};

// A BMP file is at most 4 GiB: 54 bytes of header, then rows of 3 bytes a pixel padded to 4.
// A PNG file states each side in 31 bits, and has no empty pictures.
const LimitCase kLimitCases[] = {
    {"BmpEmpty", PictureFormat::Bmp, 1, 0, 0, true},
    {"BmpAtItsSize", PictureFormat::Bmp, 1, 1, 1431655747 - 1, true},
    {"BmpOneColumnPastItsSize", PictureFormat::Bmp, 1, 1, 1431655747, false},
    {"BmpSquarePastItsSize", PictureFormat::Bmp, 1, 70000, 70000, false},
    {"BmpEnlargedPastItsSize", PictureFormat::Bmp, 40000, 1, 1, false},
    {"BmpCountBeyondInt", PictureFormat::Bmp, 1, std::uint64_t(INT_MAX) + 1, 0, false},
    {"PngEmptyRows", PictureFormat::Png, 1, 0, 5, false},
    {"PngEmptyColumns", PictureFormat::Png, 1, 5, 0, false},
    {"PngPastTheBmpsSize", PictureFormat::Png, 1, 70000, 70000, true},
    {"PngEnlargedPastTheBmpsSize", PictureFormat::Png, 40000, 1, 1, true},
    {"PngLongestSide", PictureFormat::Png, 1, INT_MAX, 1, true},
    {"PngSidePastThirtyOneBits", PictureFormat::Png, 1, std::uint64_t(INT_MAX) + 1, 1, false},
    {"PngEnlargedSidePastThirtyOneBits", PictureFormat::Png, 65535, 32769, 1, false},
    {"PngEnlargedLongestSide", PictureFormat::Png, 65535, INT_MAX / 65535, 1, true},
};

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, TellWhichShapesAFormatHolds) {
    const LimitCase& c = GetParam();
    EXPECT_EQ(PictureLimits(c.format, c.pixelsPerCell).fits(c.rows, c.columns), c.fits);
}

INSTANTIATE_TEST_SUITE_P(Picture, Limits, ::testing::ValuesIn(kLimitCases), CaseName());

TEST(Limits, NameTheFormatThatCannotHoldThePicture) {
    EXPECT_EQ(PictureLimits(PictureFormat::Bmp, 1).refusal(70000, 70000, "m.txt"),
              "A picture of 70000 rows and 70000 columns from m.txt is too large for a BMP file");
    EXPECT_EQ(PictureLimits(PictureFormat::Bmp, 3).refusal(1, 1431655747, "m.txt"),
              "A picture of 1 row and 1431655747 columns from m.txt at 3 x 3 pixels a cell is too large for a BMP file");
    EXPECT_EQ(PictureLimits(PictureFormat::Png, 65535).refusal(40000, 1, "m.txt"),
              "A picture of 40000 rows and 1 column from m.txt at 65535 x 65535 pixels a cell is too large for a PNG "
              "file");
    EXPECT_EQ(PictureLimits(PictureFormat::Png, 1).refusal(0, 5, "m.txt"),
              "A picture of 0 rows and 5 columns from m.txt cannot be a PNG file, which has no empty pictures");
}

// The program refuses a PNG for PNG's own limit, in both input modes, before reading a value
// or allocating anything, and never for the BMP's.
TEST(Limits, RefuseAPngForItsOwnLimitOnly) {
    if (!kHasPng) GTEST_SKIP() << "built without PNG output";
    TempDir dir;
    dir.write("counts.txt", "40000 1\n1 2 3");
    std::string column;   // a side of 32769 x 65535 pixels, one more row than the longest side holds
    for (int i = 0; i < 32769; ++i) column += "1\n";
    dir.write("table.txt", column);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--format=png", "--scale=65535", dir.path("counts.txt"), dir.path("out.png")},
         "UNIX\nA picture of 40000 rows and 1 column from " + dir.path("counts.txt") +
             " at 65535 x 65535 pixels a cell is too large for a PNG file\n"},
        {{"--format=png", "--scale=65535", "-t", dir.path("table.txt"), dir.path("out.png")},
         "UNIX\nA picture of 32769 rows and 1 column from " + dir.path("table.txt") +
             " at 65535 x 65535 pixels a cell is too large for a PNG file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2]);
        const RunResult run = runProgram(c.args, dir.path("out.png"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_TRUE(run.outputBytes.empty()) << run.outputBytes.size() << " bytes written";
    }
}

}  // namespace
