// What the first bytes of an input say it is: the magic of each format, and bytes no text
// holds, told conservatively, so that a text with a stray byte converts as it always did;
// then the refusal of what is not text through the whole program, from a file and a pipe.
#include <gtest/gtest.h>

#include <string>

#include "support/InputRuns.h"
#include "support/NamedCase.h"
#include "support/NpyFiles.h"
#include "input/bytes/InputKind.h"

namespace {

struct KindCase : NamedCase {
    // May run past the first line end or 64 bytes; the test cuts it with firstBytesOf before
    // kindOf sees it.
    std::string first;
    InputKind kind;
};

// Rows with an embedded NUL give std::string an explicit length, as a plain literal would end at
// that NUL. A literal is split after a hex escape where the next letter would be read as another
// hex digit, as in "\xB0""C". The rows come in near pairs that fix each limit: one control byte
// within the line is still Text, two are not; a NUL counts on the first line but not on the
// second; a zip is told by its first entry's name, Npz for .npy and Zip for others, and stays Npz
// when that name is cut off.
const KindCase kKinds[] = {
    {"Counts", "2 3\n1 2 3\n", InputKind::Text},
    {"Empty", "", InputKind::Text},
    {"CsvWithByteOrderMark", "\xEF\xBB\xBFrow,value\r\n", InputKind::Text},
    {"NulOnTheSecondLine", std::string("2 2\n1 2\0 3 4\n", 13), InputKind::Text},
    {"OneControlByte", "1 1\x01 5\n", InputKind::Text},
    {"Latin1Header", "\xE9t\xE9,hiver\n1,2\n", InputKind::Text},
    {"Latin1SymbolFirst", "\xB0""C,value\n", InputKind::Text},
    {"TwoControlBytes", "1 1\x01\x02 5\n", InputKind::NotText},
    {"NulOnTheFirstLine", std::string("1 1 5\0\n", 7), InputKind::NotText},
    {"ControlFirst", "\x1b[0m 1 2\n", InputKind::NotText},
    {"Png", "\x89PNG\r\n\x1a\n", InputKind::NotText},
    {"Jpeg", "\xFF\xD8\xFF\xE0", InputKind::NotText},
    {"Elf", std::string("\x7f" "ELF\x02\x01\x01\0", 8), InputKind::NotText},
    {"Bmp", std::string("BM\x36\x00\x0c\x00\x00\x00", 8), InputKind::NotText},
    {"Utf16", std::string("\xFF\xFE" "2\0 \0" "3\0", 8), InputKind::NotText},
    {"Pickle", "\x80\x04\x95", InputKind::NotText},
    {"Npy", "\x93NUMPY\x01\x00", InputKind::Npy},
    {"Npz", "PK\x03\x04\x14\x00", InputKind::Npz},
    {"NpzByItsFirstEntry", zipStart("arr_0.npy") + "\x93NUMPY", InputKind::Npz},
    {"NpzWithANameLongerThanTheFirstBytes", zipStart(std::string(40, 'a') + ".npy"), InputKind::Npz},
    {"Xlsx", zipStart("[Content_Types].xml") + "<?xml", InputKind::Zip},
    {"XlsxFromExcel", zipStart("xl/workbook.xml"), InputKind::Zip},
    {"Ods", zipStart("mimetype") + "application/vnd.oasis.opendocument.spreadsheet", InputKind::Zip},
    {"MatrixMarket", "%%MatrixMarket matrix coordinate real general\n", InputKind::MatrixMarket},
    {"MatrixMarketInCapitals", "%%MATRIXMARKET MATRIX ARRAY REAL GENERAL\n", InputKind::MatrixMarket},
    {"MatrixMarketAfterAByteOrderMark", "\xEF\xBB\xBF%%MatrixMarket matrix\n", InputKind::MatrixMarket},
    {"PercentComment", "% a comment\n1 1 1\n", InputKind::Text},
};

class KindOf : public ::testing::TestWithParam<KindCase> {};

// Goes through firstBytesOf as well as kindOf, so a row also depends on where the cut falls: "2
// 2\n1 2\0 3 4\n" is judged by "2 2\n" alone.
TEST_P(KindOf, TellsByTheFirstBytes) { EXPECT_EQ(kindOf(firstBytesOf(GetParam().first)), GetParam().kind); }

INSTANTIATE_TEST_SUITE_P(FirstBytes, KindOf, ::testing::ValuesIn(kKinds), CaseName());

}  // namespace

TEST(InputKind, CompressionByItsMagic) {
    EXPECT_EQ(compressionOf("\x1f\x8b\x08\x00"), Compression::Gzip);
    EXPECT_EQ(compressionOf("\x28\xb5\x2f\xfd"), Compression::Zstd);
    // Skippable frames start with a byte from 0x50 to 0x5f before 2a 4d 18: both ends of the range
    // are tried here, then 0x60, one past it.
    EXPECT_EQ(compressionOf("\x50\x2a\x4d\x18"), Compression::Zstd);   // a skippable frame first
    EXPECT_EQ(compressionOf("\x5f\x2a\x4d\x18"), Compression::Zstd);
    EXPECT_EQ(compressionOf("\x60\x2a\x4d\x18"), Compression::None);
    // Part of a magic is not enough: one byte of gzip's two, then three of zstd's four.
    EXPECT_EQ(compressionOf("\x1f"), Compression::None);
    EXPECT_EQ(compressionOf("\x28\xb5\x2f"), Compression::None);
    EXPECT_EQ(compressionOf("1 2"), Compression::None);
}

