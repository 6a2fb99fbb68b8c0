// The program against a system that lets it down: read errors, closed standard descriptors,
// FIFOs and pipes that stay open, a full disk, too little memory, signals while it writes, and
// standard streams that cannot be written. After any failure no picture is left: the new file
// that would have replaced the output is gone, and an output written in place is empty.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/Assertions.h"
#include "support/RunConverter.h"

namespace {

const char kSmall[] = "2 3\n1 2 3\n4 5 6\n";

// rows x columns integers: a text and a picture both larger than one read or write chunk.
std::string integerMatrix(int rows, int columns) {
    std::string text = std::to_string(rows) + " " + std::to_string(columns) + "\n";
    for (int k = 0; k < rows * columns; ++k) text += std::to_string(k % 1000) + (k % columns == columns - 1 ? "\n" : " ");
    return text;
}

std::uint64_t bmpLength(int rows, int columns) { return 54 + std::uint64_t(rows) * ((3 * columns + 3) / 4 * 4); }

// What a plain run writes for text: the bytes to compare the odd runs with.
std::string pictureOf(const std::string& text) {
    const RunResult run = runConverter(text);
    EXPECT_EQ(run.exitCode, 0);
    return run.outputBytes;
}

// The names in a directory, but for the input: what a run left there.
std::vector<std::string> leftIn(const TempDir& dir) {
    std::vector<std::string> names = dir.names();
    names.erase(std::remove(names.begin(), names.end(), "in.txt"), names.end());
    return names;
}

// The size of the new file a run is writing beside out.bmp, once there is one; -1 before. It
// is found through the program's descriptors: unnamed (O_TMPFILE), it is in no listing.
long long sizeOfNewPicture(const TempDir& dir, int pid) {
    const std::string descriptors = "/proc/" + std::to_string(pid) + "/fd/";
    std::vector<std::string> names;
    if (DIR* listing = opendir(descriptors.c_str())) {
        while (const dirent* entry = readdir(listing)) names.push_back(descriptors + entry->d_name);
        closedir(listing);
    }
    for (const std::string& name : names) {
        char target[4096];
        const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        const std::string file(target, static_cast<std::size_t>(length));
        struct stat info {};
        const bool isNew = file.rfind(dir.path("#"), 0) == 0 || file.rfind(dir.path(".out.bmp."), 0) == 0;
        if (isNew && stat(name.c_str(), &info) == 0) return info.st_size;
    }
    return -1;
}

// Whether the file system of dir makes unnamed files, which nothing can leave behind.
bool makesUnnamedFiles(const TempDir& dir) {
#if defined(O_TMPFILE)
    const int made = open(dir.path("").c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (made >= 0) close(made);
    return made >= 0;
#else
    (void)dir;
    return false;
#endif
}

ChildSetup withShim(const std::string& variable) {
    ChildSetup setup;
    setup.environment = {std::string("LD_PRELOAD=") + HEATMAP_SHIM, variable};
    return setup;
}

}  // namespace

TEST(ReadErrors, AreOneLineAndStatusOne) {
    // The kernel refuses to read the unmapped start of a process's memory with EIO.
    TempDir dir;
    const RunResult run = runProgram({"/proc/self/mem", dir.path("out.bmp")}, dir.path("out.bmp"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "UNIX\nCould not read /proc/self/mem: Input/output error\n");
    EXPECT_EQ(leftIn(dir), std::vector<std::string>());
}

TEST(ReadErrors, InTheMiddleOfAFileLeaveNoPicture) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the sanitizer's own read() comes before a preloaded one";
    TempDir dir;
    dir.write("in.txt", integerMatrix(400, 400));   // 620 KB: the failure comes with a later block
    const RunResult run = runProgram({dir.path("in.txt"), dir.path("out.bmp")},
                                     withShim("HEATMAP_SHIM_FAIL_READ_AFTER=200000"), dir.path("out.bmp"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "UNIX\nCould not read " + dir.path("in.txt") + ": Input/output error\n");
    EXPECT_EQ(run.outputBytes, "");
}

TEST(ReadErrors, OfAWorkerReadingItsBlockLeaveNoPicture) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the sanitizer's own pread() comes before a preloaded one";
    // 3.9 MB: the first MiB is read in order, the rest by the workers in three blocks of about
    // 1 MiB with pread. The failure comes with the first block read, or with the third while
    // the others may still be read.
    TempDir dir;
    dir.write("in.txt", integerMatrix(1000, 1000));
    const std::string input = dir.path("in.txt"), output = dir.path("out.bmp");
    for (const char* after : {"0", "1500000"}) {
        SCOPED_TRACE(::testing::Message() << "pread fails after " << after << " bytes");
        const RunResult run =
            runProgram({"-j", "4", input, output}, withShim(std::string("HEATMAP_SHIM_FAIL_PREAD_AFTER=") + after), output);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "UNIX\nCould not read " + input + ": Input/output error\n");
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(run.outputExists);
    }
    // With the mark past the end, the shim only passes the calls on: the picture of -j 1.
    const RunResult whole = runProgram({"-j", "4", input, output}, withShim("HEATMAP_SHIM_FAIL_PREAD_AFTER=100000000"), output);
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_PRED_FORMAT2(sameBytes, whole.outputBytes, runProgram({"-j", "1", input, output}, output).outputBytes);
}

