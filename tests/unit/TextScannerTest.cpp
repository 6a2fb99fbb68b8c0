// The number reader: its grammar, where it stops, tokens split across refills, and agreement
// with strtod-then-float on many generated decimals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/Floats.h"
#include "support/GeneratedTokens.h"
#include "support/NamedCase.h"
#include "input/numbers/TextScanner.h"

namespace {

// Block sizes from one byte up make every token straddle a refill somewhere.
const std::size_t kBlockSizes[] = {1, 2, 3, 7, TextScanner::kDefaultBlockBytes};

struct Scan {
    std::vector<float> values;
    // The scanner's place after the read that failed, which is the first character no value could
    // use.
    TextPosition stop;
};

// One value per call, or (batch) as many as the text holds in calls of up to 64, as the
// converter reads a row: the two must agree value for value and on where they stop.
Scan scanValues(const std::string& text, std::size_t blockBytes, bool batch = false) {
    // A stream cannot be copied, so the scanner reads from this one, which is declared first in
    // order to outlive it.
    std::istringstream in(text);
    TextScanner scanner(in, blockBytes);
    Scan scan;
    float value = 0;
    if (batch) {
        float values[64];
        // Starting at 64 lets the loop begin, and a batch that is not full ends it. 70 values take
        // two calls, of 64 and 6; exactly 64 take a second call that returns 0.
        for (std::size_t read = 64; read == 64;) {
            read = scanner.readFloats(values, 64);
            scan.values.insert(scan.values.end(), values, values + read);
        }
    } else {
        while (scanner.readFloat(value)) scan.values.push_back(value);
    }
    // To be taken only after the failing read, which passes the whitespace before the stop: "1
    // nan" ends at column 3, on the n, and not at column 2.
    scan.stop = scanner.position();
    return scan;
}

struct GrammarCase : NamedCase {
    std::string text;
    std::vector<float> values;
    // Both count from 1, and a stop at the end of the text is one past its last character: "1.2.3"
    // is used up and stops at column 6.
    std::uint64_t stopLine, stopColumn;
};
const GrammarCase kGrammarCases[] = {
    {"SignStartsANewValue", "1-2 .5", {1, -2, 0.5f}, 1, 7},
    {"PointsAndSigns", "5. .5 -.5 +5 -0.25", {5, 0.5f, -0.5f, 5, -0.25f}, 1, 19},
    {"SecondPointStartsANewValue", "1.2.3", {1.2f, 0.3f}, 1, 6},
    {"Exponents", "1e5 1E-2 1e+2 2.5e0 .5e1 5.e1", {1e5f, 0.01f, 100, 2.5f, 5, 50}, 1, 30},
    {"BareExponentLetterStaysOut", "1e", {1}, 1, 2},
    {"ExponentSignWithoutDigitStaysOut", "1e+", {1}, 1, 2},
    {"ExponentSignThenLetter", "7 1e-x", {7, 1}, 1, 4},
    {"LetterAfterExponentLetter", "1ex", {1}, 1, 2},
    {"SecondExponent", "2e3e4", {2000}, 1, 4},
    {"SignAloneIsNoValue", "- 5", {}, 1, 1},
    {"PointAloneIsNoValue", ". 5", {}, 1, 1},
    {"SignAndPointAreNoValue", "-.e1", {}, 1, 1},
    {"TwoSigns", "+-5", {}, 1, 1},
    {"NoInfinity", "inf", {}, 1, 1},
    {"NoNaN", "1 nan", {1}, 1, 3},
    {"NoHexadecimal", "0x10", {0}, 1, 2},
    {"CommaStops", "1,2", {1}, 1, 2},
    {"CarriageReturnLineFeed", "1\r\n2\r\n", {1, 2}, 3, 1},
    {"LoneCarriageReturns", "1\r2\r\r  x", {1, 2}, 4, 3},
    {"MixedLineEnds", "1\r\n\r2\n\r\n3\rx", {1, 2, 3}, 6, 1},
    {"EveryWhitespace", " \t1\v2\f3\r4\n5", {1, 2, 3, 4, 5}, 3, 2},   // a lone carriage return ends a line too
    {"StopPositionCountsLines", "1\n  2\n   z", {1, 2}, 3, 4},
    {"NulStops", std::string("1 2\0 3", 6), {1, 2}, 1, 4},
    {"BeyondFloatRangeIsInfinity", "1e39 -1e39 3.5e38", {kInf, -kInf, kInf}, 1, 18},
    {"BeyondDoubleRange", "1e400 1e-400 -1e-400 -0", {kInf, 0, -0.0f, -0.0f}, 1, 24},
    {"LeadingZeros", "00012 0.000 000.0100", {12, 0, 0.01f}, 1, 21},
    {"HugeExponentDigits", "1e000000000000000000000000000000001 1e-99999999999999999999999", {10, 0}, 1, 63},
    {"PlainDecimalsAtTheirEdges", "12345678.87654321 -123456789.5\t+.12345678 99999999. 1234567.12345678 0.5",
     {static_cast<float>(12345678.87654321), static_cast<float>(-123456789.5), static_cast<float>(.12345678),
      99999999.f, static_cast<float>(1234567.12345678), 0.5f}, 1, 73},
    {"ManyValuesBetweenLongWhitespace", "1.5                    2.25\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n-3 ", {1.5f, 2.25f, -3}, 18, 4},
    {"Empty", "", {}, 1, 1},
    {"OnlyWhitespace", "  \n ", {}, 2, 2},
};

class Grammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(Grammar, ReadsTheValuesAndStopsWhereTheTextStops) {
    const GrammarCase& c = GetParam();
    // Each text is read both ways at every block size and held to the same values and stop, which
    // ties the two ways of reading to each other.
    for (const bool batch : {false, true})
    for (std::size_t block : kBlockSizes) {
        SCOPED_TRACE(::testing::Message() << "block " << block << (batch ? ", in batches" : ""));
        const Scan scan = scanValues(c.text, block, batch);
        // Ends the test on a wrong count, since the loop below indexes both lists by the expected
        // one.
        ASSERT_EQ(scan.values.size(), c.values.size());
        for (std::size_t k = 0; k < c.values.size(); ++k)
            EXPECT_TRUE(sameFloat(scan.values[k], c.values[k]))
                << "value " << k << ": " << floatText(scan.values[k]) << " instead of " << floatText(c.values[k]);
        EXPECT_EQ(scan.stop.line, c.stopLine);
        EXPECT_EQ(scan.stop.column, c.stopColumn);
    }
}

INSTANTIATE_TEST_SUITE_P(Text, Grammar, ::testing::ValuesIn(kGrammarCases), CaseName());

TEST(TextScannerTest, SkipsOneByteOrderMarkAtTheStart) {
    struct Case { const char* text; std::uint64_t values; std::uint64_t stopColumn; };
    // The literals are split after the mark because a hex escape takes in every hex digit that
    // follows: "\xBF1" would be one escape, not a byte and a 1.
    const Case cases[] = {
        {"\xEF\xBB\xBF" "1 2 x", 2, 5},   // columns count from the text after the mark
        {"\xEF\xBB\xBF", 0, 1},
        {"\xEF\xBB" "1", 0, 1},              // part of a mark is no mark, and no number either
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "1", 0, 1},   // only one
        {"1 2", 2, 4},
    };
    for (const Case& c : cases)
    for (const std::size_t block : kBlockSizes) {
        // PrintToString writes the bytes of the mark as escapes, so a failure message stays
        // readable.
        SCOPED_TRACE(::testing::Message() << "text " << testing::PrintToString(c.text) << ", block " << block);
        std::istringstream in(c.text);
        TextScanner scanner(in, block);
        // Comes before the first read, as the mark counts only at the start of the text. With
        // blocks of 1 or 2 bytes its three bytes arrive in separate refills.
        scanner.skipByteOrderMark();
        float values[4];
        // There is room for more values than any case holds, so the count returned shows where the
        // text stopped the scanner and not that the array was full.
        EXPECT_EQ(scanner.readFloats(values, 4), c.values);
        EXPECT_EQ(scanner.position().line, 1u);
        EXPECT_EQ(scanner.position().column, c.stopColumn);
    }
}

