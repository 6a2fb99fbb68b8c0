/*
 * Words the messages that several stages share. The could-not functions print their line and
 * return 1 as the exit status; the others only build text, for the caller to print or join into a
 * longer line.
 */
#include "app/Messages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/StandardStreams.h"
#include "input/bytes/ShownBytes.h"

const char* nameOf(const char* input) { return std::strcmp(input, "-") == 0 ? "standard input" : input; }

int couldNotOpen(const char* role, const char* fileName, int error) {
    printLine(std::string("Could not open the ") + role + " " + fileName + ": " + std::strerror(error));
    return 1;
}

int couldNotWrite(const char* fileName) {
    printLine(std::string("Could not write ") + fileName);
    return 1;
}

// Only 1 is singular, so 0 gives "0 rows"; the plural just adds an s, which limits the nouns that
// fit.
std::string counted(std::uint64_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string describe(const TextPosition& at) {
    return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

std::string missingCellsLine(std::uint64_t missing, std::uint64_t cells) {
    return std::to_string(missing) + " of " + std::to_string(cells) +
           (missing == 1 ? " cells is a missing value" : " cells are missing values");
}

// Infinities are spelt here because %g would write "inf". Six significant digits hide float
// rounding: 0.1f prints as 0.1.
std::string formatValue(float value) {
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string everyCellMissing(const char* fileName) {
    return std::string("Every cell of ") + fileName + " is a missing value";
}

std::string quoted(std::string_view bytes) { return "'" + shownBytes(bytes, bytes.size()) + "'"; }
