// The library's failures and lines against the program's: its errors carry the program's
// words, its options are checked as the command line checks them, nothing is printed, and its
// example program writes the picture the program writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "heatmap/heatmap.h"
#include "support/Files.h"
#include "support/InProcess.h"
#include "support/LibraryRuns.h"
#include "support/NpyFiles.h"
#include "support/RunConverter.h"

namespace {

// The line the program refuses these options or the .npy file with.
std::string programLine(const std::vector<std::string>& options, const std::string& npy, TempDir& dir,
                        const std::string& output = "out.bmp") {
    dir.write("m.npy", npy);
    std::vector<std::string> args = options;
    args.push_back(dir.path("m.npy"));
    args.push_back(output.find('/') == std::string::npos ? dir.path(output) : output);
    const RunResult run = runProgram(args, "");
    EXPECT_EQ(run.exitCode, 1);
    // The line that says what failed is the last one, but for the usage lines after an option's.
    std::vector<std::string> lines = linesOf(run.out);
    while (!lines.empty() && (lines.back().rfind("Usage: ", 0) == 0 || lines.back().rfind("Try ", 0) == 0)) lines.pop_back();
    std::string line = lines.size() > 1 ? lines.back() : "";
    // The library names the matrix where the program names its file.
    for (std::size_t at; (at = line.find(dir.path("m.npy"))) != std::string::npos;)
        line.replace(at, dir.path("m.npy").size(), "the matrix");
    return line;
}

}  // namespace

// The example converts in memory what the program converts from a file: the same PNG bytes.
TEST(LibraryTest, TheExampleWritesTheProgramsPicture) {
    TempDir dir;
#if defined(HEATMAP_PNG) && HEATMAP_PNG
    const std::string name = "waves.png";
#else
    const std::string name = "waves.bmp";
#endif
    ASSERT_EQ(std::system((std::string(HEATMAP_LIBRARY_EXAMPLE) + " " + dir.path(name) + " > /dev/null").c_str()), 0);
    std::vector<float> cells;   // the example's waves, computed as it computes them
    for (std::size_t i = 0; i < 120; ++i)
        for (std::size_t j = 0; j < 200; ++j)
            cells.push_back(static_cast<float>(std::sin(0.11 * double(j)) + std::cos(0.07 * double(i + j))));
    std::string data;
    for (const float value : cells) data += littleEndianFloats({value});
    dir.write("waves.npy", npyFile(npyDict("<f4", false, "(120, 200)"), data));
    const RunResult program = runProgram({"--colormap=viridis", "--scale=2", dir.path("waves.npy"), dir.path("program-" + name)},
                                         dir.path("program-" + name));
    ASSERT_EQ(program.exitCode, 0) << program.out;
    EXPECT_EQ(readFile(dir.path(name)), program.outputBytes);
}

// Each failure is the program's line for the same failure, as an Error or an OptionError.
TEST(LibraryTest, ErrorsCarryTheProgramsWords) {
    TempDir dir;
    const float allMissing[2][2] = {{NAN, NAN}, {NAN, NAN}};
    const float negative[1][3] = {{-1, -2, 0}};
    const std::string allMissingNpy = npyFile(npyDict("<f4", false, "(2, 2)"), littleEndianFloats({NAN, NAN, NAN, NAN}));
    const std::string negativeNpy = npyFile(npyDict("<f4", false, "(1, 3)"), littleEndianFloats({-1, -2, 0}));
    const struct {
        const char* about;
        std::vector<std::string> options;   // set with setOption, and given to the program
        const float* cells;
        const std::string& npy;
        bool optionError;
    } kFailures[] = {
        {"every cell missing", {}, &allMissing[0][0], allMissingNpy, false},
        {"nothing above zero", {"--log"}, &negative[0][0], negativeNpy, false},
        {"ends that cross", {"--min=3", "--max=1"}, &negative[0][0], negativeNpy, true},
        {"ends of one float", {"--min=1e-50", "--max=2e-50"}, &negative[0][0], negativeNpy, true},
        {"reduce without fit", {"--reduce=max"}, &negative[0][0], negativeNpy, true},
        {"label without bar", {"--colorbar-label=x"}, &negative[0][0], negativeNpy, true},
    };
    for (const auto& failure : kFailures) {
        SCOPED_TRACE(failure.about);
        const std::size_t rows = failure.cells == &allMissing[0][0] ? 2 : 1, columns = rows == 2 ? 2 : 3;
        const std::string expected = programLine(failure.options, failure.npy, dir);
        try {
            heatmap::save(heatmap::viewOf(failure.cells, rows, columns), dir.path("library.bmp"), optionsOf(failure.options));
            ADD_FAILURE() << "no error";
        } catch (const heatmap::OptionError& error) {
            EXPECT_TRUE(failure.optionError);
            EXPECT_EQ(error.what(), expected);
        } catch (const heatmap::Error& error) {
            EXPECT_FALSE(failure.optionError);
            EXPECT_EQ(error.what(), expected);
        }
        EXPECT_NE(::access(dir.path("library.bmp").c_str(), F_OK), 0);
    }
}

