#include "input/formats/TableLayout.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

struct Field {
    std::string_view text;   // without its quotes and the blanks around it
    bool quoted = false;
};

// The lines of text that the decision may use: up to kLayoutLines line ends, and a last line
// without one only where the text ends there. Blank lines and comments are left out.
std::vector<std::string_view> dataLines(std::string_view text, bool textEnds) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    for (int ends = 0; ends < kLayoutLines && at < text.size();) {
        const std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos && !textEnds) break;   // a line the look-ahead cuts
        const std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        std::size_t first = 0;
        while (first < line.size() && isBlank(line[first])) ++first;
        if (first < line.size() && line[first] != '#') lines.push_back(line);
        if (end == std::string_view::npos) break;
        at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        ++ends;
    }
    return lines;
}

std::string_view trimmed(std::string_view text, char delimiter) {
    const auto pad = [delimiter](char c) { return c == ' ' || (c == '\t' && delimiter != '\t'); };
    while (!text.empty() && pad(text.back())) text.remove_suffix(1);
    while (!text.empty() && pad(text.front())) text.remove_prefix(1);
    return text;
}

// A field's text without the blanks around it, and without its quotes where it is quoted.
Field fieldOf(std::string_view text, char delimiter) {
    Field field;
    field.text = trimmed(text, delimiter);
    if (field.text.size() >= 2 && field.text.front() == '"' && field.text.back() == '"') {
        field.quoted = true;
        field.text = field.text.substr(1, field.text.size() - 2);
    }
    return field;
}

// A line's fields as the table reader splits them: at the delimiter (or runs of blanks),
// a quoted field whole.
std::vector<Field> fieldsOf(std::string_view line, char delimiter) {
    std::vector<Field> fields;
    std::size_t at = 0;
    for (;;) {
        if (delimiter == ' ') {
            while (at < line.size() && isBlank(line[at])) ++at;
            if (at == line.size()) break;
        }
        std::size_t end = at;
        bool inQuotes = false;
        for (; end < line.size(); ++end) {
            const char c = line[end];
            if (c == '"') inQuotes = !inQuotes;   // a doubled quote toggles twice
            else if (!inQuotes && (delimiter == ' ' ? isBlank(c) : c == delimiter)) break;
        }
        fields.push_back(fieldOf(line.substr(at, end - at), delimiter));
        if (end == line.size()) break;
        at = end + 1;
    }
    return fields;
}

std::string unquoted(const Field& field) {
    std::string text(field.text);
    if (!field.quoted) return text;
    for (std::size_t at = text.find("\"\""); at != std::string::npos; at = text.find("\"\"", at + 1)) text.erase(at, 1);
    return text;
}

bool isNumber(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    std::strtod(copy.c_str(), &end);
    return !copy.empty() && end == copy.c_str() + copy.size();
}

// A line no field of which is a number unquoted: a header, or a line of labels.
bool holdsNoNumber(const std::vector<Field>& fields) {
    for (const Field& field : fields)
        if (!field.quoted && isNumber(field.text)) return false;
    return true;
}

bool endsWithDelimiter(std::string_view line, char delimiter) {
    const std::string_view rest = trimmed(line, delimiter);
    return !rest.empty() && rest.back() == delimiter;
}

}  // namespace

TableLayout layoutOf(std::string_view text, bool textEnds, char delimiter, bool labelsAsData) {
    TableLayout layout;
    const std::vector<std::string_view> lines = dataLines(text, textEnds);
    if (lines.empty()) return layout;
    std::vector<std::vector<Field>> fields;
    fields.reserve(lines.size());
    for (const std::string_view line : lines) fields.push_back(fieldsOf(line, delimiter));
    // A header over an index: its first field empty and every other named, and every row's
    // first field (the index) not empty. A row with empty fields at its ends is no header.
    const std::vector<Field>& first = fields.front();
    bool overIndex = !labelsAsData && delimiter != ' ' && lines.size() >= 2 && first.size() >= 2 && first.front().text.empty();
    for (std::size_t j = 1; j < first.size() && overIndex; ++j) overIndex = !first[j].text.empty();
    for (std::size_t k = 1; k < lines.size() && overIndex; ++k) overIndex = !fields[k].front().text.empty();
    layout.headerOverIndex = overIndex;
    // The rows: the lines after a first line that is a header.
    const std::size_t firstRow = layout.headerOverIndex || holdsNoNumber(first) ? 1 : 0;
    if (firstRow == lines.size()) return layout;
    bool rowNames = !labelsAsData, trailing = delimiter != ' ';
    for (std::size_t k = firstRow; k < lines.size(); ++k) {
        const std::vector<Field>& row = fields[k];
        rowNames = rowNames && row.size() >= 2 && row.front().quoted;
        for (std::size_t j = 1; j < row.size() && rowNames; ++j) rowNames = !row[j].quoted;
        trailing = trailing && endsWithDelimiter(lines[k], delimiter);
    }
    layout.quotedRowNames = rowNames && !layout.headerOverIndex;
    layout.trailingDelimiter = trailing;
    return layout;
}

std::string unquotedField(std::string_view text, char delimiter) { return unquoted(fieldOf(text, delimiter)); }

std::vector<std::string> labelFieldsOf(std::string_view line, char delimiter) {
    line = line.substr(0, line.find_first_of("\r\n"));
    std::vector<std::string> labels;
    for (const Field& field : fieldsOf(line, delimiter)) labels.push_back(unquoted(field));
    return labels;
}
