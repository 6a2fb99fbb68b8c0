#include "input/formats/TableReader.h"

#include <climits>
#include <utility>

namespace {

TableProblem problem(TableProblem::Kind kind, TextPosition at = {1, 1}) { return TableProblem{kind, at, "", 0, 0, 0}; }

}  // namespace

char delimiterOf(std::string_view line) {
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.find(';') != std::string_view::npos) return ';';
    if (line.find(',') != std::string_view::npos) return ',';
    if (line.find('\t') != std::string_view::npos) return '\t';
    return ' ';
}

TableReader::TableReader(const TextFormat& format, ShapeCheck fits) : format(format), fits(std::move(fits)) {}

bool TableReader::holds(std::uint64_t rowCount) const {
    const std::uint64_t most = static_cast<std::uint64_t>(INT_MAX);
    return rowCount <= most && columnCount <= most && fits(static_cast<int>(rowCount), static_cast<int>(columnCount));
}

std::optional<TableProblem> TableReader::readFirstRow(TextScanner& text) {
    if (stage == Stage::SkipRows) {
        for (std::uint64_t k = 0; k < format.skipRows && !text.atEnd(); ++k) text.skipLine();
        stage = Stage::FirstLine;
    }
    while (stage != Stage::Rows && RowReader::skipToData(text)) {
        if (!reader) decideLayout(text);
        if (std::optional<TableProblem> problem = readLineBeforeRows(text)) return problem;
    }
    return std::nullopt;
}

// At the first data line: the delimiter, where the format does not give it, and the fields
// that hold no data (see TableLayout), which the rows' reader then leaves out.
void TableReader::decideLayout(TextScanner& text) {
    const std::string_view ahead = text.lookAheadLines(TextBuffer::kLookAheadBytes, kLayoutLines);
    std::string_view line = ahead;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    const char delimiter = format.delimiter ? *format.delimiter : delimiterOf(line);
    // The look-ahead reaches the end of the text where it is shorter than it could be and
    // holds fewer line ends than it waits for.
    const bool textEnds = ahead.size() < TextBuffer::kLookAheadBytes;
    layout = layoutOf(ahead, textEnds, delimiter, LayoutOptions{format.keepLabels, format.skipColumns});
    const bool labelColumn = layout.headerOverIndex || layout.quotedRowNames;
    reader.emplace(RowLayout{delimiter, format.skipColumns + (labelColumn ? 1 : 0), layout.trailingDelimiter}, cells);
    if (layout.headerOverIndex || layout.numericHeader) {
        header = labelFieldsOf(ahead, delimiter);
        text.skipLine();
        stage = Stage::FirstRow;
    }
}

// A data line before the first row: a header, or the first row.
std::optional<TableProblem> TableReader::readLineBeforeRows(TextScanner& text) {
    const bool mayBeHeader = stage == Stage::FirstLine;
    std::vector<std::string> names;   // the line's fields, in case it is a header
    const RowReader::Line line = reader->readLine(text, mayBeHeader, mayBeHeader ? &names : nullptr);
    if (mayBeHeader) {
        stage = Stage::FirstRow;
        // No field reads as a value, and one is no missing value either: a header. A line of
        // missing values only (nan, NA, empty fields) is a row, as numpy writes one.
        if (line.values == 0 && line.firstBad) {
            header = std::move(names);
            cells.dropFrom(line.firstCell);
            text.skipLine();
            return std::nullopt;
        }
    }
    if (line.firstBad) {
        TableProblem bad = *line.firstBad;
        if (mayBeHeader && bad.remedy == TableProblem::Remedy::None) tryLaterStart(text, bad);
        return bad;
    }
    stage = Stage::Rows;
    columnCount = line.width;
    if (columnCount == 0) {
        const TableProblem noFields = problem(TableProblem::Kind::RaggedRow, text.positionOnThisLine(line.start));
        text.skipLine();
        return noFields;
    }
    // A first row wider than int is too large as one of its rows is: holds says so.
    return reader->endRow(text, line, columnCount, rowsFit());
}

// The first data line holds a field that is no value, and leaving out its first column would
// not read it: where the next data line reads, --skip-rows past the first would.
void TableReader::tryLaterStart(TextScanner& text, TableProblem& problem) {
    text.skipLine();
    if (!RowReader::skipToData(text)) return;
    const std::string_view next = text.lookAheadLines(TextBuffer::kLookAheadBytes, 1);
    if (readsAfterSkippedLines(next, reader->layout().delimiter, format.skipColumns)) {
        problem.remedy = TableProblem::Remedy::SkipRows;
        problem.remedyCount = problem.at.line;
    }
}

std::optional<TableProblem> TableReader::readRows(TextScanner& text) {
    if (std::optional<TableProblem> problem = readFirstRow(text)) return problem;
    if (stage != Stage::Rows) return std::nullopt;   // the text holds no row
    return reader->readRows(text, columnCount, rowsFit());
}

bool TableReader::addRows(const RowCells& rows) {
    if (!holds(cells.rows() + rows.rows())) return false;
    cells.append(rows);
    return true;
}

float* TableReader::claimRows(const RowCells& rows) {
    if (!holds(cells.rows() + rows.rows())) return nullptr;
    return cells.claim(rows);
}

std::variant<TableCells, TableProblem> TableReader::finish() {
    if (cells.rows() == 0) return problem(TableProblem::Kind::NoRows);
    if (cells.missing() == cells.count()) return problem(TableProblem::Kind::OnlyMissing);
    const std::uint64_t rowCount = cells.rows(), missing = cells.missing();
    AxisLabels labels = takeAxisLabels();
    return TableCells{cells.take(), rowCount, columnCount, missing, std::move(labels)};
}

AxisLabels TableReader::takeAxisLabels() {
    AxisLabels labels;
    std::vector<std::string> names = header;
    if (layout.trailingDelimiter && !names.empty() && names.back().empty()) names.pop_back();
    if (names.size() > columnCount) names.erase(names.begin(), names.end() - static_cast<std::ptrdiff_t>(columnCount));
    if (names.size() == columnCount) labels.columns = std::move(names);
    if (cells.rowNames().size() == cells.rows()) labels.rows = cells.takeRowNames();
    return labels;
}

std::variant<TableCells, TableProblem> readTable(TextScanner& text, const TextFormat& format, ShapeCheck fits) {
    TableReader reader(format, std::move(fits));
    if (std::optional<TableProblem> problem = reader.readRows(text)) return *problem;
    return reader.finish();
}
