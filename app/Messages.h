#ifndef HEATMAP_APP_MESSAGES_H
#define HEATMAP_APP_MESSAGES_H

#include <cstdint>
#include <string>
#include <string_view>

#include "input/numbers/TextBuffer.h"

// The messages more than one stage prints, and the pieces every message is made of, spelt
// one way everywhere.

// The input's name in messages: "standard input" for -.
const char* nameOf(const char* input);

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

// "Every cell of FILE is a missing value": the line that ends a run whose input holds no value.
std::string everyCellMissing(const char* fileName);

// Bytes of the input in quotes, as a message shows them (shownBytes: UTF-8 as it is, anything
// else that is no printable text as \xNN), whole: a reader has shortened them already.
std::string quoted(std::string_view bytes);

#endif
