#include "input/bytes/InputKind.h"

#include <cctype>
#include <cstdio>

namespace {

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

bool startsWithIgnoringCase(std::string_view bytes, std::string_view prefix) {
    if (bytes.size() < prefix.size()) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(bytes[k])) != std::tolower(static_cast<unsigned char>(prefix[k])))
            return false;
    return true;
}

// NUL, and the control characters but the whitespace that text holds (tab, line feed, vertical
// tab, form feed, carriage return) and DEL.
bool isControl(unsigned char c) { return c < 0x20 ? c < '\t' || c > '\r' : c == 0x7F; }

// Bytes text never starts with: a control character; in UTF-8 a byte that continues a
// character (in Latin-1, 0x80 to 0x9F are controls too); FE and FF, which UTF-8 never holds
// and which start UTF-16. Latin-1 letters and symbols from A0 on are left alone.
bool startsNoText(unsigned char c) { return isControl(c) || (c >= 0x80 && c <= 0x9F) || c >= 0xFE; }

}  // namespace

// Conservatively: a text with one stray NUL or control byte in its first line converts as it
// always did, unless the byte comes first. Pictures, archives and programs have a NUL or a
// few control bytes in their first bytes, or start with one of the bytes above.
bool looksLikeText(std::string_view first) {
    if (first.empty()) return true;
    if (startsNoText(static_cast<unsigned char>(first[0]))) return false;
    int controls = 0;
    for (const char c : first) {
        if (c == '\0') return false;
        controls += isControl(static_cast<unsigned char>(c));
    }
    return controls < 2;
}

namespace {

constexpr std::string_view kZipMagic = "PK\x03\x04";

// A zip archive by the name of its first entry, in the local header that starts it: the
// name's length at offset 26 (two bytes, little-endian), the name at 30. numpy.savez names
// every entry after its array, with .npy; a spreadsheet's first entry is [Content_Types].xml,
// mimetype or some such.
InputKind zipKindOf(std::string_view first) {
    constexpr std::size_t kNameAt = 30;
    if (first.size() < kNameAt) return InputKind::Npz;
    const auto byte = [&](std::size_t k) { return static_cast<std::size_t>(static_cast<unsigned char>(first[k])); };
    const std::size_t length = byte(26) | byte(27) << 8;
    if (first.size() < kNameAt + length) return InputKind::Npz;   // not seen whole: as before
    const std::string_view name = first.substr(kNameAt, length);
    return name.size() > 4 && name.substr(name.size() - 4) == ".npy" ? InputKind::Npz : InputKind::Zip;
}

}  // namespace

std::string_view firstBytesOf(std::string_view bytes) {
    bytes = bytes.substr(0, kFirstBytes);
    if (startsWith(bytes, kZipMagic)) return bytes;
    const std::size_t lineEnd = bytes.find_first_of("\n\r");
    return lineEnd == std::string_view::npos ? bytes : bytes.substr(0, lineEnd + 1);
}

bool holdsFirstBytes(std::string_view bytes) {
    const std::string_view first = firstBytesOf(bytes);
    // A zip archive's header holds any bytes, line ends too: its first bytes are whole only at
    // their full length (or at the input's end, which the reader sees for itself), or a pipe
    // that happened to deliver a piece ending in 0a would have them cut short.
    if (startsWith(bytes, kZipMagic)) return first.size() == kFirstBytes;
    return first.size() == kFirstBytes || first.size() < bytes.size() ||
           (!first.empty() && (first.back() == '\n' || first.back() == '\r'));
}

Compression compressionOf(std::string_view first) {
    if (startsWith(first, "\x1F\x8B")) return Compression::Gzip;
    if (startsWith(first, "\x28\xB5\x2F\xFD")) return Compression::Zstd;
    // A zstd stream may start with a skippable frame: 50 to 5f, then 2a 4d 18.
    if (first.size() >= 4 && (static_cast<unsigned char>(first[0]) & 0xF0) == 0x50 && first.substr(1, 3) == "\x2A\x4D\x18")
        return Compression::Zstd;
    return Compression::None;
}

InputKind kindOf(std::string_view first) {
    if (startsWith(first, "\x93NUMPY")) return InputKind::Npy;
    if (startsWith(first, kZipMagic)) return zipKindOf(first);
    const std::string_view text = startsWith(first, "\xEF\xBB\xBF") ? first.substr(3) : first;
    if (startsWithIgnoringCase(text, "%%MatrixMarket")) return InputKind::MatrixMarket;
    return looksLikeText(first) ? InputKind::Text : InputKind::NotText;
}

std::string hexBytes(std::string_view bytes, std::size_t most) {
    std::string text;
    for (std::size_t k = 0; k < bytes.size() && k < most; ++k) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(static_cast<unsigned char>(bytes[k])));
        if (!text.empty()) text += ' ';
        text += byte;
    }
    return text;
}
