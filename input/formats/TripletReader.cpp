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

std::string_view withoutBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    return text;
}

Problem problemOf(Problem::Kind kind, TextPosition at = {1, 1}) {
    Problem problem{};
    problem.kind = kind;
    problem.at = at;
    return problem;
}

// A coordinate field's number, the whole field in the number grammar, to the nearest double;
// nothing for anything else, and beyond the double range, which beyondDoubles then tells.
std::optional<double> coordinateOf(std::string_view field, bool& beyondDoubles) {
    beyondDoubles = false;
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
    if (!std::isfinite(value)) {
        beyondDoubles = true;
        return std::nullopt;
    }
    return value;
}

// A row's or column's field as read: a number, or else a name where it is whole, not empty
// and not too long, and no number beyond the doubles (which a reader surely meant as a number).
struct Field {
    std::string text;
    std::uint64_t start = 0;   // its offset in the text
    bool spoiled = false;
    bool beyondDoubles = false;
    std::optional<double> number;

    bool isName() const {
        return !number && !spoiled && !beyondDoubles && !text.empty() && text.size() <= kLongestCoordinate;
    }
    bool isCoordinate() const { return number || isName(); }
    TripletCoordinate coordinate() const { return {number, number ? std::string_view() : std::string_view(text)}; }
};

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

    // A quoted field's text, from its opening quote, without its quotes, a doubled quote inside
    // standing for one, as in a table; false where the line has no closing quote, the text then
    // being what the line held.
    bool readQuoted(std::string& field) {
        text.advance();
        field.clear();
        std::string piece;
        for (;;) {
            text.readUntil([](char c) { return c == '"' || isLineEnd(c); }, kLongestCoordinate + 1, piece);
            field += piece;
            if (field.size() > kLongestCoordinate) field.resize(kLongestCoordinate + 1);   // too long either way
            if (text.peek() != '"') return false;
            text.advance();
            if (text.peek() != '"') return true;
            field += '"';
            text.advance();
        }
    }

    // The field at the scanner into field.text (a quoted one without its quotes), past the
    // delimiter after it; whether another field follows on the line. A quoted field without
    // its closing quote, or with more after it, is spoiled, and holds what was read: no name.
    bool readField(Field& field) {
        const char separator = delimiter;
        const auto endsField = [separator](char c) {
            return (separator == ' ' ? isBlank(c) : c == separator) || isLineEnd(c);
        };
        skipPadding();
        field.start = text.offset();
        field.spoiled = false;
        if (text.peek() == '"') {
            field.spoiled = !readQuoted(field.text);
            // Between fields split at blanks, the blanks after the closing quote end the field.
            if (delimiter != ' ') skipPadding();
            std::string rest;   // anything before the delimiter spoils the field
            text.readUntil(endsField, kLongestCoordinate + 1, rest);
            field.spoiled = field.spoiled || !rest.empty();
            field.text += rest;
        } else {
            text.readUntil(endsField, kLongestCoordinate + 1, field.text);
            while (!field.text.empty() && isBlank(field.text.back())) field.text.pop_back();
        }
        // A number quoted with blanks inside is the number, as a table's value is.
        field.number = coordinateOf(withoutBlanks(field.text), field.beyondDoubles);
        if (delimiter == ' ') {
            text.skipWhile(isBlank);
            return !text.atEnd() && !isLineEnd(text.peek());
        }
        if (text.peek() != delimiter) return false;
        text.advance();
        return true;
    }

    Problem notACoordinate(const Field& field, bool column) {
        Problem problem = problemOf(Problem::Kind::NotACoordinate, text.positionOnThisLine(field.start));
        problem.text = shortenedBytes(field.text, kKeptText);
        problem.column = column;
        return problem;
    }

    // One data line: its triplet into the table, or the first thing wrong with it; a first
    // line with no number in any field is a header (header set, the line left to skip).
    std::optional<Problem> readLine(bool mayBeHeader, bool& header) {
        std::uint64_t fields = 0;
        bool more = true;
        for (std::uint64_t k = 0; k < format.skipColumns && more; ++k, ++fields) more = readField(row);
        row.number.reset();   // for the header's test, where the line ends before them
        column.number.reset();
        if (more) {
            more = readField(row);
            ++fields;
        }
        if (more) {
            more = readField(column);
            ++fields;
        }
        RowReader::Line value;
        cells.dropFrom(0);
        if (more) value = rows->readLine(text, mayBeHeader);
        fields += value.width;
        header = mayBeHeader && !row.number && !column.number && value.values == 0;
        if (header) return std::nullopt;
        if (fields > format.skipColumns && !row.isCoordinate()) return notACoordinate(row, false);
        if (fields > format.skipColumns + 1 && !column.isCoordinate()) return notACoordinate(column, true);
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
        if (!table.add(row.coordinate(), column.coordinate(), cells.data()[0], line)) {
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
    Field row, column;               // the line's, kept from line to line for their strings' room
};

}  // namespace

namespace {

Problem repeatProblem(const TripletTable::Repeat& repeat) {
    Problem problem = problemOf(Problem::Kind::Repeated);
    problem.line = repeat.firstLine;
    problem.otherLine = repeat.secondLine;
    problem.rowLabel = shortenedBytes(repeat.row, kKeptText);
    problem.columnLabel = shortenedBytes(repeat.column, kKeptText);
    problem.namedRows = repeat.namedRows;
    problem.namedColumns = repeat.namedColumns;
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
