#ifndef HEATMAP_TEXT_SHOWNBYTES_H
#define HEATMAP_TEXT_SHOWNBYTES_H

#include <cstddef>
#include <string>
#include <string_view>

// The one way a message shows bytes of the input. A reader keeps the bytes as they are,
// shortened (shortenedBytes); the wording shows them (shownBytes), so that the same field reads
// the same in every message: 'café' whether it is a table's value or a triplet's coordinate.

// At most `most` bytes, then "..." where there were more; the bytes as they are.
inline std::string shortenedBytes(std::string_view bytes, std::size_t most = 40) {
    return bytes.size() > most ? std::string(bytes.substr(0, most)) + "..." : std::string(bytes);
}

// Bytes as a message may show them: printable ASCII and whole UTF-8 characters as they are;
// a control byte, or a byte that is no part of UTF-8 (as \xNN, a NUL as \x00, never raw), so
// that no message carries raw binary bytes to a terminal. A character cut by shortening is no
// longer whole, and its bytes are escaped. At most `most` bytes, then "...".
std::string shownBytes(std::string_view bytes, std::size_t most = 40);

#endif
