#ifndef HEATMAP_CORE_CODEPOINTS_H
#define HEATMAP_CORE_CODEPOINTS_H

#include <cstddef>
#include <string_view>

// The one reading of UTF-8 that text drawn on a canvas and names written into the page of
// --tiles share, so that a malformed name reads the same in both.

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point that starts at text[at], at moved past its bytes. Overlong forms,
// surrogates, values past U+10FFFF and cut sequences each become one U+FFFD, so that no
// byte string can make a code point the text does not spell; a stray byte is one U+FFFD and
// one byte. at must be before the text's end.
inline char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                                       : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (length == 0) {   // a continuation byte or a lead that no valid form begins with
        ++at;
        return kReplacementCharacter;
    }
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    int taken = 1;
    for (; taken < length && at + static_cast<std::size_t>(taken) < text.size(); ++taken) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(taken)]);
        if ((next & 0xC0) != 0x80) break;
        point = point << 6 | (next & 0x3F);
    }
    at += static_cast<std::size_t>(taken);
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = taken == length && point >= least[length] && point <= 0x10FFFF &&
                       !(point >= 0xD800 && point <= 0xDFFF);
    return valid ? point : kReplacementCharacter;
}

#endif
