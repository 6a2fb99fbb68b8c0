/*
 * Words the readers' problems and the input refusals as text; nothing is printed here. Each
 * problemLine switches on the problem's kind and returns the finished sentence, without a line
 * break, from inside the switch. The kind TooLarge instead breaks out to the return below it: the
 * counts reader's wording names the INT_MAX limit, while tables, triplets and Matrix Market files
 * hand the shape to PictureShape::refusal. The small helpers in between build only a part of a
 * sentence.
 */
#include "app/Problems.h"

#include <climits>

#include "app/Messages.h"

// columnCount selects which of the two counts the whole sentence is about, so one wording serves
// both: a negative first count of a.txt gives "Negative row count in a.txt" when columnCount is
// false.
std::string problemLine(const CountsProblem& problem, const char* fileName) {
    const char* what = problem.columnCount ? "column count" : "row count";
    switch (problem.kind) {
    case CountsProblem::Kind::NotACount: return std::string("Could not read the ") + what + " from " + fileName;
    case CountsProblem::Kind::Negative: return std::string("Negative ") + what + " in " + fileName;
    case CountsProblem::Kind::TooLarge: break;
    }
    // Reached by TooLarge through its break; a kind added without a case of its own would get this
    // wording too.
    return std::string("The ") + what + " in " + fileName + " is too large: at most " + std::to_string(INT_MAX);
}

std::string noValueLine(const char* fileName, const TextPosition& stoppedAt) {
    return std::string("Could not read any value from ") + fileName + ": reading stopped at " + describe(stoppedAt);
}

// The option that reads the rest, where the reader tried one: quoted as the field was, its
// commas made points.
std::string remedyOf(const TableProblem& problem) {
    using Remedy = TableProblem::Remedy;
    // Each remedy starts with "; " because it is appended to a sentence that is already complete,
    // and no remedy adds nothing. A remedyCount of 1 takes the singular, "; --skip-columns=1
    // leaves the first column out"; with 2 the same text ends in "columns out".
    switch (problem.remedy) {
    case Remedy::None: break;
    case Remedy::SkipColumns:
        return "; --skip-columns=" + std::to_string(problem.remedyCount) +
               (problem.remedyCount == 1 ? " leaves the first column out" : " leaves the first columns out");
    case Remedy::SkipRows:
        return "; --skip-rows=" + std::to_string(problem.remedyCount) +
               (problem.remedyCount == 1 ? " leaves the first line out" : " leaves the first lines out");
    case Remedy::DecimalComma: {
        // A copy is changed, since the message shows both forms: the field 3,5 gives ";
        // --decimal-comma reads 3,5 as 3.5".
        std::string point = problem.field;
        for (char& c : point)
            if (c == ',') c = '.';
        return "; --decimal-comma reads " + problem.field + " as " + point;
    }
    }
    return "";
}

std::string problemLine(const TableProblem& problem, const char* fileName, const PictureShape& picture) {
    // Used only where there are no fields to read. NotAValue spells its place out instead, because
    // the field's number goes between the line and the column.
    const std::string at = " at " + describe(problem.at) + " of " + fileName;
    switch (problem.kind) {
    case TableProblem::Kind::NotAValue:
        // The field's place among the line's fields, as a spreadsheet counts them, then its character.
        return "Not a value at line " + std::to_string(problem.at.line) + ", field " +
               std::to_string(problem.fieldNumber) + ", column " + std::to_string(problem.at.column) + " of " +
               fileName + ": " + quoted(problem.field) + remedyOf(problem);
    case TableProblem::Kind::RaggedRow:
        // Without a width from a first row there is nothing to compare this line with, so the
        // message gives the place rather than two counts.
        if (problem.expectedFields == 0) return std::string("No fields to read") + at;
        return "Line " + std::to_string(problem.at.line) + " of " + fileName + " has " +
               counted(problem.fields, "field") + " where the first row has " +
               std::to_string(problem.expectedFields);
    case TableProblem::Kind::NoRows:
        return std::string("No data rows in ") + fileName;
    case TableProblem::Kind::OnlyMissing:
        return everyCellMissing(fileName);
    case TableProblem::Kind::TooLarge:
        break;
    }
    // For TooLarge the fields of a row are the picture's columns.
    return picture.refusal(problem.rows, problem.fields, fileName);
}

// A triplet's row or column in a message: a number as it is, a name quoted as the input's bytes are.
std::string labelOf(const std::string& label, bool named) { return named ? quoted(label) : label; }