TEST(ClosedDescriptors, KeepMessagesOutOfThePicture) {
    // With descriptors 0 to 2 closed, the files the program opens would take their numbers and
    // its messages would go into the picture. The short text makes it warn on standard error.
    const std::string text = "2 3\n1 2 3 4\n";
    const std::string expected = pictureOf(text);
    for (const std::vector<int>& closed : {std::vector<int>{0, 1}, {0, 2}, {0, 1, 2}}) {
        SCOPED_TRACE(::testing::Message() << closed.size() << " closed, the last " << closed.back());
        TempDir dir;
        dir.write("in.txt", text);
        ChildSetup setup;
        setup.closedDescriptors = closed;
        const RunResult run = runProgram({dir.path("in.txt"), dir.path("out.bmp")}, setup, dir.path("out.bmp"));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, expected);
    }
}

TEST(Fifos, AsOutputGetTheWholePicture) {
    // The picture goes out through one open of the output: a reader of a FIFO sees one writer
    // and one end of file. Repeated, since the fault this guards against came with timing.
    const std::string expected = pictureOf(kSmall);
    TempDir dir;
    dir.write("in.txt", kSmall);
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        std::string received;
        std::thread reader([&] { received = readFile(dir.path("fifo")); });
        const RunResult run = runProgram({dir.path("in.txt"), dir.path("fifo")});
        reader.join();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_PRED_FORMAT2(sameBytes, received, expected);
    }
}

// The writer keeps the pipe open: the program must not wait for more than it needs, on one
// thread or on four (where one more thread reads the pipe for the workers): not after the last
// value needed, nor after a token that ends the reading.
TEST(Pipes, EndTheRunAsSoonAsTheLastValueArrives) {
    struct Case {
        const char* text;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {kSmall, "UNIX\nMin: 1 Max: 6\n", ""},
        {"2 2\n1 x", "UNIX\nMin: 1 Max: 1\n",
         "Warning: read 1 of 4 values from /dev/stdin; reading stopped at line 2, column 3, and the remaining cells "
         "repeat the last value read\n"},
    };
    for (const Case& c : cases) {
        for (const char* threads : {"1", "4"}) {
            SCOPED_TRACE(::testing::Message() << c.text << " on " << threads << " threads");
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            const ssize_t length = static_cast<ssize_t>(std::strlen(c.text));
            ASSERT_EQ(write(ends[1], c.text, static_cast<std::size_t>(length)), length);
            TempDir dir;
            ChildSetup setup;
            setup.standardInputDescriptor = ends[0];
            RunningProgram program({"-j", threads, "/dev/stdin", dir.path("out.bmp")}, setup);
            const RunResult run = program.wait(dir.path("out.bmp"), 20);
            close(ends[0]);
            close(ends[1]);
            EXPECT_FALSE(run.timedOut) << "still waiting for the pipe to close";
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out, c.out);
            EXPECT_EQ(run.err, c.err);
            EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, pictureOf(c.text));
        }
    }
}

