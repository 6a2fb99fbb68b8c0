#include "input/formats/RowReader.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <string_view>

#include "input/formats/TableLayout.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

constexpr std::size_t kKeptFieldText = 40;   // of a bad field, for its message
constexpr std::size_t kKeptNameText = 256;   // of a row's name

using Field = RowReader::Field;

bool equalsIgnoringCase(std::string_view text, const char* word) {
    if (text.size() != std::strlen(word)) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[k])) != word[k]) return false;
    return true;
}

// A field's text that is no number of the grammar: a missing value or an infinity, or neither.
Field classifyWord(std::string_view word, float& value) {
    if (word.empty() || equalsIgnoringCase(word, "na") || equalsIgnoringCase(word, "n/a")) return Field::Missing;
    const bool negative = word[0] == '-';
    if (word[0] == '-' || word[0] == '+') word.remove_prefix(1);
    if (equalsIgnoringCase(word, "nan")) return Field::Missing;
    if (equalsIgnoringCase(word, "inf") || equalsIgnoringCase(word, "infinity")) {
        value = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        return Field::Value;
    }
    return Field::NotAValue;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    return text;
}

}  // namespace

bool RowReader::skipToData(TextScanner& text) {
    for (;;) {
        if (text.atEnd()) return false;
        char c = text.peek();
        if (isBlank(c)) {
            // Whether the line holds anything but blanks, looked at without reading them; a line
            // whose blanks run past the look-ahead has them read, as no tab-separated row does.
            const std::string_view line = text.lookAhead(TextBuffer::kLookAheadBytes, true);
            std::size_t first = 0;
            while (first < line.size() && isBlank(line[first])) ++first;
            if (first < line.size() && !isLineEnd(line[first]) && line[first] != '#') return true;
            if (first == line.size()) {
                text.skipWhile(isBlank);
                continue;
            }
            text.skipWhile(isBlank);
            c = text.peek();
        }
        if (isLineEnd(c)) text.skipLineEnd();
        else if (c == '#') text.skipLine();
        else return true;
    }
}

Field RowReader::notAValue(std::uint64_t start) {
    // The field's text: its head as readField saw it before reading it, up to where the field
    // ends, which is found first.
    text->readUntil([this](char c) { return endsField(c); }, 0, word);
    const std::uint64_t length = text->offset() - start;
    badField = fieldHead.substr(0, length < kKeptFieldText ? static_cast<std::size_t>(length) : kKeptFieldText);
    if (length > kKeptFieldText) badField += "...";
    return Field::NotAValue;
}

Field RowReader::readQuoted(float& value) {
    text->advance();   // the opening quote
    text->skipWhile(isBlank);
    if (text->readNumberHere(value)) {
        text->skipWhile(isBlank);
        if (text->peek() != '"') return Field::NotAValue;
        text->advance();
        return Field::Value;
    }
    std::string quoted;
    for (;;) {   // a doubled quote inside stands for one
        text->readUntil([](char c) { return c == '"' || isLineEnd(c); }, kKeptFieldText, word);
        quoted += word;
        if (text->peek() != '"') return Field::NotAValue;   // no closing quote on this line
        text->advance();
        if (text->peek() != '"') break;
        quoted += '"';
        text->advance();
    }
    return classifyWord(trimmed(quoted), value);
}

Field RowReader::readField(float& value, std::uint64_t start) {
    // The field's first bytes, kept for a message in case it is no value: reading it may refill
    // the buffer and drop them (from a pipe, where every read brings what has arrived, often),
    // and the message must not depend on where refills fall. Looking ahead never passes the
    // line end, which the reader must reach anyway.
    const std::string_view head = text->lookAhead(kKeptFieldText + 1, true);
    fieldHead.assign(head.data(), head.size());
    if (delimiter != ' ') skipPadding();
    const char c = text->peek();
    Field field;
    if (endsField(c) && delimiter != ' ') {
        field = Field::Missing;   // an empty field
    } else if (c == '"') {
        field = readQuoted(value);
    } else if (text->readNumberHere(value)) {
        field = Field::Value;
    } else {
        text->readUntil([this](char c) { return endsField(c); }, kKeptFieldText, word);
        field = classifyWord(trimmed(word), value);
    }
    if (field == Field::NotAValue) return notAValue(start);
    if (delimiter != ' ') skipPadding();
    return endsField(text->peek()) ? field : notAValue(start);
}

void RowReader::skipField() {
    if (delimiter != ' ') skipPadding();
    float ignored;
    if (text->peek() == '"' && readQuoted(ignored) != Field::NotAValue) return;
    text->readUntil([this](char c) { return endsField(c); }, 0, word);
}

// The first field of a line that is left out, kept as the row's name: as written, but for the
// blanks around it and the quotes of a quoted one (a doubled quote inside stands for one).
void RowReader::skipNamingField() {
    const std::uint64_t start = text->offset();
    const std::string_view head = text->lookAhead(kKeptNameText, true);   // copied before a refill drops it
    rowName.assign(head.data(), head.size());
    skipField();
    const std::uint64_t length = text->offset() - start;
    if (length < rowName.size()) rowName.resize(static_cast<std::size_t>(length));
    rowName = unquotedField(rowName, delimiter);
}

bool RowReader::atLineEnd() {
    text->skipWhile(isBlank);
    const char c = text->peek();
    return c == '\0' ? text->atEnd() : isLineEnd(c);
}

