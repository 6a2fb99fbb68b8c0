// The .npy header from hand-made bytes: the three versions' lengths, the dict literal as
// numpy and older writers spell it, the layouts and dtypes it gives, and every way it can be
// wrong, each with the reason the message gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "support/NamedCase.h"
#include "support/NpyFiles.h"
#include "input/bytes/ByteSource.h"
#include "input/formats/NpyHeader.h"

namespace {

// A header without data, as numpy lays it out (tests/support/NpyFiles.h); padded false: the
// dict as it is, with no padding after it.
std::string npyHeader(const std::string& dict, int major = 1, bool padded = true) {
    if (padded) return npyFile(dict, "", major);
    std::string bytes = npyFile("", "", major).substr(0, major == 1 ? 10 : 12);
    for (std::size_t k = 0; k < (major == 1 ? 2u : 4u); ++k) bytes[8 + k] = static_cast<char>((dict.size() >> (8 * k)) & 0xFF);
    return bytes + dict;
}

// The arguments are pasted in as Python source, so a caller brings its own quotes: "'<f4'" makes a
// string and "4" a number, which is how a wrong type gets into a field. The blanks and the closing
// ", }" also fix the positions that error messages name: the value of 'shape' starts at byte 50
// when descr is '<f4' and the order is False, so the minus of (-2, 2) is byte 51.
std::string dict(const std::string& descr, const std::string& fortran, const std::string& shape) {
    return "{'descr': " + descr + ", 'fortran_order': " + fortran + ", 'shape': " + shape + ", }";
}

// Gives the message of the ReadError that parsing throws. An exception of another type is not
// caught and fails the test.
std::string reasonOf(const std::string& bytes) {
    try {
        parseNpyHeader(bytes);
    } catch (const ReadError& error) {
        return error.what();
    }
    // No expected reason reads like this, so a damaged header that is accepted shows up plainly in
    // the failed comparison.
    return "(parsed)";
}

}  // namespace

TEST(NpyHeader, ReadsEachVersionsLengthAndTheDict) {
    for (const int major : {1, 2, 3}) {
        SCOPED_TRACE(major);
        const std::string bytes = npyHeader(dict("'<f4'", "False", "(3, 4)"), major);
        // The padding counts towards the header: in version 1 the 10 bytes ahead of the dict and
        // its 59 make 69, which is filled up to 128.
        EXPECT_EQ(bytes.size() % 64, 0u);
        const NpyHeader header = parseNpyHeader(bytes);
        EXPECT_EQ(header.descr, "<f4");
        EXPECT_FALSE(header.structured);
        EXPECT_FALSE(header.fortranOrder);
        EXPECT_EQ(header.shape, (std::vector<std::uint64_t>{3, 4}));
        // The header has no data behind it, so the data would begin exactly where the bytes end.
        EXPECT_EQ(header.dataOffset, bytes.size());
        // The offset must follow from the first kNpyPreambleBytes alone, before the dict has been
        // read as a whole, and agree with what the full parse finds.
        EXPECT_EQ(npyDataOffset(bytes.substr(0, kNpyPreambleBytes)), bytes.size());
    }
}

TEST(NpyHeader, LengthIsLittleEndianWhateverItsBytes) {
    // A length of 0x0102 in version 1 and 0x01020304 - too long - in version 2.
    EXPECT_EQ(npyDataOffset(std::string("\x93NUMPY\x01\x00\x02\x01", 10)), 10u + 0x0102u);
    // The explicit count of 12 keeps the zero bytes, at which a plain literal would end. 00 00 10
    // 00 is 0x100000, or 1048576, the longest header accepted; the Enormous case below is one byte
    // longer and is refused.
    EXPECT_EQ(npyDataOffset(std::string("\x93NUMPY\x02\x00\x00\x00\x10\x00", 12)), 12u + 0x100000u);
    // Bytes of 0xff catch a sign extension: taken as signed chars they would be -1 each and not
    // add up to 65535.
    EXPECT_EQ(npyDataOffset(std::string("\x93NUMPY\x02\x00\xff\xff\x00\x00", 12)), 12u + 0xffffu);
}

