// The output under its odd names (the longest a directory takes, a symbolic link that leads
// nowhere, standard output's other names), a reader of the messages that goes away, and the
// files checked before the output is touched: a font that is no regular file, too few
// descriptors. A failed run never leaves part of a picture, nor a file of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/Assertions.h"
#include "support/RunConverter.h"

namespace {

const char kSmall[] = "2 3\n1 2 3\n4 5 6\n";
const char kNoValue[] = "2 3\nx";   // fails once the output has been created: no value at all
const char kOld[] = "the old picture";

// What a plain run writes for text: the bytes to compare the odd runs with.
std::string pictureOf(const std::string& text) {
    const RunResult run = runConverter(text);
    EXPECT_EQ(run.exitCode, 0);
    return run.outputBytes;
}

// The two ways a new file is written: unnamed until it is whole where the file system has
// O_TMPFILE, else under a hidden name from the start (the shim takes O_TMPFILE away).
struct Way {
    const char* name;
    std::vector<std::string> environment;
};

std::vector<Way> waysOfANewFile() {
    std::vector<Way> ways{{"unnamed", {}}};
    // The sanitizer's own open() comes before a preloaded one.
    if (!builtWithAddressSanitizer())
        ways.push_back({"named", {std::string("LD_PRELOAD=") + HEATMAP_SHIM, "HEATMAP_SHIM_NO_TMPFILE=1"}});
    return ways;
}

std::vector<std::string> plus(std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The hidden name beside an output of 248 bytes or more would pass the 255 a directory takes:
// it is cut short, and the old picture stays until the new one is whole.
TEST(OutputNames, OfAnyLengthKeepTheOldPictureUntilTheNewIsWhole) {
    const std::string expected = pictureOf(kSmall);
    for (const Way& way : waysOfANewFile()) {
        for (const std::size_t length : {200, 247, 248, 250, 255}) {
            SCOPED_TRACE(::testing::Message() << length << " bytes, " << way.name);
            TempDir dir;
            const std::string name(length, 'p');
            dir.write("bad.txt", kNoValue);
            dir.write("in.txt", kSmall);
            dir.write(name, kOld);
            ChildSetup setup;
            setup.environment = way.environment;
            const RunResult failed = runProgram({dir.path("bad.txt"), dir.path(name)}, setup, dir.path(name));
            EXPECT_EQ(failed.exitCode, 1);
            EXPECT_EQ(failed.outputBytes, kOld);
            EXPECT_EQ(dir.names(), plus({"bad.txt", "in.txt"}, {name}));
            const RunResult run = runProgram({dir.path("in.txt"), dir.path(name)}, setup, dir.path(name));
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, expected);
            EXPECT_EQ(dir.names(), plus({"bad.txt", "in.txt"}, {name}));
        }
    }
}

// A symbolic link that leads nowhere gets its target, with a new file's mode, when the picture
// is whole; a failed run leaves the link as it was and no target.
TEST(DanglingLinks, GetTheirTargetOnlyWhenThePictureIsWhole) {
    const std::string expected = pictureOf(kSmall);
    struct Case {
        const char* name;
        std::string link;     // what out.bmp points to; {dir} is the run's directory
        std::string target;   // the file the picture then is in
        std::vector<std::string> made;   // beside in.txt, bad.txt and out.bmp: a directory "sub", or a link to target.bmp
    };
    const Case cases[] = {
        {"relative", "target.bmp", "target.bmp", {}},
        {"absolute", "{dir}/target.bmp", "target.bmp", {}},
        {"through another link", "second", "target.bmp", {"second"}},
        {"into a directory", "sub/target.bmp", "sub/target.bmp", {"sub"}},
    };
    const mode_t mask = umask(0);
    umask(mask);
    for (const Case& c : cases) {
        for (const Way& way : waysOfANewFile()) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << way.name);
            TempDir dir;
            dir.write("bad.txt", kNoValue);
            dir.write("in.txt", kSmall);
            std::string link = c.link;
            if (link.rfind("{dir}", 0) == 0) link = dir.path(link.substr(6));
            ASSERT_EQ(symlink(link.c_str(), dir.path("out.bmp").c_str()), 0);
            for (const std::string& made : c.made) {
                ASSERT_EQ(made == "sub" ? mkdir(dir.path(made).c_str(), 0755) : symlink("target.bmp", dir.path(made).c_str()), 0);
            }
            const std::vector<std::string> before = plus({"bad.txt", "in.txt", "out.bmp"}, c.made);
            ChildSetup setup;
            setup.environment = way.environment;
            const std::string output = dir.path("out.bmp"), target = dir.path(c.target);
            const RunResult failed = runProgram({dir.path("bad.txt"), output}, setup, output);
            EXPECT_EQ(failed.exitCode, 1);
            struct stat info {};
            EXPECT_NE(lstat(target.c_str(), &info), 0) << "a failed run made the target";
            EXPECT_EQ(dir.names(), before);
            const RunResult run = runProgram({dir.path("in.txt"), output}, setup, output);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_PRED_FORMAT2(sameBytes, readFile(target), expected);
            ASSERT_EQ(lstat(output.c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
            ASSERT_EQ(stat(target.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0664 & ~mask);
            EXPECT_EQ(dir.names(), c.target == "target.bmp" ? plus(before, {"target.bmp"}) : before);
        }
    }
}

// Named by another of its names, standard output gets the picture alone and the messages go to
// standard error, as with "-"; a regular file there is replaced whole, as under its own name.
// /dev/null is no place where anything could be mixed: the messages stay where they were.
TEST(StandardOutput, UnderItsOtherNamesGetsThePictureAlone) {
    const std::string expected = pictureOf(kSmall);
    struct Case {
        const char* output;   // {file} is the file standard output is open on
        bool pipe;            // standard output is a pipe, else {file} or /dev/null
        bool devNull;
    };
    const Case cases[] = {
        {"/dev/stdout", true, false},     {"/proc/self/fd/1", true, false}, {"/dev/stdout", false, false},
        {"/proc/self/fd/1", false, false}, {"{file}", false, false},         {"/dev/null", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.output << (c.pipe ? " on a pipe" : c.devNull ? " on /dev/null" : " on a file"));
        TempDir dir;
        dir.write("in.txt", kSmall);
        dir.write("shown.bmp", "a longer old picture than the new one, which it must not outlast: " + expected);
        const std::string file = dir.path("shown.bmp");
        ChildSetup setup;
        int ends[2] = {-1, -1};
        std::string received;
        std::thread reader;
        if (c.pipe) {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            setup.standardOutputDescriptor = ends[1];
            reader = std::thread([&] {
                char bytes[4096];
                for (ssize_t n; (n = read(ends[0], bytes, sizeof bytes)) > 0;) received.append(bytes, static_cast<std::size_t>(n));
            });
        } else {
            setup.standardOutput = c.devNull ? "/dev/null" : file;
            setup.standardOutputFlags = O_RDWR;   // 1<>: a file written as it is would keep the old tail
        }
        const std::string output = std::string(c.output) == "{file}" ? file : c.output;
        RunningProgram program({dir.path("in.txt"), output}, setup);
        if (c.pipe) close(ends[1]);
        const RunResult run = program.wait();
        if (c.pipe) {
            reader.join();
            close(ends[0]);
        }
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, c.devNull ? "" : "UNIX\nMin: 1 Max: 6\n");
        if (!c.devNull) {
            EXPECT_PRED_FORMAT2(sameBytes, c.pipe ? received : readFile(file), expected);
        }
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.txt", "shown.bmp"}));
    }
}

// heatmap in.txt out.bmp | head -1: the reader goes away after the first line, and the next
// message ends the program with SIGPIPE while the picture is being made. Either it was whole by
// then, or nothing is left of it.
TEST(StandardOutput, WhoseReaderGoesAwayLeavesAWholePictureOrNothing) {
    std::string text = "600 600\n";
    for (int k = 0; k < 600 * 600; ++k) text += std::to_string(k % 1000) + (k % 600 == 599 ? "\n" : " ");
    for (const Way& way : waysOfANewFile()) {
        SCOPED_TRACE(way.name);
        TempDir dir;
        dir.write("in.txt", text);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        ChildSetup setup;
        setup.environment = way.environment;
        setup.standardOutputDescriptor = ends[1];
        RunningProgram program({dir.path("in.txt"), dir.path("out.bmp")}, setup);
        close(ends[1]);
        std::string firstLine;
        char c = 0;
        while (firstLine.find('\n') == std::string::npos && read(ends[0], &c, 1) == 1) firstLine += c;
        close(ends[0]);
        EXPECT_EQ(firstLine, "UNIX\n");
        const RunResult run = program.wait(dir.path("out.bmp"));
        if (run.signal == SIGPIPE) {
            EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});
        } else {   // it had written everything before the reader went
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.outputBytes.size(), 54u + 600u * 1800u);
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.txt", "out.bmp"}));
        }
    }
}

