// The program as users will meet it on bad days: directories, random bytes, NUL bytes,
// shapes at every limit, extreme aspect ratios, and too little memory.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/Bytes.h"
#include "support/NamedCase.h"
#include "support/RunConverter.h"

// A file the program cannot open is named in one line, which says which of the two it is and
// why, and the run fails. An input that cannot be opened leaves no output behind: the output
// is created only once the input is open.
struct UnopenedCase : NamedCase {
    const char* input;    // in the run's directory, which holds in.txt; "" is the directory itself
    std::string output;
    bool inputFails;      // the message names the input, else the output
    const char* reason;
};

const UnopenedCase kUnopenedCases[] = {
    {"MissingInput", "missing.txt", "out.bmp", true, "No such file or directory"},
    {"InputIsADirectory", "", "out.bmp", true, "Is a directory"},
    {"ArgumentsSwapped", "out.bmp", "in.txt", true, "No such file or directory"},
    {"OutputInAMissingDirectory", "in.txt", "no/such/dir/out.bmp", false, "No such file or directory"},
    {"OutputIsADirectory", "in.txt", "", false, "Is a directory"},
    {"OutputNameTooLong", "in.txt", std::string(256, 'o'), false, "File name too long"},
};

class CouldNotOpen : public ::testing::TestWithParam<UnopenedCase> {};

TEST_P(CouldNotOpen, NamesTheFileAndWhyAndFails) {
    const UnopenedCase& c = GetParam();
    TempDir dir;
    dir.write("in.txt", "1 1 5");
    const std::string input = dir.path(c.input), output = dir.path(c.output);
    const RunResult run = runProgram({input, output}, output);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "UNIX\nCould not open the " + std::string(c.inputFails ? "input " + input : "output " + output) +
                           ": " + c.reason + "\n");
    if (c.inputFails) {   // nothing was created: the output is there only when it is in.txt
        EXPECT_EQ(run.outputExists, c.output == "in.txt");
    }
    EXPECT_EQ(readFile(dir.path("in.txt")), "1 1 5");
}

INSTANTIATE_TEST_SUITE_P(Files, CouldNotOpen, ::testing::ValuesIn(kUnopenedCases), CaseName());

TEST(FaultTest, RandomBytesNeverCrashOrLie) {
    std::mt19937 random(4242);
    for (int k = 0; k < 40; ++k) {
        std::string bytes(1 + random() % 300, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        if (k % 2) bytes = std::to_string(random() % 20) + " " + std::to_string(random() % 20) + " " + bytes;
        SCOPED_TRACE(::testing::Message() << "input " << k);
        const RunResult run = runConverter(bytes);
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode;
        EXPECT_EQ(run.out.compare(0, 5, "UNIX\n"), 0);
        if (run.exitCode == 0) {   // a success is a whole, consistent file
            ASSERT_GE(run.outputBytes.size(), 54u);
            EXPECT_EQ(fieldAt(run.outputBytes, 2), run.outputBytes.size());
        } else {
            EXPECT_EQ(run.outputBytes, "");
        }
    }
}

TEST(FaultTest, NulByteStopsTheValues) {
    const RunResult run = runConverter(std::string("2 2\n1 2\0 3 4\n", 13));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "UNIX\nMin: 1 Max: 2\n");
    EXPECT_NE(run.err.find("read 2 of 4 values"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("line 2, column 4"), std::string::npos) << run.err;
}

TEST(FaultTest, EmptyShapesMakeHeaderOnlyPictures) {
    // Under a small address-space limit too: a picture of no pixels needs no pixel memory.
    const unsigned long long limit = builtWithAddressSanitizer() ? 0 : 256ull << 20;
    for (const char* text : {"0 5", "5 0", "0 2147483647", "2147483647 0"}) {
        SCOPED_TRACE(text);
        const RunResult run = runConverter(text, limit);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "UNIX\nMin: 3.40282e+38 Max: -3.40282e+38\n");
        EXPECT_EQ(run.outputBytes.size(), 54u);
    }
}

TEST(FaultTest, ExtremeAspectRatios) {
    struct Case { int rows, columns; std::size_t length; };
    for (const Case& c : {Case{50000, 1, 54 + 50000 * 4}, Case{1, 50000, 54 + 150000}}) {
        SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.columns);
        std::string text = std::to_string(c.rows) + " " + std::to_string(c.columns) + "\n";
        for (int k = 0; k < 50000; ++k) text += std::to_string(k % 256) + "\n";
        const RunResult run = runConverter(text);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "UNIX\nMin: 0 Max: 255\n");
        ASSERT_EQ(run.outputBytes.size(), c.length);
        EXPECT_EQ(fieldAt(run.outputBytes, 18), unsigned(c.columns));
        EXPECT_EQ(fieldAt(run.outputBytes, 22), unsigned(c.rows));
        // Value 255 (the last of each run of 256) is white; value 0 is entry 0.
        if (c.rows == 1) {
            EXPECT_EQ(run.outputBytes.substr(54 + 3 * 255, 3), "\xFF\xFF\xFF");
            EXPECT_EQ(run.outputBytes.substr(54, 3), std::string("\x00\x00\x02", 3));
        } else {   // the bottom line, first in the file, is the last value: 49999 % 256 = 79
            EXPECT_EQ(run.outputBytes.substr(54 + 4 * (50000 - 1), 3), std::string("\x00\x00\x02", 3));
        }
    }
}

TEST(FaultTest, BadShapesAreRefusedBeforeAnyLargeAllocation) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
    const unsigned long long limit = 256ull << 20;   // far below what any of these shapes would take
    for (const char* text : {"70000 70000", "2147483647 2147483647", "1 1431655747", "-5 5", "5 99999999999"}) {
        SCOPED_TRACE(text);
        const RunResult run = runConverter(text, limit);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out.find("Not enough memory"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(run.inputPath), std::string::npos) << "the message names the input file: " << run.out;
    }
}

TEST(FaultTest, TooLittleMemoryIsAMessageNotACrash) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
    const RunResult run = runConverter("20000 20000 1 2 3", 256ull << 20);   // 2.8 GB of matrix and planes
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "UNIX\nNot enough memory to convert " + run.inputPath + "\n");
}