TEST(NpyHeader, TakesTheSpellingsOfOtherWriters) {
    struct Spelling {
        const char* name;
        std::string dict;
        std::vector<std::uint64_t> shape;
        bool fortran;
    };
    // All entries spell the same '<f8', so the loop checks it once for all and only shape and
    // order vary. The empty tuple must come out as a shape of no dimensions; making one cell of it
    // is left to npyLayoutOf.
    const Spelling spellings[] = {
        {"double quotes", "{\"descr\": \"<f8\", \"fortran_order\": True, \"shape\": (2, 5)}", {2, 5}, true},
        {"Python 2 longs", "{'descr': '<f8', 'fortran_order': False, 'shape': (2L, 5L), }", {2, 5}, false},
        {"no trailing commas", "{'descr':'<f8','fortran_order':False,'shape':(7,)}", {7}, false},
        {"keys in another order", "{'shape': (), 'fortran_order': False, 'descr': '<f8'}", {}, false},
        {"line breaks inside", "{'descr': '<f8',\n 'fortran_order': False,\n 'shape': (1,\n 2)}", {1, 2}, false},
        {"a blank before the parenthesis", "{'descr': '<f8', 'fortran_order': False, 'shape': (3, ), }", {3}, false},
    };
    for (const Spelling& spelling : spellings) {
        SCOPED_TRACE(spelling.name);
        const NpyHeader header = parseNpyHeader(npyHeader(spelling.dict));
        EXPECT_EQ(header.descr, "<f8");
        EXPECT_EQ(header.shape, spelling.shape);
        EXPECT_EQ(header.fortranOrder, spelling.fortran);
    }
}

// The name in the NamedCase base comes first in each entry. It ends up in the name of a GoogleTest
// case, so it must be unique within its table and hold no blanks or punctuation.
struct LayoutCase : NamedCase {
    const char* shape;
    std::uint64_t rows, columns;   // both 0: refused, with the line below
    // Empty for a shape that is accepted. The test branches on this text and not on the zeros,
    // because 0 is also a legal length: EmptyRows expects 0 x 6.
    const char* refusal;
};

// Ones are dropped from the end only while more than two dimensions are left: (5, 1, 1) becomes 5
// x 1 and stops there, while (4, 1, 5) keeps its inner 1 and is refused. A single dimension is
// then a row, so (5,) is 1 x 5. A refusal names the shape after dropping: (2, 3, 4, 1) is reported
// as 2 x 3 x 4.
const LayoutCase kLayouts[] = {
    {"Matrix", "(3, 4)", 3, 4, ""},
    {"OneDimensionIsARow", "(5,)", 1, 5, ""},
    {"NoDimensionIsOneCell", "()", 1, 1, ""},
    {"ColumnVectorKept", "(5, 1)", 5, 1, ""},
    {"ColumnVectorAfterDropping", "(5, 1, 1)", 5, 1, ""},
    {"OneElementRow", "(1,)", 1, 1, ""},
    {"TrailingOnesDropped", "(4, 5, 1, 1)", 4, 5, ""},
    {"AllOnes", "(1, 1, 1)", 1, 1, ""},
    {"LeadingOneKept", "(1, 6)", 1, 6, ""},
    {"EmptyRows", "(0, 6)", 0, 6, ""},
    {"ThreeDimensions", "(4, 5, 3)", 0, 0, "a 3-dimensional array (4 x 5 x 3); heatmap paints 2-dimensional ones"},
    {"ThreeAfterDropping", "(2, 3, 4, 1)", 0, 0, "a 3-dimensional array (2 x 3 x 4); heatmap paints 2-dimensional ones"},
    {"OneInsideIsADimension", "(4, 1, 5)", 0, 0, "a 3-dimensional array (4 x 1 x 5); heatmap paints 2-dimensional ones"},
};

class NpyLayoutOf : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(NpyLayoutOf, DropsTrailingOnesAndPaintsTwoDimensions) {
    const LayoutCase& c = GetParam();
    // The dtype is one that is read, so a refusal can come from the shape alone.
    const auto layout = npyLayoutOf(parseNpyHeader(npyHeader(dict("'<i2'", "False", c.shape))));
    if (*c.refusal) {
        // Asserted, not expected: std::get on the other alternative would throw and hide the
        // failure.
        ASSERT_TRUE(std::holds_alternative<std::string>(layout));
        EXPECT_EQ(std::get<std::string>(layout), c.refusal);
        return;
    }
    // GoogleTest evaluates the streamed message only when the assertion fails, that is, when the
    // variant does hold the refusal. Fetched beforehand, it would throw for every accepted shape.
    ASSERT_TRUE(std::holds_alternative<NpyLayout>(layout)) << std::get<std::string>(layout);
    EXPECT_EQ(std::get<NpyLayout>(layout).rows, c.rows);
    EXPECT_EQ(std::get<NpyLayout>(layout).columns, c.columns);
}

INSTANTIATE_TEST_SUITE_P(Shapes, NpyLayoutOf, ::testing::ValuesIn(kLayouts), CaseName());

struct TypeCase : NamedCase {
    const char* descr;
    // The test compares kind, bytes and bigEndian only for a dtype that is read; in the refused
    // entries they are fillers.
    NpyType::Kind kind;
    int bytes;
    bool bigEndian;
    const char* refusal;   // empty: read
};

