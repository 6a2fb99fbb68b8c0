/*
 * Sorts a run's texts by kind: results and warnings are split into lines for the report, while
 * messages are appended unsplit to one string, from which failure() is made.
 */
#include "lib/CollectedMessages.h"

#include <vector>

namespace {

// Adds text's lines to lines: a text ends with its line break, which no line keeps.
void addLines(std::vector<std::string>& lines, const std::string& text) {
    std::size_t start = 0;
    // "a\n\nb" adds "a", "" and "b"; an empty text adds nothing.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            return;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

void CollectedMessages::take(Kind kind, const std::string& text) {
    switch (kind) {
    case Kind::Message: messages += text; break;
    case Kind::Result: addLines(collected.lines, text); break;
    case Kind::Warning: addLines(collected.warnings, text); break;
    }
}

std::string CollectedMessages::failure() const {
    // The emptiness test must come first, as back() needs a character; only one final break is
    // dropped.
    return !messages.empty() && messages.back() == '\n' ? messages.substr(0, messages.size() - 1) : messages;
}
