#include "stages/TilePage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/CodePoints.h"

// Made by the build from viewer/: the page's template and its files.
extern const unsigned char kViewerIndexHtml[];
extern const std::size_t kViewerIndexHtmlSize;
extern const unsigned char kViewerJs[];
extern const std::size_t kViewerJsSize;
extern const unsigned char kLeafletJs[];
extern const std::size_t kLeafletJsSize;
extern const unsigned char kLeafletCss[];
extern const std::size_t kLeafletCssSize;
extern const unsigned char kLeafletLicense[];
extern const std::size_t kLeafletLicenseSize;

namespace {

// A JSON string that may stand in a <script> element or a script file whatever bytes the
// text holds, a title or a name from the input: quotes and backslashes escaped; controls, and
// '<', '>' and '&', as \uXXXX, so that no "</script>" or "<!--" in it ends or changes the
// element; U+2028 and U+2029 too, which end a line of JavaScript where a string cannot hold
// one. A malformed UTF-8 sequence becomes \ufffd (core/CodePoints), so that the file is UTF-8
// a browser reads as written; every other character is kept as it is.
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    const auto escape = [&out](char32_t point) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(point));
        out += escaped;
    };
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const std::size_t start = at;
            const char32_t point = nextCodePoint(text, at);
            if (point == kReplacementCharacter || point == 0x2028 || point == 0x2029) escape(point);
            else out.append(text, start, at - start);
            continue;
        }
        ++at;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
            escape(byte);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A number JSON can hold: infinities and NaN have no JSON form, and an end of the scale that
// is one shows as no number on the page.
std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The same text for HTML: a title between tags.
std::string htmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string jsonStrings(const std::vector<std::string>& names) {
    if (names.empty()) return "null";
    std::size_t size = 2;
    for (const std::string& name : names) size += name.size() + 3;
    std::string out = "[";
    out.reserve(size);   // a name's bytes, its quotes and a comma, but for what it escapes
    for (const std::string& name : names) {
        if (out.size() > 1) out += ',';
        out += jsonString(name);
    }
    return out + "]";
}

std::string paletteHex(const ColorTable& table) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const ColorBytes& entry : table.entries)
        for (const unsigned char byte : {entry.red, entry.green, entry.blue}) {
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
    return out;
}

std::string configOf(const TilePageFacts& facts) {
    std::string scales;
    for (const auto& [low, high] : facts.scales)
        scales += std::string(scales.empty() ? "" : ",") + "[" + jsonNumber(low) + "," + jsonNumber(high) + "]";
    return std::string("{") + "\"title\":" + jsonString(facts.title) +
           ",\"pictureRows\":" + std::to_string(facts.pictureRows) +
           ",\"pictureColumns\":" + std::to_string(facts.pictureColumns) +
           ",\"levels\":" + std::to_string(facts.levels) + ",\"tileSize\":256,\"extraZoom\":4" +
           ",\"reduction\":" + jsonString(facts.reduction) + ",\"scales\":[" + scales + "]" +
           ",\"palette\":\"" + paletteHex(facts.colors) + "\"" +
           ",\"transposed\":" + (facts.transposed ? "true" : "false") +
           ",\"rowZeroAtBottom\":" + (facts.rowZeroAtBottom ? "true" : "false") +
           ",\"firstIndex\":0,\"labels\":" + (isNamed(facts.labels) ? jsonString(kLabelsFile) : "null") + "}";
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

std::string tilePage(const TilePageFacts& facts) {
    std::string page(reinterpret_cast<const char*>(kViewerIndexHtml), kViewerIndexHtmlSize);
    replaceAll(page, "@TITLE@", htmlText(facts.title.empty() ? std::string("heatmap") : facts.title));
    replaceAll(page, "@CONFIG@", configOf(facts));
    return page;
}

std::string labelsScript(const AxisLabels& labels) {
    return "heatmapLabels(" + jsonStrings(labels.rows) + "," + jsonStrings(labels.columns) + ");\n";
}

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A float's bits, which go out least significant byte first whatever the machine's order.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Twelve bits as their two characters, for every twelve bits: a group of three bytes is two
// lookups here rather than four in the alphabet.
struct CharacterPairs {
    char pairs[4096][2];
    CharacterPairs() {
        for (int k = 0; k < 4096; ++k) {
            pairs[k][0] = kBase64[k >> 6];
            pairs[k][1] = kBase64[k & 63];
        }
    }
};

// Three bytes, the group's most significant first, as four characters.
void putGroup(const CharacterPairs& table, std::uint32_t group, char* to) {
    std::memcpy(to, table.pairs[group >> 12], 2);
    std::memcpy(to + 2, table.pairs[group & 4095], 2);
}

}  // namespace

