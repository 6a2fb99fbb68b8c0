#ifndef HEATMAP_APP_MESSAGES_H
#define HEATMAP_APP_MESSAGES_H

#include <cstdint>
#include <string>

#include "text/TextBuffer.h"

// The pieces the stages' messages are made of, spelt one way everywhere.

// "1 row", "2 rows".
std::string counted(std::uint64_t count, const char* noun);

// "line L, column C".
std::string describe(const TextPosition& at);

// printf's %g of the value, "Infinity" and "-Infinity" for infinities.
std::string formatValue(float value);

// The message for a picture larger than a BMP file can hold.
std::string tooLarge(std::uint64_t rows, std::uint64_t columns, const char* fileName, int pixelsPerCell);

#endif
