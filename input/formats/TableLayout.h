#ifndef HEATMAP_TEXT_TABLELAYOUT_H
#define HEATMAP_TEXT_TABLELAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the first lines of a table say about fields that hold no data, as the tools that write
// tables put them there. Without a look at them, pandas' index and R's row names become a row
// or a column of the picture, and a delimiter at every line's end a column of missing cells,
// all with exit status 0.
struct TableLayout {
    // The first line's first field is empty and its others are not, and no later row's first
    // field is empty: a header over a column of row labels (pandas' DataFrame.to_csv). Both
    // are labels.
    bool headerOverIndex = false;
    // In every data row, the first field is quoted and no other is: row names (R's
    // write.csv and write.table). The first column is labels.
    bool quotedRowNames = false;
    // Every data row ends with the delimiter: what follows it is no field.
    bool trailingDelimiter = false;
    // The first line's fields (after those skipped) are whole numbers that rise strictly, as
    // pandas' column numbers (0..C-1) and a header of years do, and no row below rises so: a
    // header of numbers. Its fields are labels; the rows keep their first column.
    bool numericHeader = false;
};

// What the caller's options say about labels: with keepLabels none are looked for (only the
// trailing delimiter); skipColumns fields of every line are dropped by hand, which leaves no
// column of labels to find, though the fields after them may still be under a header.
struct LayoutOptions {
    bool keepLabels = false;
    std::uint64_t skipColumns = 0;
};

// How many line ends of a table's start the decision looks at: from a pipe, the reader waits
// for that many (or the look-ahead's bytes, or the end), so that the decision, made on the
// same lines, is the same as from a file.
constexpr int kLayoutLines = 8;

// The layout of a table whose first data line starts text (the look-ahead from there), whose
// fields are separated by delimiter (' ': runs of blanks). textEnds: text reaches the end of
// the table's text.
TableLayout layoutOf(std::string_view text, bool textEnds, char delimiter, LayoutOptions options);

// A field's text as a label: without the blanks around it and the quotes of a quoted one, a
// doubled quote inside standing for one.
std::string unquotedField(std::string_view field, char delimiter);

// The fields of a line (a header) as labels, split as the table reader splits its rows.
std::vector<std::string> labelFieldsOf(std::string_view line, char delimiter);

// Whether a data line would be read, as a table's first after lines skipped: its fields
// (after skipColumns) all values or missing values, or none a value (a header).
bool readsAfterSkippedLines(std::string_view line, char delimiter, std::uint64_t skipColumns);

#endif
