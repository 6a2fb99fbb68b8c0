// Text longer than its room on the canvas is cut to it with "…" and one warning, so that no
// title or bar label, however long, makes the canvas grow without bound: a title has the
// picture's and the bar's width, or forty ems where those are narrower.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/RunConverter.h"

namespace {

struct Size {
    unsigned long width, height;
};

// The canvas of a 20 x 30 picture with these options, as a BMP file; the run's standard error
// into err.
Size canvasSize(const std::vector<std::string>& options, std::string& err) {
    TempDir dir;
    std::string text = "20 30\n";
    for (int k = 0; k < 20 * 30; ++k) text += std::to_string(k % 7) + " ";
    dir.write("in.txt", text);
    std::vector<std::string> args = options;
    args.insert(args.end(), {dir.path("in.txt"), dir.path("out.bmp")});
    const RunResult run = runProgram(args, dir.path("out.bmp"));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    err = run.err;
    if (run.outputBytes.size() < 54) return {0, 0};
    return {fieldAt(run.outputBytes, 18), fieldAt(run.outputBytes, 22)};
}

// 100,000 characters of words, far longer than any canvas here.
std::string longText() {
    std::string text;
    while (text.size() < 100000) text += "Height in metres ";
    return text;
}

}  // namespace

TEST(CanvasTextTest, ALongTitleIsCutToTheCanvasWidth) {
    for (const std::vector<std::string>& others : {std::vector<std::string>{}, {"--colorbar"}}) {
        SCOPED_TRACE(others.empty() ? "alone" : "with the bar");
        std::string err;
        std::vector<std::string> shortTitle = others, longTitle = others;
        // A few words keep their place above a small picture: the canvas grows for them.
        shortTitle.push_back("--title=Height of the plain in metres");
        longTitle.push_back("--title=" + longText());
        const Size fitting = canvasSize(shortTitle, err);
        EXPECT_EQ(err, "");
        const Size cut = canvasSize(longTitle, err);
        EXPECT_EQ(err, "Warning: the title is cut to fit the canvas's width\n");
        // Forty ems of the title's size at the most, whatever its length: not a million pixels.
        EXPECT_GT(cut.width, fitting.width);
        EXPECT_LT(cut.width, 1200u);
        EXPECT_EQ(cut.height, fitting.height);
    }
}

TEST(CanvasTextTest, ALongBarLabelIsCutToTheBarsHeight) {
    std::string err;
    const Size fitting = canvasSize({"--colorbar", "--colorbar-label=Height"}, err);
    EXPECT_EQ(err, "");
    const Size cut = canvasSize({"--colorbar", "--colorbar-label=" + longText()}, err);
    EXPECT_EQ(err, "Warning: the colour bar's label is cut to fit the bar's height\n");
    EXPECT_EQ(cut.height, fitting.height);   // the bar's 256 rows and the margins
    EXPECT_EQ(cut.width, fitting.width);     // one line of text beside the bar, either way
}