// A limit on the file's size (ulimit -f) fails the write as a full disk does, rather than
// killing the program with SIGXFSZ and leaving part of a picture; also where the PNG file of a
// canvas is deflated on several workers.
TEST(NoHalfPicture, AfterAFullDisk) {
    TempDir dir;
    dir.write("in.txt", integerMatrix(300, 300));   // a picture of 270 KB, or a PNG of 18 KB
    ChildSetup setup;
    setup.fileSizeBytes = 10000;
    std::vector<std::vector<std::string>> runs{{"-f", "bmp"}};
#if defined(HEATMAP_PNG) && HEATMAP_PNG
    runs.push_back({"-f", "png"});
#if defined(HEATMAP_TEXT) && HEATMAP_TEXT
    runs.push_back({"-f", "png", "--colorbar", "-j", "4"});
#endif
#endif
    for (std::vector<std::string> arguments : runs) {
        SCOPED_TRACE(arguments.size() > 2 ? "png with a colour bar" : arguments[1]);
        arguments.insert(arguments.end(), {dir.path("in.txt"), dir.path("out.bmp")});
        const RunResult run = runProgram(arguments, setup, dir.path("out.bmp"));
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "UNIX\nMin: 0 Max: 999\nCould not write " + dir.path("out.bmp") + "\n");
        EXPECT_EQ(leftIn(dir), std::vector<std::string>());
    }
}

TEST(NoHalfPicture, AfterAFullDiskWhileTheBandsGoOut) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the sanitizer's own pwrite() comes before a preloaded one";
    // A picture of 2.4 MB: on 4 workers, the header and then bands of 1046400, 1046400 and
    // 307200 bytes written with pwrite, in any order. The disk is full at the header, or for
    // the third band to start, while the others may still be written.
    TempDir dir;
    dir.write("in.txt", integerMatrix(1000, 800));
    const std::string input = dir.path("in.txt"), output = dir.path("out.bmp");
    for (const char* after : {"0", "1100000"}) {
        SCOPED_TRACE(::testing::Message() << "pwrite fails after " << after << " bytes");
        const RunResult run =
            runProgram({"-j", "4", input, output}, withShim(std::string("HEATMAP_SHIM_FAIL_PWRITE_AFTER=") + after), output);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "UNIX\nMin: 0 Max: 999\nCould not write " + output + "\n");
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(run.outputExists);
    }
    const RunResult whole = runProgram({"-j", "4", input, output}, withShim("HEATMAP_SHIM_FAIL_PWRITE_AFTER=100000000"), output);
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_EQ(whole.outputBytes.size(), bmpLength(1000, 800));
    EXPECT_PRED_FORMAT2(sameBytes, whole.outputBytes, runProgram({"-j", "1", input, output}, output).outputBytes);
}

