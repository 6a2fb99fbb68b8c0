#include "text/TableReader.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

constexpr std::size_t kKeptFieldText = 40;   // of a bad field, for its message

using Field = TableReader::Field;

TableProblem problem(TableProblem::Kind kind, TextPosition at = {1, 1}, std::string field = "", std::uint64_t fields = 0,
                     std::uint64_t expectedFields = 0, std::uint64_t rows = 0) {
    return TableProblem{kind, at, std::move(field), fields, expectedFields, rows};
}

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

bool TableReader::skipToData() {
    for (;;) {
        text->skipWhile(isBlank);
        if (text->atEnd()) return false;
        const char c = text->peek();
        if (isLineEnd(c)) text->skipLineEnd();
        else if (c == '#') text->skipLine();
        else return true;
    }
}

std::size_t TableReader::reserve(std::size_t count) {
    if ((stored + count) * sizeof(float) > table.cells.size()) {
        // Half as much again each time: with the pages moved rather than copied, growing costs
        // no second copy of the table.
        std::uint64_t grown = table.cells.size() + table.cells.size() / 2;
        if (grown < (stored + count) * sizeof(float)) grown = (stored + count) * sizeof(float);
        if (grown < (std::uint64_t(1) << 20)) grown = std::uint64_t(1) << 20;
        table.cells.resize(grown);
    }
    return table.cells.size() / sizeof(float) - stored;
}

void TableReader::store(float value) {
    reserve(1);
    cells()[stored++] = value;
}

Field TableReader::notAValue(std::uint64_t start) {
    // The field's text: its head as readField saw it before reading it, up to where the field
    // ends, which is found first.
    text->readUntil([this](char c) { return endsField(c); }, 0, word);
    const std::uint64_t length = text->offset() - start;
    badField = fieldHead.substr(0, length < kKeptFieldText ? static_cast<std::size_t>(length) : kKeptFieldText);
    if (length > kKeptFieldText) badField += "...";
    return Field::NotAValue;
}

