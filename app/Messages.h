#ifndef HEATMAP_APP_MESSAGES_H
#define HEATMAP_APP_MESSAGES_H

#include <cstdint>
#include <string>
#include <string_view>

#include "input/numbers/TextBuffer.h"

// The messages more than one stage prints, and the pieces every message is made of, spelt
// one way everywhere.

// "Could not open the input FILE: REASON" (or the output), REASON the system's for error, on
// standard output; returns the exit status, 1.
int couldNotOpen(const char* role, const char* fileName, int error);

// "Could not write FILE" on standard output; returns the exit status, 1.
int couldNotWrite(const char* fileName);

// "1 row", "2 rows".
std::string counted(std::uint64_t count, const char* noun);

// "line L, column C".
std::string describe(const TextPosition& at);

// "3 of 12 cells are missing values", "1 of 4 cells is a missing value": what standard error
// says of the missing cells of a matrix.
std::string missingCellsLine(std::uint64_t missing, std::uint64_t cells);

// printf's %g of the value, "Infinity" and "-Infinity" for infinities.
std::string formatValue(float value);

// Text from the input as a message may show it: a control byte, or a byte that is no part of
// UTF-8, as \xNN (a NUL byte as \x00, never raw), so that no message carries raw binary
// bytes to a terminal; UTF-8 characters as they are.
std::string printable(std::string_view text);

#endif
