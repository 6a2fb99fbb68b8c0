// Fuzzes the number reader against an independent conversion: every token it accepts must be
// taken whole by strtod (C locale) and give the same float after a cast; where it refuses, no
// number of the grammar may start (only whitespace is left, or the next character after an
// optional sign is neither a digit nor a point before a digit). Any difference aborts.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "support/Floats.h"
#include "support/Text.h"
#include "input/numbers/TextScanner.h"

namespace {

bool startsANumber(const std::string& text, std::size_t at) {
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (at < text.size() && isDigit(text[at])) return true;
    return at + 1 < text.size() && text[at] == '.' && isDigit(text[at + 1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    TextScanner scanner(in, size % 2 == 0 ? 4096 : 1 + size % 7);   // tiny blocks split tokens
    for (;;) {
        std::size_t before = static_cast<std::size_t>(scanner.offset());
        float value = 0;
        if (!scanner.readFloat(value)) {
            const std::size_t at = static_cast<std::size_t>(scanner.offset());
            for (std::size_t k = before; k < at; ++k)
                if (!isSpace(text[k])) std::abort();   // a failed read consumes only whitespace
            if (at < text.size() && startsANumber(text, at)) std::abort();
            return 0;
        }
        const std::size_t after = static_cast<std::size_t>(scanner.offset());
        while (before < after && isSpace(text[before])) ++before;
        const std::string token = text.substr(before, after - before);
        if (token.empty()) std::abort();
        char* tokenEnd = nullptr;
        const double expected = std::strtod(token.c_str(), &tokenEnd);
        if (tokenEnd != token.c_str() + token.size()) std::abort();   // strtod must take the whole token
        const float reference = static_cast<float>(expected);
        if (!sameFloat(reference, value)) std::abort();
    }
}
