#include "app/Messages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/StandardStreams.h"

int couldNotOpen(const char* role, const char* fileName, int error) {
    printLine(std::string("Could not open the ") + role + " " + fileName + ": " + std::strerror(error));
    return 1;
}

int couldNotWrite(const char* fileName) {
    printLine(std::string("Could not write ") + fileName);
    return 1;
}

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

std::string formatValue(float value) {
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

namespace {

// The length of the UTF-8 character that starts text, or 0 where none does.
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(0);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c < 0x7F) {
            shown += text[at++];
            continue;
        }
        if (const std::size_t length = c >= 0x80 ? utf8Length(text.substr(at)) : 0) {
            shown.append(text, at, length);
            at += length;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        shown += escaped;
        ++at;
    }
    return shown;
}
