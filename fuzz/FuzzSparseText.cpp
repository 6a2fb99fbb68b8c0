// Fuzzes the readers of matrices given entry by entry, on arbitrary text: Matrix Market files
// (the text as it is, or after the banner this prepends when the first byte is odd) and lines
// of triplets, with a format chosen by the first byte. Neither may crash, and the same text
// read in blocks of 4 KiB and in tiny ones (every token split across refills) must give the
// same cells, bit for bit, with the same labels (triplets' names, in the order they first
// come, or numbers), or the same problem at the same place with the same text; and read as
// entries (the way --fit reads them), the same problem, or entries sorted row by row, none
// twice, that laid out are those cells, with those labels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <variant>

#include "input/bytes/ByteSource.h"
#include "input/formats/MatrixMarketReader.h"
#include "input/formats/TripletReader.h"

namespace {

// The picture limit, small: a harness bounds its own memory.
bool fitsInAMillionCells(int rows, int columns) { return std::int64_t(rows) * columns <= 1000000; }

template <class Problem>
using Read = std::variant<TableCells, Problem>;

bool always(int, int) { return true; }

// A read as entries, laid out as the readers lay a matrix out; entries out of order, or one
// cell twice, abort.
template <class Problem>
Read<Problem> laidOut(std::variant<TableCells, SparseCells, Problem> read) {
    if (Problem* problem = std::get_if<Problem>(&read)) return std::move(*problem);
    if (TableCells* cells = std::get_if<TableCells>(&read)) return std::move(*cells);   // an array
    const SparseCells& sparse = std::get<SparseCells>(read);
    TableCells cells;
    cells.rows = sparse.rows;
    cells.columns = sparse.columns;
    cells.missing = sparse.missing;
    cells.labels = sparse.labels;
    cells.cells = Storage(static_cast<std::size_t>(sparse.rows * sparse.columns) * sizeof(float));
    float* const values = static_cast<float*>(cells.cells.data());
    std::fill(values, values + sparse.rows * sparse.columns, sparse.absentIsZero ? 0.0f : std::nanf(""));
    std::uint64_t next = 0;   // the cell after the last entry: entries come in order, none twice
    for (const CellEntry& entry : sparse.entries) {
        const std::uint64_t cell = std::uint64_t(entry.row) * sparse.columns + entry.column;
        if (entry.row >= sparse.rows || entry.column >= sparse.columns || cell < next) std::abort();
        values[cell] = entry.value;
        next = cell + 1;
    }
    return cells;
}

Read<MatrixMarketProblem> readMatrixMarketText(const std::string& text, std::size_t block, bool entries = false) {
    std::istringstream in(text);
    TextScanner scanner(in, block);
    scanner.skipByteOrderMark();
    if (entries) return laidOut(readMatrixMarketEntries(scanner, fitsInAMillionCells, always));
    return readMatrixMarket(scanner, fitsInAMillionCells);
}

Read<TripletProblem> readTripletText(const std::string& text, const TextFormat& format, std::size_t block,
                                     bool entries = false) {
    std::istringstream in(text);
    StreamSource stream(in);
    CommaToPointSource points(stream);
    TextScanner scanner(format.decimalComma ? static_cast<ByteSource&>(points) : stream, block);
    scanner.skipByteOrderMark();
    if (entries) return laidOut(readTripletEntries(scanner, format, fitsInAMillionCells, always));
    return readTriplets(scanner, format, fitsInAMillionCells);
}

void compareCells(const TableCells& a, const TableCells& b) {
    if (a.rows != b.rows || a.columns != b.columns || a.missing != b.missing) std::abort();
    if (a.labels.rows != b.labels.rows || a.labels.columns != b.labels.columns) std::abort();
    if (a.rows * a.columns > 0 && std::memcmp(a.cells.data(), b.cells.data(), a.rows * a.columns * sizeof(float)) != 0)
        std::abort();
}

void compare(const Read<MatrixMarketProblem>& a, const Read<MatrixMarketProblem>& b) {
    if (a.index() != b.index()) std::abort();
    if (const auto* x = std::get_if<MatrixMarketProblem>(&a)) {
        const auto& y = std::get<MatrixMarketProblem>(b);
        if (x->kind != y.kind || x->at.line != y.at.line || x->at.column != y.at.column || x->text != y.text ||
            x->row != y.row || x->column != y.column || x->count != y.count)
            std::abort();
        return;
    }
    compareCells(std::get<TableCells>(a), std::get<TableCells>(b));
}

void compare(const Read<TripletProblem>& a, const Read<TripletProblem>& b) {
    if (a.index() != b.index()) std::abort();
    if (const auto* x = std::get_if<TripletProblem>(&a)) {
        const auto& y = std::get<TripletProblem>(b);
        if (x->kind != y.kind || x->at.line != y.at.line || x->at.column != y.at.column || x->text != y.text ||
            x->count != y.count || x->line != y.line || x->otherLine != y.otherLine || x->rowLabel != y.rowLabel ||
            x->columnLabel != y.columnLabel || x->namedRows != y.namedRows || x->namedColumns != y.namedColumns)
            std::abort();
        return;
    }
    const TableCells& cells = std::get<TableCells>(a);
    if (cells.rows == 0 || cells.missing == cells.rows * cells.columns) std::abort();   // the reader refuses those
    // Triplets name every row and column: by its number, or by its name.
    if (cells.labels.rows.size() != cells.rows || cells.labels.columns.size() != cells.columns) std::abort();
    compareCells(cells, std::get<TableCells>(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t tiny = 1 + size % 5;
    if (choice & 1) {
        // Matrix Market: the fuzzer need not find the banner's words; an even choice keeps the text's own.
        static const char* const banners[] = {"matrix coordinate real general", "matrix array integer symmetric",
                                              "matrix coordinate pattern skew-symmetric", "matrix array real skew-symmetric"};
        const std::string file = (choice & 2) ? text : "%%MatrixMarket " + std::string(banners[(choice >> 2) & 3]) + "\n" + text;
        const Read<MatrixMarketProblem> read = readMatrixMarketText(file, 4096);
        compare(read, readMatrixMarketText(file, tiny));
        compare(read, readMatrixMarketText(file, tiny, true));
        return 0;
    }
    TextFormat format;
    const char delimiters[] = {0, ',', ';', '|', '\t', ' ', 0, 0};
    if (const char d = delimiters[(choice >> 1) & 7]) format.delimiter = d;
    format.skipRows = (choice >> 4) & 1;
    format.skipColumns = (choice >> 5) & 1;
    format.decimalComma = ((choice >> 6) & 1) && format.delimiter != ',';
    const Read<TripletProblem> read = readTripletText(text, format, 4096);
    compare(read, readTripletText(text, format, tiny));
    compare(read, readTripletText(text, format, tiny, true));
    return 0;
}
