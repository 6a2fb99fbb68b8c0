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

std::string valuesScript(int z, std::uint64_t x, std::uint64_t y, int width, int height, const float* values) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t count = std::size_t(width) * std::size_t(height);
    // A float's four bytes go out least significant first, whatever the machine's order.
    std::vector<unsigned char> bytes(count * 4);
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[k], sizeof bits);
        for (std::size_t b = 0; b < 4; ++b) bytes[4 * k + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    const std::string head = "heatmapValues(" + std::to_string(z) + "," + std::to_string(x) + "," +
                             std::to_string(y) + "," + std::to_string(width) + "," + std::to_string(height) + ",\"";
    const char tail[] = "\");\n";
    // Three bytes become four characters, written in place: the script of a tile is 350 KB,
    // and appending a character at a time took most of the time the tiles take.
    const std::size_t groups = bytes.size() / 3, left = bytes.size() % 3;
    std::string out(head.size() + 4 * (groups + (left > 0 ? 1 : 0)) + sizeof tail - 1, '=');
    char* to = std::copy(head.begin(), head.end(), &out[0]);
    const unsigned char* from = bytes.data();
    for (std::size_t g = 0; g < groups; ++g, from += 3, to += 4) {
        const std::uint32_t group = std::uint32_t(from[0]) << 16 | std::uint32_t(from[1]) << 8 | from[2];
        to[0] = kAlphabet[group >> 18];
        to[1] = kAlphabet[(group >> 12) & 63];
        to[2] = kAlphabet[(group >> 6) & 63];
        to[3] = kAlphabet[group & 63];
    }
    if (left > 0) {   // one or two bytes left: padded with '=', which out already holds
        const std::uint32_t group = std::uint32_t(from[0]) << 16 | (left == 2 ? std::uint32_t(from[1]) << 8 : 0);
        to[0] = kAlphabet[group >> 18];
        to[1] = kAlphabet[(group >> 12) & 63];
        if (left == 2) to[2] = kAlphabet[(group >> 6) & 63];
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
