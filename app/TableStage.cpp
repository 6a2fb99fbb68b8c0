#include "app/Converter.h"

#include <iostream>
#include <variant>

#include "app/Messages.h"

namespace {

std::string tableProblem(const TableProblem& problem, const char* fileName, int pixelsPerCell) {
    const std::string at = " at " + describe(problem.at) + " of " + fileName;
    switch (problem.kind) {
    case TableProblem::Kind::NotAValue:
        return "Not a value" + at + ": '" + problem.field + "'";
    case TableProblem::Kind::RaggedRow:
        if (problem.expectedFields == 0) return std::string("No fields to read") + at;
        return "Line " + std::to_string(problem.at.line) + " of " + fileName + " has " +
               counted(problem.fields, "field") + " where the first row has " +
               std::to_string(problem.expectedFields);
    case TableProblem::Kind::NoRows:
        return std::string("No data rows in ") + fileName;
    case TableProblem::Kind::OnlyMissing:
        return std::string("Every cell of ") + fileName + " is a missing value";
    case TableProblem::Kind::TooLarge:
        break;
    }
    return tooLarge(problem.rows, problem.fields, fileName, pixelsPerCell);
}

}  // namespace

std::unique_ptr<Matrix<float>> readTableMatrix(TextScanner& scanner, const TextFormat& format, ColorMap& colors,
                                               const char* fileName, int pixelsPerCell, std::uint64_t& missing) {
    std::variant<TableCells, TableProblem> read = readTable(
        scanner, format, [pixelsPerCell](int rows, int columns) { return fitsInPicture(rows, columns, pixelsPerCell); });
    if (const TableProblem* problem = std::get_if<TableProblem>(&read)) {
        printLine(tableProblem(*problem, fileName, pixelsPerCell));
        return nullptr;
    }
    TableCells& table = std::get<TableCells>(read);
    // The reader checked both counts against int and the picture's size.
    auto values = std::make_unique<Matrix<float>>(static_cast<int>(table.rows), static_cast<int>(table.columns),
                                                  std::move(table.cells));
    for (int i = 0; i < values->getRows(); ++i) colors.boundAll(values->row(i), table.columns);
    missing = table.missing;
    if (missing > 0)
        std::cerr << missing << " of " << table.rows * table.columns
                  << (missing == 1 ? " cells is a missing value" : " cells are missing values") << std::endl;
    return values;
}

