#include "app/OptionHints.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/OptionTable.h"

namespace {

// The number of insertions, deletions and substitutions that make one name the other.
std::size_t editDistance(std::string_view from, std::string_view to) {
    std::vector<std::size_t> previous(to.size() + 1), row(to.size() + 1);
    for (std::size_t j = 0; j <= to.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= from.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j)
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1)});
        std::swap(previous, row);
    }
    return previous[to.size()];
}

// The entries whose names start with name, as getopt_long takes an abbreviation.
std::vector<const OptionEntry*> abbreviated(std::string_view name) {
    std::vector<const OptionEntry*> found;
    for (const OptionEntry& entry : optionTable()) {
        const std::string_view full = entry.name;
        if (full == name) return {&entry};
        if (!name.empty() && full.substr(0, name.size()) == name) found.push_back(&entry);
    }
    return found;
}

// "--a", "--a or --b", "--a, --b or --c".
std::string alternatives(const std::vector<const OptionEntry*>& entries) {
    std::string text;
    for (std::size_t k = 0; k < entries.size(); ++k)
        text += (k == 0 ? "" : k + 1 == entries.size() ? " or " : ", ") + std::string("--") + entries[k]->name;
    return text;
}

// The entry within two edits of name, the nearest (the first in the table of equals); null
// where none is, or where name is so short that anything would be near.
const OptionEntry* nearest(std::string_view name) {
    const OptionEntry* best = nullptr;
    std::size_t bestDistance = 3;
    for (const OptionEntry& entry : optionTable()) {
        const std::size_t distance = editDistance(name, entry.name);
        if (distance < bestDistance && distance < name.size()) {
            best = &entry;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

std::string unknownLongOption(const char* argument) {
    const char* equals = std::strchr(argument, '=');
    const std::size_t length = equals ? static_cast<std::size_t>(equals - argument - 2) : std::strlen(argument + 2);
    const std::string_view name(argument + 2, length);
    std::string unknown = "Unknown option --" + std::string(name);
    const std::vector<const OptionEntry*> meant = abbreviated(name);
    if (meant.size() == 1 && equals && !meant[0]->takesValue)
        return std::string("Option --") + meant[0]->name + " takes no value";
    if (meant.size() > 1) return unknown + "; did you mean " + alternatives(meant) + "?";
    if (const OptionEntry* close = nearest(name)) return unknown + "; did you mean --" + close->name + "?";
    return unknown;
}

std::string oneDashHint(int argc, char** argv, int letter) {
    for (int k = 1; k < argc; ++k) {
        const char* word = argv[k];
        if (std::strcmp(word, "--") == 0) break;
        if (word[0] != '-' || word[1] == '-' || std::strlen(word) < 3) continue;
        const char* equals = std::strchr(word, '=');
        const std::string name(word + 1, equals ? equals : word + std::strlen(word));
        if (!findOption(name) || name.find(static_cast<char>(letter)) == std::string::npos) continue;
        return std::string("; did you mean -") + word + "?";
    }
    return "";
}
