// The program as a process, on a text of more than 3 MiB: several blocks of the real size, a
// picture of two bands. Every way of giving the thread count, to a file, to standard output
// and from standard input, gives the bytes, messages and status of -j 1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Assertions.h"
#include "support/Pipes.h"
#include "support/RunConverter.h"

namespace {

// 760 x 700 values, most with 7 significant digits, some lines ending in CRLF.
std::string largeText() {
    const int rows = 760, columns = 700;
    std::string text = std::to_string(rows) + " " + std::to_string(columns) + "\n";
    text.reserve(std::size_t(rows) * columns * 12);
    char value[32];
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            std::snprintf(value, sizeof value, "%.7g", std::sin(i * 0.013) * std::cos(j * 0.021) * 1000.0 + (i ^ j) % 7);
            text += value;
            text += j + 1 < columns ? " " : i % 3 ? "\n" : "\r\n";
        }
    }
    return text;
}

class LargeText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        dir->write("in.txt", largeText());
        reference = new RunResult(runProgram({"-j", "1", dir->path("in.txt"), dir->path("one.bmp")}, dir->path("one.bmp")));
    }
    static void TearDownTestSuite() {
        delete reference;
        delete dir;
    }
    void SetUp() override {
        ASSERT_GT(readFile(dir->path("in.txt")).size(), std::size_t(3) << 20);
        ASSERT_EQ(reference->exitCode, 0) << reference->out;
        ASSERT_EQ(reference->err, "");
    }

    static TempDir* dir;
    static RunResult* reference;   // -j 1, from the file to a file
};

TempDir* LargeText::dir = nullptr;
RunResult* LargeText::reference = nullptr;

TEST_F(LargeText, ToAFileWhateverTheThreadCountAndHowItIsGiven) {
    const std::vector<std::vector<std::string>> options = {{"-j", "4"}, {}, {"--threads=1"}, {"-j4"}, {"--threads", "3"}};
    for (const std::vector<std::string>& given : options) {
        SCOPED_TRACE(::testing::Message() << (given.empty() ? "no -j" : given[0]) << (given.size() > 1 ? " " + given[1] : ""));
        std::vector<std::string> args = given;
        args.push_back(dir->path("in.txt"));
        args.push_back(dir->path("many.bmp"));
        const RunResult run = runProgram(args, dir->path("many.bmp"));
        EXPECT_EQ(run.exitCode, reference->exitCode);
        EXPECT_EQ(run.out, reference->out);
        EXPECT_EQ(run.err, reference->err);
        EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, reference->outputBytes);
    }
}

// A thread that writes text into a pipe and closes it; SIGPIPE blocked on it alone, so that a

TEST_F(LargeText, ToStandardOutputAFileOrAPipe) {
    ASSERT_EQ(::mkfifo(dir->path("stdout.fifo").c_str(), 0600), 0);
    for (const char* threads : {"1", "4", ""}) {
        for (const bool pipe : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "-j " << threads << (pipe ? ", to a pipe" : ", to a file"));
            std::vector<std::string> args;
            if (*threads) args = {"-j", threads};
            args.push_back(dir->path("in.txt"));
            args.push_back("-");
            ChildSetup setup;
            setup.standardOutput = pipe ? dir->path("stdout.fifo") : dir->path("stdout.bmp");
            std::string received;
            std::thread reader;
            if (pipe) reader = std::thread([&] { received = readFile(dir->path("stdout.fifo")); });
            const RunResult run = runProgram(args, setup, "");
            if (pipe) reader.join();
            else received = readFile(dir->path("stdout.bmp"));
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.err, reference->out);   // with the picture on standard output, the messages go to standard error
            EXPECT_PRED_FORMAT2(sameBytes, received, reference->outputBytes);
        }
    }
}

TEST_F(LargeText, FromStandardInputAFileOrAPipe) {
    const std::string text = readFile(dir->path("in.txt"));
    for (const char* threads : {"1", "4", ""}) {
        for (const bool pipe : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "-j " << threads << (pipe ? ", from a pipe" : ", from a file"));
            std::vector<std::string> args;
            if (*threads) args = {"-j", threads};
            args.push_back("-");
            args.push_back(dir->path("from-input.bmp"));
            ChildSetup setup;
            std::optional<FedPipe> fed;
            if (pipe) {
                fed.emplace(text, PipeFeed::inPieces(100000));
                setup.standardInputDescriptor = fed->descriptor();
            } else {
                setup.standardInput = dir->path("in.txt");
            }
            RunningProgram program(args, setup);
            // The program's is then the only reading end: should it stop reading early, the writer ends.
            if (fed) fed->closeReadEnd();
            const RunResult run = program.wait(dir->path("from-input.bmp"));
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out, reference->out);
            EXPECT_EQ(run.err, reference->err);
            EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, reference->outputBytes);
        }
    }
}

}  // namespace