TEST(InputKind, FirstBytesEndAfterTheFirstLineEndOrSixtyFour) {
    EXPECT_EQ(firstBytesOf(std::string(100, 'a')), std::string(64, 'a'));
    // The cut comes right after the \r and leaves the \n of the pair, so nothing has to wait for
    // one more byte to know the line has ended.
    EXPECT_EQ(firstBytesOf("ab\r\ncd"), "ab\r");
    EXPECT_EQ(firstBytesOf("ab\ncd"), "ab\n");
    EXPECT_EQ(firstBytesOf(""), "");
    // The bytes after the first line end, which a pipe may not have brought yet, never count.
    EXPECT_EQ(kindOf(firstBytesOf(std::string("1 2\n\x01\x02\0", 7))), InputKind::Text);
    // But a zip archive's header is binary: its line ends are bytes like any other.
    const std::string xlsx = zipStart("[Content_Types].xml") + std::string(40, 'x');
    EXPECT_EQ(firstBytesOf(xlsx), xlsx.substr(0, 64));
}

// holdsFirstBytes says whether the bytes so far settle what firstBytesOf returns, so that more
// input can't change it.
TEST(InputKind, FirstBytesAreWholeAtTheirLineEndOrSixtyFour) {
    const std::string xlsx = zipStart("[Content_Types].xml");
    struct Arrived {
        std::string bytes;
        bool whole;
    };
    // Text is whole at its line end or at 64 bytes. A zip start is whole only at 64, so the bare
    // xlsx header, shorter than that, is not.
    const Arrived cases[] = {
        {"", false}, {"2 3", false}, {"2 3\n", true}, {"2 3\r", true}, {"2 3\n1", true}, {std::string(64, '1'), true},
        {"PK", false}, {xlsx.substr(0, 20), false}, {xlsx, false}, {xlsx + std::string(64, 'x'), true},
    };
    for (const Arrived& c : cases) {
        SCOPED_TRACE(hexBytes(c.bytes, 64));
        EXPECT_EQ(holdsFirstBytes(c.bytes), c.whole);
    }
}

TEST(InputKind, HexOfTheFirstBytes) {
    // Without a second argument at most four bytes are shown: six go in here and the \r\n is
    // dropped.
    EXPECT_EQ(hexBytes("\x89PNG\r\n"), "89 50 4e 47");
    EXPECT_EQ(hexBytes("ab"), "61 62");
    EXPECT_EQ(hexBytes(std::string("\0\xff", 2), 1), "00");
}

namespace {

struct NotText : NamedCase {
    std::string bytes;
    // The expected message, with {in} where the run's own input name stands.
    const char* line;
};

const NotText kNotTexts[] = {
    {"Png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "{in} is not text: it starts with the bytes 89 50 4e 47"},
    {"Elf", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "{in} is not text: it starts with the bytes 7f 45 4c 46"},
    {"ShortBinary", std::string("\x01\n", 2), "{in} is not text: it starts with the bytes 01 0a"},
};

class NotTextRefused : public ::testing::TestWithParam<NotText> {};

TEST_P(NotTextRefused, NamingItsFirstBytesInHex) {
    // A pipe can't be rewound, so the bytes read to judge the input must serve there too, and the
    // message must be the same as for a file.
    for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
        for (const char* mode : {"--counts", "--table", "--triplets"}) {
            SCOPED_TRACE(::testing::Message() << givenAsText(way) << ", " << mode);
            TempDir dir;
            // The output file holds "before" when the run starts; finding it unchanged at the end
            // shows that a refusal comes before the output is touched.
            const RunResult run = runOnBytes(dir, GetParam().bytes, way, {mode}, "in.data", std::string("before"));
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(withInputName(run.out, run), std::string("UNIX\n") + GetParam().line + "\n");
            // The refusal goes to standard output, after the UNIX line, and standard error stays
            // empty.
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.outputBytes, "before");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, NotTextRefused, ::testing::ValuesIn(kNotTexts), CaseName());

}  // namespace

// Shares its name with the fixture above without a clash, since the parameterized suite is
// registered as Files/NotTextRefused.
TEST(NotTextRefused, NeverATextWithAStrayByteAfterItsFirstLine) {
    for (const GivenAs way : {GivenAs::File, GivenAs::Pipe}) {
        SCOPED_TRACE(givenAsText(way));
        TempDir dir;
        const RunResult run = runOnBytes(dir, std::string("2 2\n1 2\0 3 4\n", 13), way, {});
        EXPECT_EQ(run.exitCode, 0);
        // The maximum is 2, so the 3 and 4 behind the NUL don't reach the range, yet the run
        // succeeds.
        EXPECT_EQ(run.out, "UNIX\nMin: 1 Max: 2\n");
    }
}