TEST(TextScannerTest, IntegersAreDecimalWithOptionalSign) {
    struct Case { const char* text; std::vector<std::int64_t> values; };
    // Numbers too large to hold come back as 2 to the power 62 with their sign kept, not wrapped
    // around.
    const std::int64_t saturated = std::int64_t(1) << 62;
    // A leading zero does not mean octal, so "010" is 10. 2147483648 is one more than a 32-bit int
    // holds. A sign must touch its digits, so "- 1" gives nothing.
    const Case cases[] = {
        {"03 +3 -3 010", {3, 3, -3, 10}},
        {"0x10", {0}},                    // the x is no base prefix: it stops the next read
        {"3.5", {3}},                     // the point stays for the next read, which fails
        {"-0 2147483648", {0, 2147483648}},
        {"99999999999999999999999 -99999999999999999999999", {saturated, -saturated}},
        {"+", {}},
        {"", {}},
        {"- 1", {}},
    };
    for (const Case& c : cases) {
        for (std::size_t block : kBlockSizes) {
            SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" block " << block);
            std::istringstream in(c.text);
            TextScanner scanner(in, block);
            std::vector<std::int64_t> read;
            while (const auto value = scanner.readInteger()) read.push_back(*value);
            // Comparing the whole lists also catches a value read beyond the expected ones.
            EXPECT_EQ(read, c.values);
        }
    }
}

