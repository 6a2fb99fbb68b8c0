#include "input/formats/TableLayout.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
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
        // Only a field that opens with a quote is quoted: a quote inside an unquoted field
        // (a"b) is one of its characters, as in the CSV that pandas and R read, and must not
        // swallow the delimiters after it.
        std::size_t first = at;
        while (first < line.size() && (line[first] == ' ' || (line[first] == '\t' && delimiter != '\t'))) ++first;
        const bool opensQuoted = first < line.size() && line[first] == '"';
        bool inQuotes = false;
        for (; end < line.size(); ++end) {
            const char c = line[end];
            if (c == '"' && opensQuoted) inQuotes = !inQuotes;   // a doubled quote toggles twice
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

// A whole number as a header writes one: digits only, no sign, no leading zero.
std::optional<std::uint64_t> wholeNumberOf(const Field& field) {
    const std::string_view text = field.text;
    constexpr std::size_t kMostDigits = 18;   // no overflow; no header counts further
    if (field.quoted || text.empty() || text.size() > kMostDigits || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    return value;
}

// The fields a row's cells come from: those after the skipped ones, less an empty last one
// (a trailing delimiter's).
std::vector<Field> dataFieldsOf(const std::vector<Field>& fields, std::uint64_t skipColumns) {
    if (skipColumns >= fields.size()) return {};
    std::vector<Field> rest(fields.begin() + static_cast<std::ptrdiff_t>(skipColumns), fields.end());
    if (!rest.empty() && rest.back().text.empty() && !rest.back().quoted) rest.pop_back();
    return rest;
}

// Whole numbers, at least two, each greater than the one before.
bool risesStrictly(const std::vector<Field>& fields) {
    if (fields.size() < 2) return false;
    std::optional<std::uint64_t> last;
    for (const Field& field : fields) {
        const std::optional<std::uint64_t> value = wholeNumberOf(field);
        if (!value || (last && *value <= *last)) return false;
        last = value;
    }
    return true;
}

// A row's fields that read as numbers: its missing values (nan, NA, empty) left out.
std::vector<Field> valuesOf(const std::vector<Field>& fields) {
    std::vector<Field> values;
    for (const Field& field : fields)
        if (!field.quoted && isNumber(field.text) && !std::isnan(std::strtod(std::string(field.text).c_str(), nullptr)))
            values.push_back(field);
    return values;
}

bool allWholeNumbers(const std::vector<Field>& fields) {
    for (const Field& field : fields)
        if (!wholeNumberOf(field)) return false;
    return true;
}

// The first line rises as a header does (0..C-1 and 1..C, column numbers, and years alike),
// and at least one row follows it in the look-ahead, each as wide, none of whose values rise
// so: a table of rising rows keeps its first as data, and so does one with a row of fewer
// than two values, which says nothing. Two fields rise too often in data to say
// much: "0,1" or "1,2" is a header only over rows that are not all whole numbers.
bool isNumericHeader(const std::vector<std::vector<Field>>& fields, std::uint64_t skipColumns) {
    const std::vector<Field> header = dataFieldsOf(fields.front(), skipColumns);
    if (fields.size() < 2 || !risesStrictly(header)) return false;
    const std::uint64_t first = *wholeNumberOf(header.front()), last = *wholeNumberOf(header.back());
    const bool counts = (first == 0 || first == 1) && last - first + 1 == header.size();
    bool wholeRows = true;
    for (std::size_t k = 1; k < fields.size(); ++k) {
        const std::vector<Field> row = dataFieldsOf(fields[k], skipColumns);
        const std::vector<Field> values = valuesOf(row);
        if (row.size() != header.size() || values.size() < 2 || risesStrictly(values)) return false;
        wholeRows = wholeRows && allWholeNumbers(values);
    }
    return header.size() >= 3 || (counts && !wholeRows);
}

bool endsWithDelimiter(std::string_view line, char delimiter) {
    const std::string_view rest = trimmed(line, delimiter);
    return !rest.empty() && rest.back() == delimiter;
}

}  // namespace

TableLayout layoutOf(std::string_view text, bool textEnds, char delimiter, LayoutOptions options) {
    TableLayout layout;
    const bool labelsAsData = options.keepLabels || options.skipColumns > 0;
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
    layout.numericHeader = !options.keepLabels && !overIndex && isNumericHeader(fields, options.skipColumns);
    // The rows: the lines after a first line that is a header.
    const std::size_t firstRow = layout.headerOverIndex || layout.numericHeader || holdsNoNumber(first) ? 1 : 0;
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

bool readsAfterSkippedLines(std::string_view line, char delimiter, std::uint64_t skipColumns) {
    line = line.substr(0, line.find_first_of("\r\n"));
    const std::vector<Field> fields = dataFieldsOf(fieldsOf(line, delimiter), skipColumns);
    if (fields.empty()) return false;
    if (holdsNoNumber(fields)) return true;
    const auto missing = [](std::string_view text) {
        std::string lower(text);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return lower.empty() || lower == "na" || lower == "n/a";
    };
    for (const Field& field : fields)
        if (!isNumber(field.text) && !missing(field.text)) return false;
    return true;
}
