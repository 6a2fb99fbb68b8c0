// The program's output on committed inputs, byte for byte against committed expected files,
// so that a change in speed can never slip in a change in what is written.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/Assertions.h"
#include "support/Placeholders.h"
#include "support/RunConverter.h"

namespace {

const char* const kCases[] = {"smooth_41x67",   "integers_33x50",    "long_29x31",     "exponents_25x37",
                              "wide_range_9x11", "infinities_6x8",   "equal_5x7",      "odd_spellings_4x5",
                              "short_text_4x6",  "waves",            "mandelbrot",     "saddle"};

std::string fixture(const std::string& name) { return std::string(HEATMAP_FIXTURES) + "/converter/" + name; }

bool exists(const std::string& path) { return static_cast<bool>(std::ifstream(path)); }

}  // namespace

// On one thread, on a few, and on as many as the machine gives (the default): the bytes are
// the same. The files are small, so this reaches the picture written in bands; the readers of
// blocks have their own tests with blocks made tiny.
TEST(ExpectedOutputTest, EveryCaseGivesTheCommittedBytes) {
    for (const char* threads : {"", "-j1", "-j3"})
    for (const char* name : kCases) {
        SCOPED_TRACE(std::string(name) + " " + threads);
        std::string input = fixture(std::string(name) + ".txt");
        if (!exists(input)) input = std::string(HEATMAP_EXAMPLES) + "/" + name + ".txt";
        TempDir dir;
        std::vector<std::string> arguments{input, dir.path("out.bmp")};
        if (*threads) arguments.insert(arguments.begin(), threads);
        const RunResult run = runProgram(arguments, dir.path("out.bmp"));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, readFile(fixture(std::string(name) + ".out")));
        EXPECT_EQ(run.err, withInput(readFile(fixture(std::string(name) + ".err")), input));
        const std::string expectedPicture = readFile(fixture(std::string(name) + ".bmp"));
        EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, expectedPicture);
    }
}