bool RowReader::restAreValues() {
    std::uint64_t values = 0;   // or missing values: pandas' line of an index's name ("idx,,") is one
    for (;;) {
        if (delimiter == ' ') {
            if (atLineEnd()) break;
        } else {
            if (text->peek() != delimiter) break;
            text->advance();
        }
        float value = 0;
        const Field field = readField(value, text->offset());
        if (field == Field::NotAValue) return false;
        ++values;
    }
    return values > 0;
}

namespace {

// A number written with a decimal comma: digits, one comma, digits, an optional sign first.
bool hasDecimalComma(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos || comma == 0 || comma + 1 == text.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (k != comma && (text[k] < '0' || text[k] > '9')) return false;
    return true;
}

}  // namespace

// Tries what an option would change: the first field read, left out, leaves values only; a
// comma in a number of a table not split at commas is a decimal comma (with --decimal-comma
// the reader never sees one). Reading on past the bad field is harmless: it ends the line; at
// the line's end (a line read whole) restAreValues reads nothing and says no.
void RowReader::findRemedy(TableProblem& problem, std::uint64_t fields, bool restAreValues) {
    using Remedy = TableProblem::Remedy;
    if (delimiter != ',' && hasDecimalComma(problem.field)) {
        problem.remedy = Remedy::DecimalComma;
    } else if (fields == skipColumns && (restAreValues || this->restAreValues())) {
        problem.remedy = Remedy::SkipColumns;
        problem.remedyCount = skipColumns + 1;
    }
}

RowReader::Line RowReader::readLine(TextScanner& from, bool pastBadFields, std::vector<std::string>* fieldNames) {
    text = &from;
    skipPadding();   // blanks before the first field, but a tab that separates fields
    Line line;
    line.start = text->offset();
    line.firstCell = cells.count();
    std::uint64_t fields = 0;
    for (;;) {
        if (delimiter == ' ' && atLineEnd()) break;
        if (fields >= skipColumns) {
            // Most fields are plain numbers: those go in a batch, and one field at a time only
            // what the batch does not take.
            const std::size_t room = cells.reserve(4096);
            bool afterField = false;
            const std::size_t batch = text->readDelimitedNumbers(cells.end(), room, delimiter, afterField);
            cells.added(batch);
            fields += batch;
            line.values += batch;
            if (afterField || (delimiter == ' ' && atLineEnd())) break;
        }
        if (trailingDelimiter && fields > 0 && delimiter != ' ') {
            skipPadding();
            if (atLineEnd()) break;   // after the delimiter that ends the line: no field
        }
        const std::uint64_t start = text->offset();
        std::string head;   // the field's first bytes, copied before a refill drops them
        if (fieldNames) head = std::string(text->lookAhead(kKeptNameText, true));
        if (fields == 0 && skipColumns > 0) {
            skipNamingField();
        } else if (fields < skipColumns) {
            skipField();
        } else {
            float value = std::numeric_limits<float>::quiet_NaN();
            const Field field = readField(value, start);
            if (field == Field::NotAValue && !line.firstBad) {
                line.firstBad =
                    TableProblem{TableProblem::Kind::NotAValue, text->positionOnThisLine(start), badField, 0, 0, 0, start};
                line.firstBad->fieldNumber = fields + 1;
                if (!pastBadFields) {
                    findRemedy(*line.firstBad, fields, false);
                    return line;
                }
            }
            line.bad += field == Field::NotAValue;
            if (field != Field::Value) value = std::numeric_limits<float>::quiet_NaN();
            line.values += field == Field::Value;
            line.missing += field != Field::Value;
            cells.store(value);
        }
        if (fieldNames) {
            const std::uint64_t length = text->offset() - start;
            if (length < head.size()) head.resize(static_cast<std::size_t>(length));
            fieldNames->push_back(unquotedField(head, delimiter));
        }
        ++fields;
        if (delimiter != ' ') {
            if (text->peek() != delimiter) break;   // the line's end: readField leaves nothing else
            text->advance();
        }
    }
    line.width = fields > skipColumns ? fields - skipColumns : 0;
    // Read whole, the line tells itself whether the rest of it are values.
    if (line.firstBad)
        findRemedy(*line.firstBad, line.firstBad->fieldNumber - 1, line.bad == 1 && line.width > 1);
    return line;
}

std::optional<TableProblem> RowReader::endRow(TextScanner& from, const Line& line, std::uint64_t columns,
                                              const RowsFit& fits) {
    // The checks come before the line end is passed, so that the position they name is on
    // this line even where a refill has dropped its start; working it out takes a pass over
    // the buffer, so only for a message.
    const auto at = [&] { return from.positionOnThisLine(line.start); };
    std::optional<TableProblem> problem;
    if (line.width != columns) {
        problem = TableProblem{TableProblem::Kind::RaggedRow, at(), "", line.width, columns, 0};
    } else {
        cells.countRow(line.missing);
        if (skipColumns > 0) cells.nameRow(std::move(rowName));
        if (fits && !fits(cells.rows()))
            problem = TableProblem{TableProblem::Kind::TooLarge, at(), "", columns, 0, cells.rows()};
    }
    from.skipLine();
    return problem;
}

std::optional<TableProblem> RowReader::readRows(TextScanner& from, std::uint64_t columns, const RowsFit& fits) {
    while (skipToData(from)) {
        const Line line = readLine(from, false);
        if (line.firstBad) return line.firstBad;   // after the first data line, the first bad field ends it
        if (std::optional<TableProblem> problem = endRow(from, line, columns, fits)) return problem;
    }
    return std::nullopt;
}
