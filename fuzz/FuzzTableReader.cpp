// Fuzzes the table reader on arbitrary text, with a format chosen by the first byte: it must
// never crash, and the same text read in blocks of 4 KiB and in tiny blocks (every field split
// across refills) must give the same cells, bit for bit, or the same problem at the same line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/Tables.h"

namespace {

// The picture limit, small: a harness bounds its own memory.
bool fitsInAMillionCells(int rows, int columns) { return std::int64_t(rows) * columns <= 1000000; }

std::variant<TableCells, TableProblem> read(const std::string& text, const TextFormat& format, std::size_t block) {
    return readTableText(text, format, block, fitsInAMillionCells);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    TextFormat format;
    const char delimiters[] = {0, ',', ';', '|', '\t', ' ', 0, 0};
    if (const char d = delimiters[choice & 7]) format.delimiter = d;
    format.skipRows = (choice >> 3) & 1;
    format.skipColumns = (choice >> 4) & 1;
    format.decimalComma = ((choice >> 5) & 1) && format.delimiter != ',';

    const auto whole = read(text, format, 4096);
    const auto split = read(text, format, 1 + size % 5);
    if (whole.index() != split.index()) std::abort();
    if (const auto* a = std::get_if<TableProblem>(&whole)) {
        const auto& b = std::get<TableProblem>(split);
        if (a->kind != b.kind || a->at.line != b.at.line || a->at.column != b.at.column) std::abort();
        return 0;
    }
    const auto& a = std::get<TableCells>(whole);
    const auto& b = std::get<TableCells>(split);
    if (a.rows != b.rows || a.columns != b.columns || a.missing != b.missing) std::abort();
    if (a.rows == 0 || a.columns == 0 || a.missing == a.rows * a.columns) std::abort();   // the reader refuses those
    if (std::memcmp(a.cells.data(), b.cells.data(), a.rows * a.columns * sizeof(float)) != 0) std::abort();
    return 0;
}
