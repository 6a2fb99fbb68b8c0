#ifndef HEATMAP_TEXT_SHOWNBYTES_H
#define HEATMAP_TEXT_SHOWNBYTES_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Bytes of the input as a message quotes them: printable ASCII as it is, anything else (a
// control byte, a NUL, every byte of a UTF-8 character, a backslash) as \xNN, so that a
// message never puts raw binary on a terminal; at most `most` bytes of them, then "...".
inline std::string shownBytes(std::string_view bytes, std::size_t most = 40) {
    std::string shown;
    for (std::size_t k = 0; k < bytes.size() && k < most; ++k) {
        const unsigned char c = static_cast<unsigned char>(bytes[k]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
        shown += escaped;
    }
    if (bytes.size() > most) shown += "...";
    return shown;
}

#endif
