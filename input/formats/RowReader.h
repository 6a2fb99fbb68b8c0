#ifndef HEATMAP_TEXT_ROWREADER_H
#define HEATMAP_TEXT_ROWREADER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <string>

#include "input/formats/RowCells.h"
#include "input/formats/TableText.h"
#include "input/numbers/TextScanner.h"

// Whether a table of this many rows may be made. Empty for rows whose table checks them where
// it takes them.
using RowsFit = std::function<bool(std::uint64_t rows)>;

// Reads the data lines of a table, whose fields have delimiter between them (' ': runs of
// blanks), into cells: the field grammar and the rows. Lines whose first non-blank character
// is '#', and blank lines, are skipped wherever they are. A field is a whole value of the
// number grammar, an infinity (inf or infinity with an optional sign, in any case) or a
// missing value (nan with an optional sign, NA, N/A, or an empty field), in any case. A field
// in double quotes is read without them; delimiters inside do not split it. The first
// skipColumns fields of each line are dropped; the first of them is the row's name.
// How the rows of a table are written, once its first lines have told.
struct RowLayout {
    char delimiter = ' ';
    std::uint64_t skipColumns = 0;    // fields dropped at the start of every row
    bool trailingDelimiter = false;   // a delimiter that ends a line is followed by no field
};

class RowReader {
public:
    RowReader(const RowLayout& layout, RowCells& cells)
        : delimiter(layout.delimiter), skipColumns(layout.skipColumns), trailingDelimiter(layout.trailingDelimiter),
          cells(cells) {}

    // Past blank and comment lines to the start of the next data line, whose blanks stay
    // unread (in a line of tab-separated fields, a tab first is an empty field); false at the
    // end of the text.
    static bool skipToData(TextScanner& text);

    // What a data line held, once readLine has read its fields.
    struct Line {
        std::uint64_t start = 0;       // its offset
        std::uint64_t firstCell = 0;   // where its cells start
        std::uint64_t width = 0;       // its fields, but for those skipped
        std::uint64_t values = 0;      // of those, the ones that read as values
        std::uint64_t missing = 0;     // and the others
        std::uint64_t bad = 0;         // of those, the ones that are no value (read past, for a header)
        std::optional<TableProblem> firstBad;   // its first field that is no value
    };

    // Reads the fields of the data line at text's position (after skipToData) into the cells,
    // up to its line end, which it leaves unread. The first field that is no value ends the
    // line there, unless pastBadFields: a line that may be a header is read whole, and where
    // fieldNames is given, the text of each of its fields (the ones left out too) goes there,
    // as a label, in case it is one.
    Line readLine(TextScanner& from, bool pastBadFields, std::vector<std::string>* fieldNames = nullptr);

    // Counts line in as a row of columns fields, and passes its line end; what is wrong with
    // it, if anything: a width other than columns, or a table that fits does not let grow.
    std::optional<TableProblem> endRow(TextScanner& from, const Line& line, std::uint64_t columns,
                                       const RowsFit& fits);

    // Reads the rows of columns fields that follow, to the end of the text; what stopped it,
    // where something did.
    std::optional<TableProblem> readRows(TextScanner& from, std::uint64_t columns, const RowsFit& fits);

    RowLayout layout() const { return {delimiter, skipColumns, trailingDelimiter}; }

    enum class Field { Value, Missing, NotAValue };

private:
    // Whether c ends a field: its delimiter, or a blank between fields of blanks, or a line end
    // (the end of the text reads as NUL).
    bool endsField(char c) {
        if (c == '\0') return text->atEnd();   // a NUL byte inside the text ends nothing
        return c == '\n' || c == '\r' || (delimiter == ' ' ? c == ' ' || c == '\t' : c == delimiter);
    }
    // Blanks around a field in a delimited line; a tab that is the delimiter is no blank.
    void skipPadding() {
        if (delimiter == '\t') text->skipWhile([](char c) { return c == ' '; });
        else text->skipWhile([](char c) { return c == ' ' || c == '\t'; });
    }
    bool atLineEnd();
    Field readField(float& value, std::uint64_t start);
    Field readQuoted(float& value);
    void skipField();
    void skipNamingField();
    Field notAValue(std::uint64_t start);
    // After a bad field, the rest of the line: whether there is one and every field reads as a
    // value or a missing value. Reads to the line's end; stores nothing.
    bool restAreValues();
    // The option that would read the line of problem, its bad field after fields others:
    // restAreValues where the caller read the whole line and knows it.
    void findRemedy(TableProblem& problem, std::uint64_t fields, bool restAreValues);

    const char delimiter;
    const std::uint64_t skipColumns;
    const bool trailingDelimiter;
    RowCells& cells;
    TextScanner* text = nullptr;   // the line's, from readLine on
    std::string word;        // a field's text, when it is read as text
    std::string badField;    // the text of the first field that is no value, for its message
    std::string fieldHead;   // the first bytes of the field being read
    std::string rowName;     // the line's first field, where it is left out: the row's name
};

#endif