// Running out of descriptors (ulimit -n) is named as the reason, for the output and, where the
// text is drawn, for the font that could not be found or loaded. The limit counts 0, 1, 2 and
// the input, then the output, then what fontconfig opens.
TEST(OpenFiles, RunningOutIsTheReasonGiven) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the sanitizer opens files of its own";
    struct Case {
        unsigned long long limit;
        std::vector<std::string> options;
        const char* message;   // {out} is the output
    };
    std::vector<Case> cases{{4, {}, "Could not open the output {out}: Too many open files"}};
#if defined(HEATMAP_TEXT) && HEATMAP_TEXT
    cases.push_back({5, {"--colorbar"}, "Could not find a sans-serif font through fontconfig: Too many open files"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        dir.write("in.txt", kSmall);
        ChildSetup setup;
        setup.openFiles = c.limit;
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {dir.path("in.txt"), dir.path("out.png")});
        const RunResult run = runProgram(arguments, setup, dir.path("out.png"));
        EXPECT_EQ(run.exitCode, 1);
        std::string message = c.message;
        if (message.find("{out}") != std::string::npos) message.replace(message.find("{out}"), 5, dir.path("out.png"));
        EXPECT_EQ(run.out, "UNIX\n" + message + "\n");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});
    }
}

#if defined(HEATMAP_TEXT) && HEATMAP_TEXT
// A font that is no regular file is refused at once: a FIFO's open would wait until some
// process wrote to it. The output is not touched.
TEST(Fonts, ThatAreNoRegularFileAreRefusedBeforeTheOutput) {
    for (const char* kind : {"fifo", "directory"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        dir.write("in.txt", kSmall);
        dir.write("out.bmp", kOld);
        const std::string font = dir.path("font");
        ASSERT_EQ(std::string(kind) == "fifo" ? mkfifo(font.c_str(), 0600) : mkdir(font.c_str(), 0700), 0);
        RunningProgram program({"--colorbar", "--font=" + font, dir.path("in.txt"), dir.path("out.bmp")});
        const RunResult run = program.wait(dir.path("out.bmp"), 20);
        EXPECT_FALSE(run.timedOut) << "still waiting for the font";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "UNIX\nCould not load the font " + font + ": it is not a regular file\n");
        EXPECT_EQ(run.outputBytes, kOld);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"font", "in.txt", "out.bmp"}));
    }
}
#endif
