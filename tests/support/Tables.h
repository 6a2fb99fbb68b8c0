#ifndef HEATMAP_TESTS_SUPPORT_TABLES_H
#define HEATMAP_TESTS_SUPPORT_TABLES_H

// Reads a table from text in memory as the program reads a file: decimal commas through the
// same source, one byte-order mark skipped, blocks of blockBytes (tiny ones split every field
// across refills).
#include <cstddef>
#include <sstream>
#include <string>
#include <utility>
#include <variant>

#include "input/bytes/ByteSource.h"
#include "input/formats/TableReader.h"

inline std::variant<TableCells, TableProblem> readTableText(const std::string& text, const TextFormat& format,
                                                            std::size_t blockBytes, ShapeCheck fits) {
    std::istringstream in(text);
    StreamSource stream(in);
    CommaToPointSource points(stream);
    TextScanner scanner(format.decimalComma ? static_cast<ByteSource&>(points) : stream, blockBytes);
    scanner.skipByteOrderMark();
    return readTable(scanner, format, std::move(fits));
}

#endif
