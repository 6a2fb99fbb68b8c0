#include "app/Messages.h"

#include <cmath>
#include <cstdio>

std::string counted(std::uint64_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string describe(const TextPosition& at) {
    return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

std::string formatValue(float value) {
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string tooLarge(std::uint64_t rows, std::uint64_t columns, const char* fileName, int pixelsPerCell) {
    const std::string enlarged = pixelsPerCell > 1 ? " at " + std::to_string(pixelsPerCell) + " x " +
                                                         std::to_string(pixelsPerCell) + " pixels a cell"
                                                   : "";
    return "A picture of " + counted(rows, "row") + " and " + counted(columns, "column") + " from " + fileName +
           enlarged + " is too large for a BMP file";
}
