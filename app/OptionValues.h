#ifndef HEATMAP_APP_OPTIONVALUES_H
#define HEATMAP_APP_OPTIONVALUES_H

#include <cstdint>
#include <string>

#include "heatmap/heatmap.h"

// The grammars of the options' values, each a check and a conversion in one: false for a text
// that is not such a value, which the caller then refuses in its own words.

// A whole number of decimal digits, no sign, within 64 bits.
bool parseCount(const char* text, std::uint64_t& count);

// A finite value of the number grammar (a leading + allowed), to the nearest double; false
// where the nearest float of that double is not finite either.
bool parseValue(const char* text, double& value);

// A percentage P with 0 <= P < 50.
bool parsePercent(const char* text, double& percent);

// RRGGBB in hex, with or without a leading '#'.
bool parseColor(const char* text, heatmap::Rgb& color);

// A whole number from 1 to most.
bool parseCountUpTo(const char* text, std::uint64_t most, int& count);

// WIDTHxHEIGHT, two whole numbers from 1 to 2147483647.
bool parseBox(const char* text, heatmap::FitBox& box);

bool parseReduction(const char* text, heatmap::Reduction& reduction);

// , ; | or tab (also as a tab character itself).
bool parseDelimiter(const char* text, char& delimiter);

// The shortest text that reads back as value: how a double set in C++ is shown as the value
// of its option.
std::string shortestText(double value);

#endif
