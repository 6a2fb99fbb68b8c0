/*
 * Turns the text of option values into numbers, colours, boxes and choices, and a double back into
 * text. The parsers signal a refusal only by returning false, without wording a message. Box sides
 * and bounded counts both go through parseCount and are narrowed to int only after their range is
 * checked.
 */
#include "app/OptionValues.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

bool parseCount(const char* text, std::uint64_t& count) {
    if (*text == '\0') return false;
    std::uint64_t value = 0;
    for (const char* c = text; *c; ++c) {
        // Tested before the multiplication, so that value * 10 + 9 can't wrap round 64 bits.
        if (*c < '0' || *c > '9' || value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    count = value;
    return true;
}

bool parseValue(const char* text, double& value) {
    double parsed = 0;
    const char* end = text + std::strlen(text);
    // from_chars takes a minus but no plus, so a leading plus is stepped over here.
    const char* start = *text == '+' ? text + 1 : text;
    const auto result = std::from_chars(start, end, parsed);
    if (result.ec != std::errc() || result.ptr != end || *text == '\0' || !std::isfinite(parsed)) return false;
    if (std::strpbrk(text, "xXpPiInN")) return false;   // from_chars also takes hexadecimal, inf and nan
    value = parsed;
    // value is already set when this refuses: 1e39 is finite as a double but beyond a float.
    return std::isfinite(static_cast<float>(parsed));
}

bool parsePercent(const char* text, double& percent) {
    const char* end = text + std::strlen(text);
    // Writes straight into percent, so a refused text such as 70 still changes it.
    const auto result = std::from_chars(text, end, percent);
    return result.ec == std::errc() && result.ptr == end && *text != '\0' && !std::strpbrk(text, "xXpPiInN") &&
           percent >= 0 && percent < 50;
}

bool parseColor(const char* text, heatmap::Rgb& color) {
    if (*text == '#') ++text;
    // The digit check keeps out the signs, spaces and 0x that strtoul would accept.
    if (std::strlen(text) != 6 || std::strspn(text, "0123456789abcdefABCDEF") != 6) return false;
    const unsigned long rgb = std::strtoul(text, nullptr, 16);
    // Each cast keeps the low 8 bits: FF8000 shifted by 8 is FF80, which leaves 80 for green.
    color = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
    return true;
}

bool parseCountUpTo(const char* text, std::uint64_t most, int& count) {
    std::uint64_t parsed = 0;
    if (!parseCount(text, parsed) || parsed < 1 || parsed > most) return false;
    // Fits only while most is no larger than INT_MAX.
    count = static_cast<int>(parsed);
    return true;
}

bool parseBox(const char* text, heatmap::FitBox& box) {
    const char* times = std::strchr(text, 'x');
    if (!times) return false;
    const std::string width(text, times);
    std::uint64_t columns = 0, rows = 0;
    // The split is at the first x, so 4x5x6 fails here on 5x6.
    if (!parseCount(width.c_str(), columns) || !parseCount(times + 1, rows)) return false;
    if (columns < 1 || rows < 1 || columns > INT_MAX || rows > INT_MAX) return false;
    box = {static_cast<int>(columns), static_cast<int>(rows)};
    return true;
}

bool parseReduction(const char* text, heatmap::Reduction& reduction) {
    const char* const names[] = {"mean", "max", "min", "sum"};   // in the order of Reduction's values
    for (int k = 0; k < 4; ++k) {
        if (std::strcmp(text, names[k]) != 0) continue;
        reduction = static_cast<heatmap::Reduction>(k);
        return true;
    }
    return false;
}

bool parseDelimiter(const char* text, char& delimiter) {
    if (std::strcmp(text, "tab") == 0 || std::strcmp(text, "\t") == 0) {
        delimiter = '\t';
        return true;
    }
    // The length test also keeps out empty text, whose terminating null strchr would find.
    if (std::strlen(text) == 1 && std::strchr(",;|", text[0])) {
        delimiter = text[0];
        return true;
    }
    return false;
}

std::string shortestText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating null, so its end pointer sets the length.
    return std::string(text, result.ptr);
}