std::string valuesScript(int z, std::uint64_t x, std::uint64_t y, int width, int height, const float* values) {
    const std::size_t count = std::size_t(width) * std::size_t(height);
    const std::string head = "heatmapValues(" + std::to_string(z) + "," + std::to_string(x) + "," +
                             std::to_string(y) + "," + std::to_string(width) + "," + std::to_string(height) + ",\"";
    const char tail[] = "\");\n";
    // Three bytes become four characters, written in place: the script of a tile is 350 KB,
    // and appending a character at a time took most of the time the tiles take. Three floats
    // are twelve bytes, four whole groups, taken from their bits with no copy of the bytes
    // between.
    const std::size_t bytes = count * 4, groups = bytes / 3, left = bytes % 3;
    std::string out(head.size() + 4 * (groups + (left > 0 ? 1 : 0)) + sizeof tail - 1, '=');
    char* to = std::copy(head.begin(), head.end(), &out[0]);
    static const CharacterPairs table;
    std::size_t k = 0;
    for (; k + 3 <= count; k += 3, to += 16) {
        const std::uint32_t a = bitsOf(values[k]), b = bitsOf(values[k + 1]), c = bitsOf(values[k + 2]);
        // Bytes a0 a1 a2 | a3 b0 b1 | b2 b3 c0 | c1 c2 c3, a0 the least significant of a. The
        // characters go to a local first: stored straight through a char pointer, each could
        // be a float's byte for all the compiler knows, and the floats would be read again.
        char sixteen[16];
        putGroup(table, (a & 0xFFu) << 16 | (a & 0xFF00u) | (a >> 16 & 0xFFu), sixteen);
        putGroup(table, (a >> 24) << 16 | (b & 0xFFu) << 8 | (b >> 8 & 0xFFu), sixteen + 4);
        putGroup(table, (b >> 16 & 0xFFu) << 16 | (b >> 24) << 8 | (c & 0xFFu), sixteen + 8);
        putGroup(table, (c >> 8 & 0xFFu) << 16 | (c >> 16 & 0xFFu) << 8 | (c >> 24), sixteen + 12);
        std::memcpy(to, sixteen, sizeof sixteen);
    }
    // One or two floats left: four or eight bytes, whose last group is one or two bytes,
    // padded with '=', which out already holds.
    unsigned char rest[8];
    std::size_t restCount = 0;
    for (; k < count; ++k)
        for (int shift = 0; shift < 32; shift += 8) rest[restCount++] = static_cast<unsigned char>(bitsOf(values[k]) >> shift);
    std::size_t r = 0;
    for (; r + 3 <= restCount; r += 3, to += 4)
        putGroup(table, std::uint32_t(rest[r]) << 16 | std::uint32_t(rest[r + 1]) << 8 | rest[r + 2], to);
    if (r < restCount) {
        const std::size_t last = restCount - r;
        const std::uint32_t group = std::uint32_t(rest[r]) << 16 | (last == 2 ? std::uint32_t(rest[r + 1]) << 8 : 0);
        to[0] = kBase64[group >> 18];
        to[1] = kBase64[(group >> 12) & 63];
        if (last == 2) to[2] = kBase64[(group >> 6) & 63];
        to += 4;
    }
    std::copy(tail, tail + sizeof tail - 1, to);
    return out;
}

const std::vector<ViewerFile>& viewerFiles() {
    static const std::vector<ViewerFile> files = {
        {"viewer.js", kViewerJs, kViewerJsSize},
        {"leaflet/leaflet.js", kLeafletJs, kLeafletJsSize},
        {"leaflet/leaflet.css", kLeafletCss, kLeafletCssSize},
        {"leaflet/LICENSE", kLeafletLicense, kLeafletLicenseSize},
    };
    return files;
}
