/*
 * Builds the printable form of some input bytes in one pass, copying what can be shown and
 * escaping the rest byte by byte.
 */
#include "input/bytes/ShownBytes.h"

#include <cstdio>

namespace {

// The length of the UTF-8 character that starts text, or 0 where none does.
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(0);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    // Where shortening leaves only the C3 of an é (C3 A9), length is 2 but one byte remains, so
    // the caller shows \xc3. The text must not be empty, as byte(0) is read unchecked.
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

std::string shownBytes(std::string_view bytes, std::size_t most) {
    const std::string_view text = bytes.substr(0, most);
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
    // Compares the input's length, not that of shown, which escapes make longer: one NUL becomes
    // four characters.
    if (bytes.size() > most) shown += "...";
    return shown;
}
