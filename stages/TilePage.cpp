#include "stages/TilePage.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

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
    std::string out = "heatmapValues(" + std::to_string(z) + "," + std::to_string(x) + "," + std::to_string(y) + "," +
                      std::to_string(width) + "," + std::to_string(height) + ",\"";
    out.reserve(out.size() + count * 4 / 3 + 8);
    // Three bytes become four characters; a float's four bytes go out least significant first.
    std::uint32_t group = 0;
    int held = 0;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[k], sizeof bits);
        for (int shift = 0; shift < 32; shift += 8) {
            group = group << 8 | ((bits >> shift) & 0xFFu);
            if (++held == 3) {
                for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(group >> s) & 63];
                group = 0;
                held = 0;
            }
        }
    }
    if (held > 0) {   // one or two bytes left: padded with '='
        group <<= 8 * (3 - held);
        for (int s = 18, k = 0; k <= held; s -= 6, ++k) out += kAlphabet[(group >> s) & 63];
        out.append(std::size_t(3 - held), '=');
    }
    return out + "\");\n";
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