// One scanner has to read both kinds: it takes the stream in blocks, so the values may already be
// in its buffer when the integers have been read. A second scanner on the same stream would miss
// them.
TEST(TextScannerTest, IntegersThenValuesShareOneStream) {
    for (std::size_t block : kBlockSizes) {
        std::istringstream in("2 3\n1.5 -2e1");
        TextScanner scanner(in, block);
        // The result is an optional, and an empty one is unequal to 2, so a failed read shows as a
        // failed expectation.
        EXPECT_EQ(scanner.readInteger(), 2);
        EXPECT_EQ(scanner.readInteger(), 3);
        float value = 0;
        ASSERT_TRUE(scanner.readFloat(value));
        EXPECT_EQ(value, 1.5f);
        ASSERT_TRUE(scanner.readFloat(value));
        EXPECT_EQ(value, -20.0f);
        EXPECT_FALSE(scanner.readFloat(value));
        EXPECT_EQ(value, -20.0f);   // a failed read leaves the value alone
    }
}

// ---- Agreement with an independent conversion ------------------------------------------

float reference(const std::string& token) { return static_cast<float>(std::strtod(token.c_str(), nullptr)); }

TEST(TextScannerTest, AgreesWithStrtodThenFloat) {
    // The seed is fixed, so a failing token turns up again on the next run.
    const std::vector<std::string> tokens = generatedTokens(20261222, 1);
    std::string text;
    // The size is taken before the token is added. The first token sees 0 and gets a line break;
    // later ones get one only where the length so far is a multiple of 7, which mixes both
    // separators.
    for (const std::string& token : tokens) text += token + (text.size() % 7 ? " " : "\n");
    // Blocks of 5 bytes cut any token longer than that. The cast gives both list elements the same
    // type, which the braced list needs.
    for (std::size_t block : {std::size_t(5), TextScanner::kDefaultBlockBytes}) {
        std::istringstream in(text);
        TextScanner scanner(in, block);
        std::size_t mismatches = 0;
        for (const std::string& token : tokens) {
            float value = 0;
            // Stops at the first failed read, since the scanner would stay where it is and the
            // remaining tokens would fail too.
            ASSERT_TRUE(scanner.readFloat(value)) << token;
            const float expected = reference(token);
            // Each mismatch is counted but only the first ten are printed. The total is checked
            // after the loop.
            if (!sameFloat(value, expected) && ++mismatches <= 10)
                ADD_FAILURE() << token << " read as " << floatText(value) << " instead of " << floatText(expected);
        }
        float value = 0;
        // Nothing may be left over: a token read as two values would leave some behind.
        EXPECT_FALSE(scanner.readFloat(value));
        EXPECT_EQ(mismatches, 0u) << "block " << block << ", " << tokens.size() << " tokens";
    }
}

TEST(TextScannerTest, TokenLongerThanTheBlockIsReadWhole) {
    // A million digits: the reader keeps a bounded prefix and still finds the nearest float.
    const std::string token = "0." + std::string(1000000, '3') + "e1";
    // The token has 1000004 characters, so at 4096 a block it spans more than 240 refills. Its
    // exponent comes last and must still count: the value is near 3.33, and without "e1" it would
    // be near 0.333. The 2 after it shows that the scanner went on from the token's true end.
    const Scan scan = scanValues(token + " 2", 4096);
    ASSERT_EQ(scan.values.size(), 2u);
    // Compared exactly, not within a tolerance, because the nearest float is what is asked for.
    EXPECT_EQ(scan.values[0], reference(token));
    EXPECT_EQ(scan.values[1], 2.0f);
}

}  // namespace
