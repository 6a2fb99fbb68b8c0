// countDataLines against the table's own reader of rows: generated texts of data lines, blank
// lines, comments and NUL bytes with every kind of line end, counted from a line's start in
// pieces of every size on one worker and on several, as RowReader finds the rows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <string>

#include "support/RunConverter.h"
#include "support/ThreadCases.h"
#include "input/formats/DataLines.h"
#include "input/formats/RowReader.h"
#include "input/numbers/TextScanner.h"

namespace {

// The data lines of text from offset `from` on, as the table's reader of rows passes them:
// past blank and comment lines to a data line, then past that line.
std::uint64_t rowsOf(const std::string& text, std::size_t from) {
    std::istringstream in(text.substr(from));
    TextScanner scanner(in, 7);   // refills within lines, and between a carriage return and its line feed
    std::uint64_t rows = 0;
    for (; RowReader::skipToData(scanner); ++rows) scanner.skipLine();
    return rows;
}

std::string generatedText(std::mt19937_64& random, std::size_t& lineStart) {
    const char* lines[] = {"1 2 3", "x", "  \t4,5", "", "   ", "\t", "# a comment", "  #", "\0", "a\0b",
                           "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"};
    const char* ends[] = {"\n", "\r\n", "\r"};
    std::string text;
    const int count = static_cast<int>(random() % 40);
    const int startAt = count > 0 ? static_cast<int>(random() % count) : 0;
    for (int k = 0; k < count; ++k) {
        if (k == startAt) lineStart = text.size();
        const std::size_t kind = random() % (sizeof lines / sizeof *lines);
        std::string line = kind == 8 ? std::string(1, '\0') : kind == 9 ? std::string("a\0b", 3) : lines[kind];
        if (random() % 8 == 0) line = std::string(300 + random() % 200, ' ') + line;   // blanks past the look-ahead
        text += line;
        if (k + 1 < count || random() % 2) text += ends[random() % 3];   // the last line may have no end
    }
    if (count == 0) lineStart = 0;
    return text;
}

TEST(DataLines, AreTheRowsTheTablesReaderFinds) {
    std::mt19937_64 random(31);
    TempDir dir;
    const Workers one(1), three(3);
    int failures = 0;
    for (int round = 0; round < 400 && failures < 3; ++round) {
        std::size_t from = 0;
        const std::string text = generatedText(random, from);
        dir.write("table.txt", text);
        const int descriptor = ::open(dir.path("table.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        const std::uint64_t expected = rowsOf(text, from);
        for (const std::uint64_t piece : {std::uint64_t(1), 1 + random() % 16, 1 + random() % 300, kDataLinePieceBytes}) {
            for (const Workers* workers : {&one, &three}) {
                const std::uint64_t counted = countDataLines(descriptor, from, *workers, piece);
                if (counted == expected) continue;
                ADD_FAILURE() << counted << " data lines instead of " << expected << " from offset " << from << " in pieces of "
                              << piece << " bytes on " << workers->count() << " workers:\n  " << shown(text, 2000);
                ++failures;
            }
        }
        ::close(descriptor);
    }
}

}  // namespace
