#ifndef HEATMAP_TEXT_COUNTSREADER_H
#define HEATMAP_TEXT_COUNTSREADER_H

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "input/numbers/TextScanner.h"

// The grammar of the counts mode around its values: a row count and a column count first, and
// what the text around the values says about counts that do not describe it. The values are
// read by the sink they go into; nothing here prints.

struct Shape {
    int rows;
    int columns;
};

// Why the counts cannot be read: the count named is no whole number, is negative, or exceeds
// INT_MAX.
struct CountsProblem {
    enum class Kind { NotACount, Negative, TooLarge };
    Kind kind;
    bool columnCount;   // the column count's, not the row count's
};

// The row and column counts at the scanner, as whole numbers from 0 to INT_MAX.
std::variant<Shape, CountsProblem> readCounts(TextScanner& scanner);

// How many values each line holds, from the lines that start within the next 64 KiB (from a
// pipe, within what has arrived: the run must not wait for text it does not need): N when
// at least two whole lines lie there and each holds the same N, else 0. The scan only splits
// at whitespace, which is where the values end: it converts nothing. The rest of the line the
// text is on, the counts line, is left out, and must hold no value.
std::uint64_t valuesPerLine(TextScanner& scanner);

// Whether the first line of a text looks like a table's rather than a counts line: it holds
// other than two whole numbers, or a delimiter. Only said together with another message: a
// counts file may well hold all its numbers on one line.
bool looksLikeTable(std::string_view text);

// What the text after the values says of counts that do not describe it.
struct WrongCounts {
    // Every line held this many values, which fits the counts in no way (swapped counts, most
    // likely); 0 where nothing says so. One value per line, or two rows a line, stay quiet.
    std::uint64_t valuesEveryLine = 0;
    // Where a number follows the values the counts ask for.
    std::optional<TextPosition> extra;
};

// Once the values are read, the scanner after them: perLine is valuesPerLine from the first
// value's line, firstLine that line's number.
WrongCounts findWrongCounts(TextScanner& text, const Shape& shape, std::uint64_t perLine, std::uint64_t firstLine);

#endif