TEST(NoHalfPicture, WhateverStageRunsOutOfMemory) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
    // Address-space limits in small steps, from the least in which the program converts a
    // single cell (below it, even the C++ runtime's reserve for throwing an exception is
    // missing) to one that lets this conversion finish: at every one, a whole picture or an
    // empty file, never a header without its rows.
    const unsigned long long step = 256ull << 10;
    unsigned long long start = 4ull << 20;
    while (start < (64ull << 20) && runConverter("1 1 5", start).exitCode != 0) start += step;
    const int rows = 600, columns = 700;   // 1.7 MB of values, 1.3 MB of planes, then a 1 MiB write buffer
    const std::string text = integerMatrix(rows, columns);
    int failures = 0, successes = 0;
    for (unsigned long long limit = start; limit <= start + (16ull << 20) && successes < 3; limit += step) {
        SCOPED_TRACE(::testing::Message() << "limit " << limit);
        const RunResult run = runConverter(text, limit);
        if (run.exitCode == 0) {
            ++successes;
            EXPECT_EQ(run.outputBytes.size(), bmpLength(rows, columns));
        } else {
            ++failures;
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1),
                      "Not enough memory to convert " + run.inputPath + "\n");
            EXPECT_EQ(run.outputBytes.size(), 0u);
        }
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(successes, 0);
}

// Under a limit on the address space, more threads than one need more memory (each its stack,
// its buffers), but a conversion that fits on one thread never fails on more: a worker that
// cannot get memory, or cannot be started, leaves its share to the others, and what the
// threads took is given back before the one thread reads on. A table of several blocks, whose
// cells outgrow 4 MiB at the very end, from just above the least limit one thread converts it in.
TEST(MoreThreads, NeverFailWhereOneThreadSucceeds) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
    TempDir dir;
    dir.write("small.txt", "2 3\n1 2 3\n4 5 6\n");
    const std::string table = integerMatrix(1000, 1030);
    dir.write("table.txt", table.substr(table.find('\n') + 1));
    struct Case {
        const char* name;
        std::vector<std::string> options;
        unsigned long long firstMegabytes, lastMegabytes, stepKilobytes;
    };
    const Case cases[] = {
        {"small.txt", {}, 12, 80, 4096},
        {"table.txt", {"-t"}, 12, 80, 512},
    };
    const std::string output = dir.path("out.bmp");
    for (const Case& c : cases) {
        int compared = 0;
        for (unsigned long long kilobytes = c.firstMegabytes << 10; kilobytes <= c.lastMegabytes << 10 && compared < 24;
             kilobytes += c.stepKilobytes) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << kilobytes << " KiB");
            ChildSetup setup;
            setup.addressSpaceBytes = kilobytes << 10;
            const auto runOn = [&](const char* threads) {
                std::vector<std::string> arguments = c.options;
                for (const std::string& argument : {std::string("-j"), std::string(threads), dir.path(c.name), output})
                    arguments.push_back(argument);
                return runProgram(arguments, setup, output);
            };
            const RunResult one = runOn("1");
            if (one.exitCode != 0) continue;
            // Not at the first limit one thread converts in: there, where the run has a few
            // pages to spare, the address space's layout, drawn anew each run, decides.
            if (++compared == 1) continue;
            const RunResult many = runOn("8");
            EXPECT_EQ(many.exitCode, 0) << many.out;
            EXPECT_EQ(many.out, one.out);
            EXPECT_PRED_FORMAT2(sameBytes, many.outputBytes, one.outputBytes);
        }
        EXPECT_GT(compared, 1) << c.name;
    }
}