// The '=' in a descr stands for the machine's own order, so what NativeOrder expects depends on
// where the test is built.
constexpr bool kHostBig = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// A single byte has no order, so '|i1' and '<u1' are both read as not big-endian, whereas '|f4' is
// refused because its four bytes need one. Case matters: M8 is a date, m8 a time span. The refusal
// quotes the descr with unprintable bytes escaped, so the bytes 01 and ff appear as \x01\xff.
const TypeCase kTypes[] = {
    {"Half", "'<f2'", NpyType::Kind::Float, 2, false, ""},
    {"Single", "'<f4'", NpyType::Kind::Float, 4, false, ""},
    {"DoubleBigEndian", "'>f8'", NpyType::Kind::Float, 8, true, ""},
    {"Bool", "'|b1'", NpyType::Kind::Bool, 1, false, ""},
    {"Int8", "'|i1'", NpyType::Kind::Signed, 1, false, ""},
    {"Int16", "'<i2'", NpyType::Kind::Signed, 2, false, ""},
    {"UInt32BigEndian", "'>u4'", NpyType::Kind::Unsigned, 4, true, ""},
    {"Int64", "'<i8'", NpyType::Kind::Signed, 8, false, ""},
    {"UInt8Ordered", "'<u1'", NpyType::Kind::Unsigned, 1, false, ""},
    {"NativeOrder", "'=f4'", NpyType::Kind::Float, 4, kHostBig, ""},
    {"Complex", "'<c16'", NpyType::Kind::Float, 0, false, "complex numbers (<c16); heatmap paints real ones"},
    {"Bytes", "'|S5'", NpyType::Kind::Float, 0, false, "strings (|S5); heatmap paints numbers"},
    {"Unicode", "'<U3'", NpyType::Kind::Float, 0, false, "strings (<U3); heatmap paints numbers"},
    {"Objects", "'|O'", NpyType::Kind::Float, 0, false, "Python objects (|O); heatmap paints numbers"},
    {"Dates", "'<M8[ns]'", NpyType::Kind::Float, 0, false, "dates and times (<M8[ns]); heatmap paints numbers"},
    {"TimeSpans", "'<m8[s]'", NpyType::Kind::Float, 0, false, "time spans (<m8[s]); heatmap paints numbers"},
    {"Void", "'|V8'", NpyType::Kind::Float, 0, false, "raw bytes (|V8); heatmap paints numbers"},
    {"Quad", "'<f16'", NpyType::Kind::Float, 0, false,
     "floats of another size (<f16); heatmap reads 16-, 32- and 64-bit ones"},
    {"NoOrderForFourBytes", "'|f4'", NpyType::Kind::Float, 0, false, "values of a dtype heatmap does not read (|f4)"},
    {"ThreeByteInteger", "'<i3'", NpyType::Kind::Float, 0, false, "values of a dtype heatmap does not read (<i3)"},
    {"NameOfAType", "'float32'", NpyType::Kind::Float, 0, false, "values of a dtype heatmap does not read (float32)"},
    {"BinaryInDescr", "'<\x01\xff'", NpyType::Kind::Float, 0, false,
     "values of a dtype heatmap does not read (<\\x01\\xff)"},
    {"Structured", "[('x', '<f4'), ('y', '<i8')]", NpyType::Kind::Float, 0, false,
     "records of fields (a structured dtype); heatmap paints arrays of one number type"},
    {"SubArray", "('<f4', (2,))", NpyType::Kind::Float, 0, false,
     "records of fields (a structured dtype); heatmap paints arrays of one number type"},
};

class NpyTypeOf : public ::testing::TestWithParam<TypeCase> {};

TEST_P(NpyTypeOf, ReadsNumbersOfEitherOrderAndSaysWhatElseItHolds) {
    const TypeCase& c = GetParam();
    // The shape is a plain matrix, so here only the dtype can be refused.
    const auto layout = npyLayoutOf(parseNpyHeader(npyHeader(dict(c.descr, "False", "(2, 2)"))));
    if (*c.refusal) {
        ASSERT_TRUE(std::holds_alternative<std::string>(layout));
        EXPECT_EQ(std::get<std::string>(layout), c.refusal);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<NpyLayout>(layout)) << std::get<std::string>(layout);
    const NpyType& type = std::get<NpyLayout>(layout).type;
    EXPECT_EQ(type.kind, c.kind);
    EXPECT_EQ(type.bytes, c.bytes);
    EXPECT_EQ(type.bigEndian, c.bigEndian);
}

INSTANTIATE_TEST_SUITE_P(Dtypes, NpyTypeOf, ::testing::ValuesIn(kTypes), CaseName());

