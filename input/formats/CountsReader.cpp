/*
 * Reads the two counts that open a text and gathers evidence for when they do not match the values
 * after them. The calls depend on order: readCounts moves the scanner past the counts,
 * valuesPerLine peeks from there before a value is read, and findWrongCounts takes that result
 * once the values are consumed. looksLikeTable stands apart and works on plain text, without a
 * scanner.
 */
#include "input/formats/CountsReader.h"

#include <climits>

#include "input/numbers/Characters.h"

namespace {

std::variant<int, CountsProblem> readCount(TextScanner& scanner, bool columnCount) {
    const std::optional<std::int64_t> count = scanner.readInteger();
    if (!count) return CountsProblem{CountsProblem::Kind::NotACount, columnCount};
    if (*count < 0) return CountsProblem{CountsProblem::Kind::Negative, columnCount};
    // Compared while still 64 bits wide, since the cast below would change a larger number.
    if (*count > INT_MAX) return CountsProblem{CountsProblem::Kind::TooLarge, columnCount};
    return static_cast<int>(*count);
}

}  // namespace

std::variant<Shape, CountsProblem> readCounts(TextScanner& scanner) {
    const std::variant<int, CountsProblem> rows = readCount(scanner, false);
    // Returning here leaves the column count unread, so the first bad count is the one reported.
    if (const CountsProblem* problem = std::get_if<CountsProblem>(&rows)) return *problem;
    const std::variant<int, CountsProblem> columns = readCount(scanner, true);
    if (const CountsProblem* problem = std::get_if<CountsProblem>(&columns)) return *problem;
    return Shape{std::get<int>(rows), std::get<int>(columns)};
}

std::uint64_t valuesPerLine(TextScanner& scanner) {
    const std::string_view text = scanner.lookAhead(TextBuffer::kLookAheadBytes, false);
    const auto isLineEnd = [](char c) { return c == '\n' || c == '\r'; };
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at]) && !isLineEnd(text[at])) ++at;
    if (at == text.size() || !isLineEnd(text[at])) return 0;
    std::uint64_t perLine = 0, lines = 0, onThisLine = 0;
    bool inToken = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isLineEnd(c)) {
            if (onThisLine > 0) {
                // Compared only from the second line with values on: "1 2 3", "4 5" gives 0. Blank
                // lines, and the line feed of a CR LF pair, arrive with onThisLine at 0 and are
                // passed over.
                if (lines > 0 && onThisLine != perLine) return 0;
                perLine = onThisLine;
                ++lines;
            }
            onThisLine = 0;
        } else if (!isSpace(c) && !inToken) {
            ++onThisLine;
        }
        inToken = !isSpace(c);
    }
    // A last line with no line end in the window was never counted, as it may be cut off.
    return lines >= 2 ? perLine : 0;
}

bool looksLikeTable(std::string_view text) {
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    if (line.find_first_of(",;|") != std::string_view::npos) return true;
    int wholeNumbers = 0;
    for (std::size_t at = 0; at < line.size();) {
        if (isSpace(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !isSpace(line[end])) ++end;
        const std::string_view token = line.substr(at, end - at);
        const std::size_t digits = token[0] == '+' || token[0] == '-' ? 1 : 0;
        // A lone sign or any other character makes the token no whole number: "3 4" passes, "3
        // 4.5" and "3 -" do not.
        if (token.size() == digits || token.find_first_not_of("0123456789", digits) != std::string_view::npos)
            return true;
        ++wholeNumbers;
        at = end;
    }
    return wholeNumbers != 2;
}

WrongCounts findWrongCounts(TextScanner& text, const Shape& shape, std::uint64_t perLine, std::uint64_t firstLine) {
    WrongCounts wrong;
    const std::uint64_t columns = static_cast<std::uint64_t>(shape.columns);
    // Widened before multiplying: two counts near INT_MAX give almost 2^62, which overflows int.
    // With counts 3 and 4 but four lines of 3 values, 4 * 3 equals these 12 cells, so 3 is
    // reported.
    const std::uint64_t cells = std::uint64_t(shape.rows) * columns;
    // Every line holds the same number of values, and rows do not fit lines in any way.
    if (perLine > 1 && perLine % columns != 0 && columns % perLine != 0 &&
        (text.position().line - firstLine + 1) * perLine == cells)
        wrong.valuesEveryLine = perLine;
    // A text without a counts line, or with the counts wrong, reads as counts and then too few
    // values; the numbers left over say so.
    wrong.extra = text.findNextNumber();
    return wrong;
}
