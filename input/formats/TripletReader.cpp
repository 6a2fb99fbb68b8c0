#include "input/formats/TripletReader.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "input/numbers/Decimal.h"
#include "input/formats/RowCells.h"
#include "input/formats/RowReader.h"
#include "input/bytes/ShownBytes.h"
#include "input/formats/TableReader.h"
#include "input/formats/TripletTable.h"

namespace {

using Problem = TripletProblem;

constexpr std::size_t kKeptText = 40;          // of a bad field, for its message
constexpr std::size_t kLongestCoordinate = 800;   // a longer field is no coordinate anyone writes

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

Problem problemOf(Problem::Kind kind, TextPosition at = {1, 1}) {
    Problem problem{};
    problem.kind = kind;
    problem.at = at;
    return problem;
}

// A coordinate field's number, the whole field in the number grammar, to the nearest double;
// nothing for anything else, and beyond the double range.
std::optional<double> coordinateOf(std::string_view field) {
    std::size_t at = 0;
    LongDecimal decimal;
    decimal.start(!field.empty() && field[0] == '-');
    if (!field.empty() && (field[0] == '-' || field[0] == '+')) ++at;
    std::size_t digits = 0;
    bool point = false;
    for (; at < field.size(); ++at) {
        const char c = field[at];
        if (c >= '0' && c <= '9') {
            decimal.addDigit(c - '0', point);
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    if (at < field.size() && (field[at] == 'e' || field[at] == 'E')) {
        ++at;
        const bool negative = at < field.size() && field[at] == '-';
        if (at < field.size() && (field[at] == '-' || field[at] == '+')) ++at;
        std::int64_t exponent = 0;
        std::size_t exponentDigits = 0;
        for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at, ++exponentDigits)
            exponent = exponent < LongDecimal::kExponentLimit / 10 ? exponent * 10 + (field[at] - '0') : LongDecimal::kExponentLimit;
        if (exponentDigits == 0) return std::nullopt;
        decimal.addExponent(negative ? -exponent : exponent);
    }
    if (at != field.size()) return std::nullopt;
    const double value = decimal.toDouble();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Reads the lines of triplets into the table, counting the lines as it passes their ends, so
// that every triplet knows its line without a position worked out for each.
class TripletLines {
public:
    TripletLines(TextScanner& text, const TextFormat& format, TripletTable& table)
        : text(text), format(format), table(table), line(text.position().line) {}

    std::optional<Problem> readAll() {
        for (std::uint64_t k = 0; k < format.skipRows && !text.atEnd(); ++k) skipLine();
        bool first = true;
        while (skipToData()) {
            if (first) {
                delimiter = format.delimiter ? *format.delimiter : delimiterOf(text.lookAhead(TextBuffer::kLookAheadBytes, true));
                rows.emplace(RowLayout{delimiter, 0, false}, cells);
            }
            bool header = false;
            if (std::optional<Problem> problem = readLine(first, header)) return problem;
            first = false;
            skipLine();
        }
        return std::nullopt;
    }

private:
    void skipLine() {
        text.skipLine();
        ++line;
    }

    // Past blank and comment lines; false at the end of the text.
    bool skipToData() {
        for (;;) {
            text.skipWhile(isBlank);
            if (text.atEnd()) return false;
            const char c = text.peek();
            if (isLineEnd(c)) {
                text.skipLineEnd();
                ++line;
            } else if (c == '#') {
                skipLine();
            } else {
                return true;
            }
        }
    }

    void skipPadding() {
        if (delimiter == '\t') text.skipWhile([](char c) { return c == ' '; });
        else text.skipWhile(isBlank);
    }

    // The field at the scanner into field (a quoted one without its quotes), past the
    // delimiter after it; whether another field follows on the line. start is its offset.
    bool readField(std::string& field, std::uint64_t& start) {
        if (delimiter == ' ') {
            text.skipWhile(isBlank);
            start = text.offset();
            text.readUntil([](char c) { return isBlank(c) || isLineEnd(c); }, kLongestCoordinate + 1, field);
            text.skipWhile(isBlank);
            return !text.atEnd() && !isLineEnd(text.peek());
        }
        const char separator = delimiter;
        const auto endsField = [separator](char c) { return c == separator || isLineEnd(c); };
        skipPadding();
        start = text.offset();
        if (text.peek() == '"') {
            text.advance();
            text.readUntil([](char c) { return c == '"' || isLineEnd(c); }, kLongestCoordinate + 1, field);
            if (text.peek() == '"') text.advance();
            skipPadding();
            std::string rest;   // anything before the delimiter spoils the field
            text.readUntil(endsField, kLongestCoordinate + 1, rest);
            field += rest;
        } else {
            text.readUntil(endsField, kLongestCoordinate + 1, field);
            while (!field.empty() && isBlank(field.back())) field.pop_back();
        }
        if (text.peek() != delimiter) return false;
        text.advance();
        return true;
    }

    Problem notACoordinate(const std::string& field, std::uint64_t start, bool column) {
        Problem problem = problemOf(Problem::Kind::NotACoordinate, text.positionOnThisLine(start));
        problem.text = shortenedBytes(field, kKeptText);
        problem.column = column;
        return problem;
    }

    // One data line: its triplet into the table, or the first thing wrong with it; a first
    // line with no number in any field is a header (header set, the line left to skip).
    std::optional<Problem> readLine(bool mayBeHeader, bool& header) {
        std::uint64_t fields = 0, start = 0;
        bool more = true;
        std::string field;
        for (std::uint64_t k = 0; k < format.skipColumns && more; ++k, ++fields) more = readField(field, start);
        std::string rowText, columnText;
        std::uint64_t rowStart = 0, columnStart = 0;
        std::optional<double> row, column;
        if (more) {
            more = readField(rowText, rowStart);
            row = coordinateOf(rowText);
            ++fields;
        }
        if (more) {
            more = readField(columnText, columnStart);
            column = coordinateOf(columnText);
            ++fields;
        }
        RowReader::Line value;
        cells.dropFrom(0);
        if (more) value = rows->readLine(text, mayBeHeader);
        fields += value.width;
        header = mayBeHeader && !row && !column && value.values == 0;
        if (header) return std::nullopt;
        if (fields > format.skipColumns && !row) return notACoordinate(rowText, rowStart, false);
        if (fields > format.skipColumns + 1 && !column) return notACoordinate(columnText, columnStart, true);
        if (value.firstBad) {
            Problem problem = problemOf(Problem::Kind::NotAValue, value.firstBad->at);
            problem.text = value.firstBad->field;
            return problem;
        }
        if (fields != format.skipColumns + 3) {
            Problem problem = problemOf(Problem::Kind::Fields, {line, 1});
            problem.count = fields > format.skipColumns ? fields - format.skipColumns : 0;
            return problem;
        }
        if (!table.add(*row, *column, cells.data()[0], line)) {
            Problem problem = problemOf(Problem::Kind::TooLarge, {line, 1});
            problem.rows = table.rows();
            problem.columns = table.columns();
            return problem;
        }
        return std::nullopt;
    }

    TextScanner& text;
    const TextFormat& format;
    TripletTable& table;
    std::uint64_t line;   // of the next unread character
    char delimiter = ' ';
    RowCells cells;
    std::optional<RowReader> rows;   // the value field's reader, once the delimiter is known
};

}  // namespace

namespace {

Problem repeatProblem(const TripletTable::Repeat& repeat) {
    Problem problem = problemOf(Problem::Kind::Repeated);
    problem.line = repeat.firstLine;
    problem.otherLine = repeat.secondLine;
    problem.row = repeat.row;
    problem.columnValue = repeat.column;
    return problem;
}

}  // namespace

std::variant<TableCells, TripletProblem> readTriplets(TextScanner& text, const TextFormat& format, ShapeCheck fits) {
    std::variant<TableCells, SparseCells, TripletProblem> read = readTripletEntries(text, format, std::move(fits), {});
    if (TripletProblem* problem = std::get_if<TripletProblem>(&read)) return std::move(*problem);
    return std::move(std::get<TableCells>(read));
}

std::variant<TableCells, SparseCells, TripletProblem> readTripletEntries(TextScanner& text, const TextFormat& format,
                                                                         ShapeCheck fits, const ShapeCheck& asEntries) {
    TripletTable table(std::move(fits));
    if (std::optional<Problem> problem = TripletLines(text, format, table).readAll()) return *problem;
    if (table.triplets() == 0) return problemOf(Problem::Kind::NoRows);
    // The table's counts are within int: it checked them as they grew.
    if (asEntries && asEntries(static_cast<int>(table.rows()), static_cast<int>(table.columns()))) {
        std::variant<SparseCells, TripletTable::Repeat> entries = table.finishEntries();
        if (const TripletTable::Repeat* repeat = std::get_if<TripletTable::Repeat>(&entries)) return repeatProblem(*repeat);
        SparseCells& sparse = std::get<SparseCells>(entries);
        if (sparse.missing == sparse.rows * sparse.columns) return problemOf(Problem::Kind::OnlyMissing);
        return std::move(sparse);
    }
    std::variant<TableCells, TripletTable::Repeat> cells = table.finish();
    if (const TripletTable::Repeat* repeat = std::get_if<TripletTable::Repeat>(&cells)) return repeatProblem(*repeat);
    TableCells& matrix = std::get<TableCells>(cells);
    if (matrix.missing == matrix.rows * matrix.columns) return problemOf(Problem::Kind::OnlyMissing);
    return std::move(matrix);
}