struct BadHeader : NamedCase {
    // Headers contain zero bytes, so entries that depend on what follows one give their length to
    // the constructor.
    std::string bytes;
    const char* reason;
};

// Must stay above kBadHeaders, which cuts a piece from it while the globals are initialised, and
// that happens in the order they are written.
const std::string kGood = npyHeader(dict("'<f4'", "False", "(2, 2)"));

// Several entries also pin which check comes first. Enormous announces 0x100001 bytes but holds
// only 12, so the limit is tested before the file's length. KeyTwice lacks two keys, yet the
// repeated one is reported. CutInAVersionTwoLength has 10 bytes, enough for version 1 but two
// short of a four-byte length. BeyondSixtyFourBits holds 2^64, one more than fits.
const BadHeader kBadHeaders[] = {
    {"NotTheMagic", "\x93NUMPZ\x01\x00\x10\x00{}", "its .npy header does not start with \\x93NUMPY"},
    {"VersionFour", std::string("\x93NUMPY\x04\x00\x10\x00\x00\x00", 12),
     "its .npy header is version 4.0; heatmap reads 1.0, 2.0 and 3.0"},
    {"MinorVersion", std::string("\x93NUMPY\x01\x01\x10\x00", 10),
     "its .npy header is version 1.1; heatmap reads 1.0, 2.0 and 3.0"},
    {"CutInItsLength", std::string("\x93NUMPY\x01\x00", 8), "its .npy header is cut short: the file ends after 8 bytes"},
    {"CutInAVersionTwoLength", std::string("\x93NUMPY\x02\x00\x10\x00", 10),
     "its .npy header is cut short: the file ends after 10 bytes"},
    {"CutInItsDict", kGood.substr(0, 40), "its .npy header is cut short: it is 128 bytes long, and the file ends after 40"},
    {"Enormous", std::string("\x93NUMPY\x02\x00\x01\x00\x10\x00", 12),
     "its .npy header is 1048577 bytes long, more than the 1048576 heatmap reads"},
    {"NotADict", npyHeader("['descr', 'shape']"), "its .npy header is not a dictionary: '{' expected at byte 0 of its dictionary"},
    {"NoShape", npyHeader("{'descr': '<f4', 'fortran_order': False}"), "its .npy header has no 'shape'"},
    {"AnotherKey", npyHeader("{'descr': '<f4', 'fortran_order': False, 'shape': (1,), 'x': 1}"),
     "its .npy header holds keys other than 'descr', 'fortran_order' and 'shape'"},
    {"KeyTwice", npyHeader("{'descr': '<f4', 'descr': '<f8'}"), "its .npy header names 'descr' twice"},
    {"ShapeNotATuple", npyHeader(dict("'<f4'", "False", "[2, 2]")),
     "its .npy header has a 'shape' that is not a tuple: [2, 2]"},
    {"NegativeLength", npyHeader(dict("'<f4'", "False", "(-2, 2)")),
     "its .npy header holds something other than a string, a number, True, False, a tuple or a list at byte 51 of its dictionary"},
    {"LengthNotANumber", npyHeader(dict("'<f4'", "False", "('2', 2)")),
     "its .npy header has a 'shape' that is not a tuple of whole numbers"},
    {"OrderNotABool", npyHeader(dict("'<f4'", "0", "(2, 2)")),
     "its .npy header has a 'fortran_order' that is neither True nor False"},
    {"DescrANumber", npyHeader(dict("4", "False", "(2, 2)")),
     "its .npy header has a 'descr' that is neither a string nor a list: 4"},
    {"UnclosedString", npyHeader("{'descr': '<f4"), "its .npy header has a string without its closing quote"},
    {"MoreAfterTheDict", npyHeader(dict("'<f4'", "False", "(2, 2)") + " x"),
     "its .npy header goes on after its dictionary"},
    {"TooDeep", npyHeader(dict("'<f4'", "False", std::string(40, '(') + std::string(40, ')'))),
     "its .npy header nests too deeply"},
    {"BeyondSixtyFourBits", npyHeader(dict("'<f4'", "False", "(18446744073709551616,)")),
     "its .npy header has a number too large for 64 bits"},
    {"BinaryKey", npyHeader("{1: 2}"), "its .npy header has a key that is not a string: 1"},
};

class NpyHeaderRefused : public ::testing::TestWithParam<BadHeader> {};

// The whole message is compared, so rewording a reason in the parser means changing its entry
// here.
TEST_P(NpyHeaderRefused, WithTheReason) { EXPECT_EQ(reasonOf(GetParam().bytes), GetParam().reason); }

INSTANTIATE_TEST_SUITE_P(Damage, NpyHeaderRefused, ::testing::ValuesIn(kBadHeaders), CaseName());
