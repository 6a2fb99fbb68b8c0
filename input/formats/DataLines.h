#ifndef HEATMAP_TEXT_DATALINES_H
#define HEATMAP_TEXT_DATALINES_H

#include <cstdint>

#include "core/Workers.h"

// How many data lines of a table a regular file holds from offset `from`, the start of a line,
// to its end, told from the lines RowReader skips as it tells them: a data line's first
// character other than a blank (a space or a tab) is neither '#' nor a line end, and the text
// does not end first. A line ends with a line feed, a carriage return and line feed, or a lone
// carriage return. Nothing is converted: only the line ends are looked for, and each line's
// first bytes looked at. The file is read on the workers in pieces of a fixed size, each at
// its own offsets, and their counts added (tests make them tiny). Throws ReadError when the
// system fails to read.
constexpr std::uint64_t kDataLinePieceBytes = std::uint64_t(1) << 20;
std::uint64_t countDataLines(int descriptor, std::uint64_t from, const Workers& workers,
                             std::uint64_t pieceBytes = kDataLinePieceBytes);

#endif