// Every signal that ends the program: the new file goes, a file written in place is cut back.
// SIGKILL, which no handler sees, leaves nothing only where the new file has no name until it
// is whole; the shim takes O_TMPFILE away to show the other way.
TEST(NoHalfPicture, AfterASignalWhileWriting) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the sanitizer's own write() comes before a preloaded one";
    TempDir dir;
    dir.write("in.txt", integerMatrix(300, 300));
    const std::string output = dir.path("out.bmp");
    enum Way { kUnnamed, kNamed, kInPlace };
    const char* const wayNames[] = {"an unnamed new file", "a named new file", "in place"};
    for (const Way way : {kUnnamed, kNamed, kInPlace}) {
        if (way == kUnnamed && !makesUnnamedFiles(dir)) continue;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGKILL}) {
            if (signal == SIGKILL && way != kUnnamed) continue;
            SCOPED_TRACE(::testing::Message() << strsignal(signal) << ", " << wayNames[way]);
            // Another name for the output makes it be written in place; else a new file beside it is.
            dir.write("out.bmp", "the old picture");
            if (way == kInPlace) {
                ASSERT_EQ(link(output.c_str(), dir.path("other.bmp").c_str()), 0);
            }
            // Writing stops for good after 100,000 bytes, so the signal comes while a file holds part of a picture.
            ChildSetup setup = withShim("HEATMAP_SHIM_STALL_WRITE_AFTER=100000");
            if (way == kNamed) setup.environment.push_back("HEATMAP_SHIM_NO_TMPFILE=1");
            RunningProgram program({dir.path("in.txt"), output}, setup);
            const auto written = [&]() -> long long {
                struct stat info {};
                if (way != kInPlace) return sizeOfNewPicture(dir, program.pid());
                return stat(output.c_str(), &info) == 0 ? info.st_size : -1;
            };
            for (int wait = 0; wait < 10000 && written() < 100000; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_GE(written(), 100000);
            kill(program.pid(), signal);
            const RunResult run = program.wait(output, 20);
            EXPECT_EQ(run.signal, signal);   // it ends as the signal ends a program, after undoing what it wrote
            if (way == kInPlace) {
                EXPECT_EQ(run.outputBytes.size(), 0u);
                EXPECT_EQ(leftIn(dir), (std::vector<std::string>{"other.bmp", "out.bmp"}));
                unlink(dir.path("other.bmp").c_str());
            } else {
                EXPECT_EQ(run.outputBytes, "the old picture");
                EXPECT_EQ(leftIn(dir), std::vector<std::string>{"out.bmp"});
            }
        }
    }
}

// Written in place on several threads, the bands go out with pwrite from every worker: after
// the signal, none of them may land in the file that was cut back.
TEST(NoHalfPicture, AfterASignalWhileTheBandsGoOutInPlace) {
    TempDir dir;
    dir.write("in.txt", integerMatrix(1000, 1000));
    const std::string output = dir.path("out.bmp");
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        dir.write("out.bmp", "");
        ASSERT_EQ(link(output.c_str(), dir.path("other.bmp").c_str()), 0);
        RunningProgram program({"-j", "4", "-s", "4", dir.path("in.txt"), output});
        struct stat info {};
        for (int wait = 0; wait < 20000 && !(stat(output.c_str(), &info) == 0 && info.st_size > 54); ++wait)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        kill(program.pid(), signal);
        const RunResult run = program.wait(output, 20);
        if (run.signal == signal) {   // else it had finished: nothing to undo
            // Cut back, and no band written after: a band's pwrite would leave a sparse file.
            ASSERT_EQ(stat(output.c_str(), &info), 0);
            EXPECT_EQ(info.st_size, 0);
            EXPECT_EQ(info.st_blocks, 0);
        }
        unlink(dir.path("other.bmp").c_str());
    }
}

TEST(StandardStreams, ThatCannotBeWrittenMakeTheRunFail) {
    struct Case { const char* name; const char* text; bool fullOutput; const char* err; };
    const Case cases[] = {
        {"standard output", kSmall, true, "Could not write standard output: No space left on device\n"},
        {"standard error, with a warning to write", "2 2 1 2 3", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in.txt", c.text);
        ChildSetup setup;
        (c.fullOutput ? setup.standardOutput : setup.standardError) = "/dev/full";
        const RunResult run = runProgram({dir.path("in.txt"), dir.path("out.bmp")}, setup, dir.path("out.bmp"));
        EXPECT_EQ(run.exitCode, 1);
        if (c.fullOutput) {
            EXPECT_EQ(run.err, c.err);
        }
        // The picture itself was written whole; only the messages were lost.
        EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, pictureOf(c.text));
    }
}