std::string problemLine(const TripletProblem& problem, const char* fileName, const PictureShape& limits) {
    const std::string file = fileName;
    using Kind = TripletProblem::Kind;
    // Ends with the quoted text, so a kind that appends it is a complete sentence; the kinds about
    // whole lines or the whole file leave it out.
    const std::string at = " at " + describe(problem.at) + " of " + file + ": " + quoted(problem.text);
    switch (problem.kind) {
    case Kind::NotACoordinate: return std::string("Not a ") + (problem.column ? "column" : "row") + " coordinate" + at;
    case Kind::NotAValue: return "Not a value" + at;
    case Kind::Fields:
        return "Line " + std::to_string(problem.at.line) + " of " + file + " has " + counted(problem.count, "field") +
               " where a triplet has 3";
    case Kind::NoRows: return "No data rows in " + file;
    case Kind::OnlyMissing: return everyCellMissing(file.c_str());
    case Kind::Repeated:
        return "Lines " + std::to_string(problem.line) + " and " + std::to_string(problem.otherLine) + " of " + file +
               " both name row " + labelOf(problem.rowLabel, problem.namedRows) + ", column " +
               labelOf(problem.columnLabel, problem.namedColumns);
    case Kind::TooLarge: break;
    }
    return limits.refusal(problem.rows, problem.columns, file.c_str());
}

// The entry count as the size line writes it: beyond 2^60 the number has saturated, and the
// reader keeps its digits.
std::string expectedOf(const MatrixMarketProblem& problem) {
    // Meant for TooFew and TooMany, where text is empty or holds the count's digits. Other kinds
    // use the same field for something else, such as the banner or the matrix's type, and would
    // print that as a count.
    return problem.text.empty() ? std::to_string(problem.expected) : problem.text;
}

std::string problemLine(const MatrixMarketProblem& problem, const char* fileName, const PictureShape& limits) {
    const std::string file = fileName;
    using Kind = MatrixMarketProblem::Kind;
    const std::string line = "Line " + std::to_string(problem.at.line) + " of " + file;
    // The place of the entry in the matrix, whereas problem.at is its place in the text. Outside
    // prints both this and the matrix's own sides, rows and columns.
    const std::string cell = "row " + std::to_string(problem.row) + ", column " + std::to_string(problem.column);
    switch (problem.kind) {
    case Kind::Banner: return "The Matrix Market banner of " + file + " is not one heatmap reads: " + quoted(problem.text);
    case Kind::Complex:
        // The file's own word goes into the sentence, and only "hermitian" needs the reason added:
        // "m.mtx holds a hermitian Matrix Market matrix, which is complex; heatmap paints real
        // ones".
        return file + " holds a " + problem.text + " Matrix Market matrix" +
               (problem.text == "hermitian" ? ", which is complex" : "") + "; heatmap paints real ones";
    case Kind::NotSquare:
        return file + " holds a " + problem.text + " Matrix Market matrix of " + std::to_string(problem.rows) + " x " +
               std::to_string(problem.columns) + ", but such a matrix is square";
    case Kind::NotACount: return "Not a count at " + describe(problem.at) + " of " + file + ": " + quoted(problem.text);
    case Kind::NotAnEntry: return "Not an entry at " + describe(problem.at) + " of " + file + ": " + quoted(problem.text);
    case Kind::Outside:
        return line + " names " + cell + ", outside its " + std::to_string(problem.rows) + " x " +
               std::to_string(problem.columns) + " matrix";
    case Kind::Diagonal: return line + " gives an entry on the diagonal of a skew-symmetric matrix, which is 0 there";
    case Kind::Repeated: return line + " gives " + cell + ", or its mirror image, a second time";
    case Kind::TooFew:
        // count is what was found and expectedOf what was promised: 7 entries under a size line
        // that gives 10 read "ends after 7 of the 10 entries".
        return file + " ends after " + std::to_string(problem.count) + " of the " + expectedOf(problem) +
               " entries its size line gives";
    case Kind::TooMany:
        // Here the place is that of the first entry beyond the promised number.
        return file + " holds more than the " + expectedOf(problem) +
               " entries its size line gives: the next is at " + describe(problem.at);
    case Kind::TooLarge: break;
    }
    return limits.refusal(problem.rows, problem.columns, file.c_str());
}

std::string npyRefusalLine(const char* fileName, const std::string& holds) { return std::string(fileName) + " holds " + holds; }

// The sides are 64-bit so that one beyond INT_MAX is still printed in full, as in "an array of
// 3000000000 x 2 cells".
std::string npyTooManyLine(const char* fileName, std::uint64_t rows, std::uint64_t columns) {
    return std::string(fileName) + " holds an array of " + std::to_string(rows) + " x " + std::to_string(columns) +
           " cells; heatmap paints at most " + std::to_string(INT_MAX) + " rows and columns";
}

std::string noSupportLine(const char* fileName, const std::string& compression, const char* library) {
    return std::string(fileName) + " is compressed with " + compression + ", and this build of heatmap has no " +
           compression + " support (it was built without " + library + ")";
}

std::string npzLine(const char* fileName) {
    return std::string(fileName) + " is a zip archive, as numpy.savez writes: heatmap reads one array, " +
           "saved with numpy.save (.npy)";
}

std::string notTextLine(const char* fileName, const char* compression, const std::string& hexFirstBytes) {
    // compression is tested before a string is made of it, because building a std::string from a
    // null pointer is undefined. With "gzip" the middle part reads "its gzip data starts", with
    // nullptr "it starts".
    return std::string(fileName) + " is not text: " +
           (compression ? std::string("its ") + compression + " data starts" : std::string("it starts")) +
           " with the bytes " + hexFirstBytes;
}