// setOption refuses what the command line refuses, in its words; so does a call given a
// field set in C++ to a value its option would refuse.
TEST(LibraryTest, OptionsAreCheckedAsTheCommandLineChecksThem) {
    TempDir dir;
    const std::string npy = npyFile(npyDict("<f4", false, "(1, 2)"), littleEndianFloats({1, 2}));
    const struct {
        const char* name;
        const char* value;
    } kBad[] = {{"scale", "0"}, {"min", "low"}, {"max", "1e39"}, {"colormap", "jet"}, {"fit", "0x10"},
                {"reduce", "median"}, {"origin", "left"}, {"threads", "0"}, {"delimiter", "x"},
                {"missing-color", "grey"}, {"clip", "50"}, {"format", "jpg"}, {"colorbr", ""},
                {"colorbar", "yes"}, {"skip-rows", "-1"}};
    for (const auto& bad : kBad) {
        SCOPED_TRACE(bad.name);
        const std::string word = std::string("--") + bad.name + (*bad.value ? std::string("=") + bad.value : "");
        heatmap::Options options;
        try {
            heatmap::setOption(options, bad.name, bad.value);
            ADD_FAILURE() << "accepted";
        } catch (const heatmap::OptionError& error) {
            EXPECT_EQ(error.what(), programLine({word}, npy, dir));
        }
    }
    const float cells[2] = {1, 2};
    heatmap::Options fields;
    fields.scale = 0;
    EXPECT_THROW(
        try { heatmap::render(heatmap::viewOf(cells, 1, 2), fields); } catch (const heatmap::OptionError& error) {
            EXPECT_EQ(std::string(error.what()), programLine({"--scale=0"}, npy, dir));
            throw;
        },
        heatmap::OptionError);
    fields = {};
    fields.fit = heatmap::FitBox{4, 4};
    fields.reduce = heatmap::Reduction::Sum;
    fields.threads = 3;
    EXPECT_NO_THROW(heatmap::render(heatmap::viewOf(cells, 1, 2), fields));
    EXPECT_THROW(heatmap::save(heatmap::viewOf(cells, 1, 2), dir.path("out.jpg")), heatmap::OptionError);
    try {
        heatmap::save(heatmap::viewOf(cells, 1, 2), "/nonexistent/out.bmp");
        ADD_FAILURE() << "no error";
    } catch (const heatmap::Error& error) {
        EXPECT_EQ(std::string(error.what()), programLine({}, npy, dir, "/nonexistent/out.bmp"));
    }
}

// The library prints nothing: its lines, a success's and a failure's, come back to the caller.
TEST(LibraryTest, NothingIsPrinted) {
    TempDir dir;
    const float cells[2][3] = {{1, NAN, -3}, {4, 5, 6}};
    const heatmap::MatrixView view = heatmap::viewOf(&cells[0][0], 2, 3);
    dir.write("m.txt", "1 2\n3\n");
    std::string out, err;
    heatmap::Report saved, logarithmic, converted;
    std::string failed;
    {
        CapturedOutput captured(dir.path(""));
        saved = heatmap::save(view, dir.path("a.bmp"));
        heatmap::Options options;
        options.log = true;
        options.min = 1;
        logarithmic = heatmap::save(view, dir.path("b.bmp"), options);
        converted = heatmap::convertFile(dir.path("m.txt"), dir.path("c.bmp"));
        try {
            heatmap::convertFile(dir.path("missing.txt"), dir.path("d.bmp"));
        } catch (const heatmap::Error& error) {
            failed = error.what();
        }
        captured.finish(out, err);
    }
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(saved.lines, (std::vector<std::string>{"Min: -3 Max: 6"}));
    EXPECT_EQ(saved.warnings, (std::vector<std::string>{"1 of 6 cells is a missing value"}));
    EXPECT_EQ(logarithmic.lines, (std::vector<std::string>{"Min: -3 Max: 6", "Scale: 1 6"}));
    EXPECT_EQ(logarithmic.warnings, (std::vector<std::string>{"1 of 6 cells is a missing value",
                                                              "1 value not above zero is painted as missing on a logarithmic scale"}));
    EXPECT_EQ(converted.lines, (std::vector<std::string>{"Min: 3 Max: 3"}));
    EXPECT_EQ(converted.warnings.size(), 1u);   // the counts ask for 2 values; the text has one
    EXPECT_EQ(failed, "Could not open " + dir.path("missing.txt"));
}

// Calls on several threads at once each keep their own lines and pictures.
TEST(LibraryTest, CallsOnSeveralThreadsKeepTheirOwnLines) {
    constexpr int kThreads = 4;
    std::vector<std::vector<float>> matrices(kThreads);
    std::vector<heatmap::Report> reports(kThreads), alone(kThreads);
    std::vector<heatmap::Image> images(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < 400 * 300; ++k) matrices[t].push_back(k % (t + 7) == 0 ? NAN : float(k % (100 + t)));
        alone[t].lines = {"Min: 0 Max: " + std::to_string(99 + t)};
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            heatmap::Options options;
            options.threads = 2;
            images[t] = heatmap::render(heatmap::viewOf(matrices[t].data(), 400, 300), options, true, &reports[t]);
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(reports[t].lines, alone[t].lines);
        ASSERT_EQ(reports[t].warnings.size(), 1u);
        const std::uint64_t missing = (400 * 300 + (t + 7) - 1) / (t + 7);
        EXPECT_EQ(reports[t].warnings[0], std::to_string(missing) + " of 120000 cells are missing values");
        heatmap::Options options;
        options.threads = 2;
        EXPECT_TRUE(heatmap::render(heatmap::viewOf(matrices[t].data(), 400, 300), options, true).pixels == images[t].pixels);
    }
}