Field TableReader::readQuoted(float& value) {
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

Field TableReader::readField(float& value, std::uint64_t start) {
    // The field's first bytes, kept for a message in case it is no value: reading it may refill
    // the buffer and drop them (from a pipe, where every read brings what has arrived, often),
    // and the message must not depend on where refills fall. Looking ahead never passes the
    // line end, which the reader must reach anyway.
    const std::string_view head = text->lookAhead(kKeptFieldText + 1, true);
    fieldHead.assign(head.data(), head.size());
    if (delimiterChar != ' ') skipPadding();
    const char c = text->peek();
    Field field;
    if (endsField(c) && delimiterChar != ' ') {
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
    if (delimiterChar != ' ') skipPadding();
    return endsField(text->peek()) ? field : notAValue(start);
}

void TableReader::skipField() {
    if (delimiterChar != ' ') skipPadding();
    float ignored;
    if (text->peek() == '"' && readQuoted(ignored) != Field::NotAValue) return;
    text->readUntil([this](char c) { return endsField(c); }, 0, word);
}

std::optional<TableProblem> TableReader::readRow() {
    const std::uint64_t lineStart = text->offset();
    const std::uint64_t rowStart = stored;
    std::uint64_t fields = 0;
    std::uint64_t values = 0;
    std::uint64_t missing = 0;
    std::optional<TableProblem> firstBad;
    const auto atLineEnd = [this] {
        text->skipWhile(isBlank);
        const char c = text->peek();
        return c == '\0' ? text->atEnd() : isLineEnd(c);
    };
    for (;;) {
        if (delimiterChar == ' ' && atLineEnd()) break;
        if (fields >= format.skipColumns) {
            // Most fields are plain numbers: those go in a batch, and one field at a time only
            // what the batch does not take.
            const std::size_t room = reserve(4096);
            bool afterField = false;
            const std::size_t batch = text->readDelimitedNumbers(cells() + stored, room, delimiterChar, afterField);
            stored += batch;
            fields += batch;
            values += batch;
            if (afterField || (delimiterChar == ' ' && atLineEnd())) break;
        }
        const std::uint64_t start = text->offset();
        if (fields < format.skipColumns) {
            skipField();
        } else {
            float value = std::numeric_limits<float>::quiet_NaN();
            const Field field = readField(value, start);
            if (field == Field::NotAValue && !firstBad) {
                firstBad = problem(TableProblem::Kind::NotAValue, text->positionOnThisLine(start), badField);
                if (headerDecided) return firstBad;   // after the first data line, the first bad field ends it
            }
            if (field != Field::Value) value = std::numeric_limits<float>::quiet_NaN();
            values += field == Field::Value;
            missing += field != Field::Value;
            store(value);
        }
        ++fields;
        if (delimiterChar != ' ') {
            if (text->peek() != delimiterChar) break;   // the line's end: readField leaves nothing else
            text->advance();
        }
    }
    if (!headerDecided) {
        headerDecided = true;
        if (values == 0) {   // no field reads as a value: a header
            stored = rowStart;
            text->skipLine();
            return std::nullopt;
        }
    }
    if (firstBad) return firstBad;
    // The checks come before the line end is passed, so that the position they name is on
    // this line even where a refill has dropped its start.
    std::optional<TableProblem> problem = endRow(lineStart, fields, missing);
    text->skipLine();
    return problem;
}

std::optional<TableProblem> TableReader::endRow(std::uint64_t lineStart, std::uint64_t fields, std::uint64_t missing) {
    const std::uint64_t rowFields = fields > format.skipColumns ? fields - format.skipColumns : 0;
    // Where the row starts, worked out only for a message: it takes a pass over the buffer.
    const auto at = [&] { return text->positionOnThisLine(lineStart); };
    if (table.rows == 0 && !columnsKnown) {
        table.columns = rowFields;
        if (rowFields == 0) return problem(TableProblem::Kind::RaggedRow, at());
        if (rowFields > static_cast<std::uint64_t>(INT_MAX))
            return problem(TableProblem::Kind::TooLarge, at(), "", rowFields, 0, 1);
    } else if (rowFields != table.columns) {
        return problem(TableProblem::Kind::RaggedRow, at(), "", rowFields, table.columns);
    }
    ++table.rows;
    table.missing += missing;
    if (table.rows > static_cast<std::uint64_t>(INT_MAX) ||
        !fits(static_cast<int>(table.rows), static_cast<int>(table.columns)))
        return problem(TableProblem::Kind::TooLarge, at(), "", table.columns, 0, table.rows);
    return std::nullopt;
}

char delimiterOf(std::string_view line) {
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.find(';') != std::string_view::npos) return ';';
    if (line.find(',') != std::string_view::npos) return ',';
    if (line.find('\t') != std::string_view::npos) return '\t';
    return ' ';
}

TableReader::TableReader(const TextFormat& format, ShapeCheck fits)
    : format(format), fits(std::move(fits)), delimiterChar(format.delimiter.value_or(0)) {}

TableReader TableReader::ofRows(const TextFormat& format, char delimiter, std::uint64_t columns) {
    TableReader rows(format, [](int, int) { return true; });
    rows.format.skipRows = 0;
    rows.skippedRows = true;
    rows.headerDecided = true;
    rows.delimiterChar = delimiter;
    rows.table.columns = columns;
    rows.columnsKnown = true;
    return rows;
}

std::optional<TableProblem> TableReader::read(TextScanner& from, bool firstRowOnly) {
    text = &from;
    if (!skippedRows) {
        for (std::uint64_t k = 0; k < format.skipRows && !text->atEnd(); ++k) text->skipLine();
        skippedRows = true;
    }
    while (!(firstRowOnly && table.rows > 0) && skipToData()) {
        if (delimiterChar == 0) delimiterChar = delimiterOf(text->lookAhead(TextBuffer::kLookAheadBytes, true));
        if (std::optional<TableProblem> problem = readRow()) return problem;
    }
    return std::nullopt;
}

bool TableReader::addRows(TableReader& rows) {
    const std::uint64_t total = table.rows + rows.table.rows;
    if (total > static_cast<std::uint64_t>(INT_MAX) || !fits(static_cast<int>(total), static_cast<int>(table.columns)))
        return false;
    const std::size_t count = rows.stored;
    if (count > 0) {   // rows that are all blank or comment lines have no storage
        reserve(count);
        std::memcpy(cells() + stored, rows.cells(), count * sizeof(float));
    }
    stored += count;
    table.rows = total;
    table.missing += rows.table.missing;
    return true;
}

bool TableReader::reserveRoom(std::uint64_t count) {
    const std::uint64_t most = std::numeric_limits<std::size_t>::max() / sizeof(float);
    if (count > most - stored) return false;
    const std::uint64_t bytes = (stored + count) * sizeof(float);
    if (bytes <= table.cells.size()) return true;
    try {
        table.cells.resize(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

float* TableReader::claimRows(const TableReader& rows) {
    const std::uint64_t total = table.rows + rows.table.rows;
    if (total > static_cast<std::uint64_t>(INT_MAX) || !fits(static_cast<int>(total), static_cast<int>(table.columns)))
        return nullptr;
    if ((stored + rows.stored) * sizeof(float) > table.cells.size()) return nullptr;
    float* const to = cells() + stored;
    stored += rows.stored;
    table.rows = total;
    table.missing += rows.table.missing;
    return to;
}

std::variant<TableCells, TableProblem> TableReader::finish() {
    if (table.rows == 0) return problem(TableProblem::Kind::NoRows);
    if (table.missing == stored) return problem(TableProblem::Kind::OnlyMissing);
    table.cells.resize(stored * sizeof(float));
    return std::move(table);
}

std::variant<TableCells, TableProblem> readTable(TextScanner& text, const TextFormat& format, ShapeCheck fits) {
    TableReader reader(format, std::move(fits));
    if (std::optional<TableProblem> problem = reader.readRows(text)) return *problem;
    return reader.finish();
}
