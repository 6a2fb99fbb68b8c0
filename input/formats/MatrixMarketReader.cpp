#include "input/formats/MatrixMarketReader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "input/numbers/Characters.h"
#include "input/bytes/ShownBytes.h"

namespace {

using Problem = MatrixMarketProblem;

constexpr std::size_t kKeptText = 40;   // of a bad token, for its message

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

Problem problemOf(Problem::Kind kind, TextPosition at = {1, 1}, std::string text = "") {
    Problem problem{};
    problem.kind = kind;
    problem.at = at;
    problem.text = std::move(text);
    return problem;
}

Problem cellProblem(Problem::Kind kind, TextPosition at, std::uint64_t row, std::uint64_t column) {
    Problem problem = problemOf(kind, at);
    problem.row = row;
    problem.column = column;
    return problem;
}

Problem countProblem(Problem::Kind kind, TextPosition at, std::uint64_t count, std::uint64_t expected) {
    Problem problem = problemOf(kind, at);
    problem.count = count;
    problem.expected = expected;
    return problem;
}

Problem shapeProblem(Problem::Kind kind, std::string text, std::uint64_t rows, std::uint64_t columns) {
    Problem problem = problemOf(kind, {1, 1}, std::move(text));
    problem.rows = rows;
    problem.columns = columns;
    return problem;
}
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string lowered(std::string word) {
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

struct Banner {
    bool coordinate = true;
    bool pattern = false;
    bool symmetric = false, skew = false;
};

std::optional<Problem> readBanner(TextScanner& text, Banner& banner) {
    std::string line;
    text.readUntil(isLineEnd, 200, line);
    text.skipLineEnd();
    std::istringstream words(line);
    std::string magic, object, format, field, symmetry, more;
    words >> magic >> object >> format >> field >> symmetry;
    magic = lowered(magic);
    const bool moreWords = static_cast<bool>(words >> more);
    object = lowered(object);
    format = lowered(format);
    field = lowered(field);
    symmetry = lowered(symmetry);
    const auto bad = [&] { return problemOf(Problem::Kind::Banner, {1, 1}, shortenedBytes(line, 80)); };
    if (field == "complex" || symmetry == "hermitian")
        return problemOf(Problem::Kind::Complex, {1, 1}, field == "complex" ? field : symmetry);
    if (moreWords || magic != "%%matrixmarket" || object != "matrix" || (format != "coordinate" && format != "array"))
        return bad();
    if (field != "real" && field != "double" && field != "integer" && field != "pattern") return bad();
    if (symmetry != "general" && symmetry != "symmetric" && symmetry != "skew-symmetric") return bad();
    banner.coordinate = format == "coordinate";
    banner.pattern = field == "pattern";
    if (banner.pattern && !banner.coordinate) return bad();   // an array of patterns gives nothing
    banner.symmetric = symmetry != "general";
    banner.skew = symmetry == "skew-symmetric";
    return std::nullopt;
}

// Past the comment lines and blank lines before the size line.
void skipComments(TextScanner& text) {
    for (;;) {
        text.skipWhile(isBlank);
        const char c = text.peek();
        if (c == '%') text.skipLine();
        else if (isLineEnd(c)) text.skipLineEnd();
        else return;
    }
}

// The token at the scanner, for a message about it.
Problem tokenProblem(TextScanner& text, Problem::Kind kind) {
    text.skipWhile(isSpace);
    Problem problem = problemOf(kind, text.position());
    std::string token;
    text.readUntil(isSpace, kKeptText + 1, token);
    problem.text = shortenedBytes(token, kKeptText);   // "..." after the 40th byte of a longer one
    return problem;
}

// The problem of a token that starts at offset start with the digits of an index and goes on.
Problem notAnIndex(TextScanner& text, std::uint64_t start) {
    Problem problem = problemOf(Problem::Kind::NotAnEntry, text.positionOnThisLine(start));
    std::string token(text.textSince(start)), rest;
    text.readUntil(isSpace, kKeptText + 1 - token.size(), rest);
    problem.text = shortenedBytes(token + rest, kKeptText);
    return problem;
}

// An index, read whole: digits after an optional sign, then whitespace or the end. A token
// that goes on past its digits ("1.0", "2x") is no index, and the problem names it whole
// from its first byte, not from where its digits end. A run of more digits than a message
// keeps is left to readInteger, which saturates it: such an index lies outside any matrix.
// Returns false, with problem set, where the token is none.
inline bool readIndex(TextScanner& text, std::int64_t& index, std::optional<Problem>& problem) {
    text.skipWhile(isSpace);
    // The token's first bytes stay in the buffer while it is read, which refills only past them.
    if (text.unread().size() <= kKeptText) text.lookAhead(kKeptText + 1, true);
    const std::uint64_t start = text.offset();
    const std::optional<std::int64_t> read = text.readInteger();
    if (!read) {
        problem = tokenProblem(text, Problem::Kind::NotAnEntry);
        return false;
    }
    index = *read;
    if (text.offset() - start > kKeptText || isSpace(text.peek()) || text.atEnd()) return true;
    problem = notAnIndex(text, start);
    return false;
}

// The digits of a count as its size line writes it, without a plus or leading zeros: what a
// message echoes, exactly, where countOf's number has saturated.
std::string countText(const std::string& token) {
    const std::size_t first = std::min(token.find_first_not_of("+0"), token.size() - 1);
    return token.substr(first);
}

// A count of the size line: decimal digits after an optional plus, saturating far beyond any
// count that fits, which is refused later.
std::optional<std::uint64_t> countOf(const std::string& token) {
    std::size_t at = !token.empty() && token[0] == '+' ? 1 : 0;
    if (at == token.size()) return std::nullopt;
    std::uint64_t count = 0;
    for (; at < token.size(); ++at) {
        if (!isDigit(token[at])) return std::nullopt;
        count = count < (std::uint64_t(1) << 60) ? count * 10 + static_cast<std::uint64_t>(token[at] - '0') : count;
    }
    return count;
}

// The cells that entries have given, where a bit for every cell would take more than the
// entries: a set by open addressing, twice as many slots as cells in it.
class GivenCells {
public:
    // Adds cell; false where it was in already.
    bool insert(std::uint64_t cell) {
        if (2 * (used + 1) > slots.size()) grow();
        for (std::size_t at = slotOf(cell);; at = (at + 1) & (slots.size() - 1)) {
            if (slots[at] == cell) return false;
            if (slots[at] == kEmpty) {
                slots[at] = cell;
                ++used;
                return true;
            }
        }
    }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);   // no cell: a matrix has fewer than 2^62
    std::size_t slotOf(std::uint64_t cell) const {
        return static_cast<std::size_t>((cell * 0x9E3779B97F4A7C15u) >> (64 - bits));
    }
    void grow() {
        std::vector<std::uint64_t> old(std::size_t(1) << (bits + 1), kEmpty);
        old.swap(slots);
        ++bits;
        used = 0;
        for (const std::uint64_t cell : old)
            if (cell != kEmpty) insert(cell);
    }
    std::vector<std::uint64_t> slots;
    unsigned bits = 3;   // slots.size() is 2^bits once grown
    std::uint64_t used = 0;
};

// Reads the entries into cells once the size line has given the shape; or, with no cells,
// into a list of entries.
class Entries {
public:
    Entries(TextScanner& text, const Banner& banner, std::uint64_t rows, std::uint64_t columns, float* cells,
            std::vector<CellEntry>* listed = nullptr)
        : text(text), banner(banner), rows(rows), columns(columns), cells(cells), listed(listed) {}

    std::optional<Problem> readCoordinates(std::uint64_t count) {
        std::vector<bool> given(listed ? 0 : static_cast<std::size_t>(rows * columns));
        GivenCells givenSparse;
        std::optional<Problem> problem;   // an index's
        for (std::uint64_t k = 0; k < count; ++k) {
            text.skipWhile(isSpace);
            if (text.atEnd()) return countProblem(Problem::Kind::TooFew, text.position(), k, count);
            std::int64_t row = 0, column = 0;
            if (!readIndex(text, row, problem) || !readIndex(text, column, problem)) return problem;
            float value = 1.0f;
            if (!banner.pattern && !text.readFloat(value)) return tokenProblem(text, Problem::Kind::NotAnEntry);
            if (row < 1 || column < 1 || std::uint64_t(row) > rows || std::uint64_t(column) > columns) {
                Problem outside = cellProblem(Problem::Kind::Outside, text.position(), std::uint64_t(row),
                                              std::uint64_t(column));
                outside.rows = rows;
                outside.columns = columns;
                return outside;
            }
            const std::uint64_t i = std::uint64_t(row) - 1, j = std::uint64_t(column) - 1;
            if (banner.skew && i == j) return problemOf(Problem::Kind::Diagonal, text.position());
            // A symmetric matrix's entry and its mirror image are one cell of the triangle.
            const std::uint64_t cell = banner.symmetric ? std::max(i, j) * columns + std::min(i, j) : i * columns + j;
            const bool again = listed ? !givenSparse.insert(cell) : given[static_cast<std::size_t>(cell)];
            if (again) return cellProblem(Problem::Kind::Repeated, text.position(), i + 1, j + 1);
            if (!listed) given[static_cast<std::size_t>(cell)] = true;
            place(i, j, value);
        }
        return checkEnd(count);
    }

    std::optional<Problem> readArray() {
        const std::uint64_t expected = arrayValues();
        std::uint64_t read = 0;
        for (std::uint64_t j = 0; j < columns; ++j) {
            for (std::uint64_t i = banner.symmetric ? j + banner.skew : 0; i < rows; ++i, ++read) {
                text.skipWhile(isSpace);
                if (text.atEnd()) return countProblem(Problem::Kind::TooFew, text.position(), read, expected);
                float value = 0.0f;
                if (!text.readFloat(value)) return tokenProblem(text, Problem::Kind::NotAnEntry);
                place(i, j, value);
            }
        }
        return checkEnd(expected);
    }

private:
    // The values an array gives: every cell, or the lower triangle with or without the diagonal.
    std::uint64_t arrayValues() const {
        if (!banner.symmetric) return rows * columns;
        return banner.skew ? rows * (rows - (rows > 0)) / 2 : rows * (rows + 1) / 2;
    }

    void place(std::uint64_t i, std::uint64_t j, float value) {
        if (listed) {   // both counts are within int: the reader checked them
            listed->push_back(CellEntry{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), value});
            if (banner.symmetric && i != j)
                listed->push_back(CellEntry{static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i),
                                            banner.skew ? -value : value});
            return;
        }
        cells[i * columns + j] = value;
        if (banner.symmetric && i != j) cells[j * columns + i] = banner.skew ? -value : value;
    }

    // After the last entry: only whitespace and comment lines.
    std::optional<Problem> checkEnd(std::uint64_t expected) {
        for (;;) {
            text.skipWhile(isSpace);
            if (text.peek() != '%') break;
            text.skipLine();
        }
        if (text.atEnd()) return std::nullopt;
        const std::optional<TextPosition> extra = text.findNextNumber();
        if (extra) return countProblem(Problem::Kind::TooMany, *extra, 0, expected);
        return tokenProblem(text, Problem::Kind::NotAnEntry);
    }

    TextScanner& text;
    const Banner& banner;
    const std::uint64_t rows, columns;
    float* const cells;
    std::vector<CellEntry>* const listed;
};

void sortRowByRow(std::vector<CellEntry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const CellEntry& a, const CellEntry& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
}

}  // namespace

std::variant<TableCells, MatrixMarketProblem> readMatrixMarket(TextScanner& text, const ShapeCheck& fits) {
    std::variant<TableCells, SparseCells, MatrixMarketProblem> read = readMatrixMarketEntries(text, fits, {});
    if (MatrixMarketProblem* problem = std::get_if<MatrixMarketProblem>(&read)) return std::move(*problem);
    return std::move(std::get<TableCells>(read));
}

std::variant<TableCells, SparseCells, MatrixMarketProblem> readMatrixMarketEntries(TextScanner& text,
                                                                                   const ShapeCheck& fits,
                                                                                   const ShapeCheck& asEntries) {
    Banner banner;
    if (std::optional<Problem> problem = readBanner(text, banner)) return *problem;
    skipComments(text);
    std::uint64_t sizes[3] = {0, 0, 0};
    std::string entriesText;   // the entry count as written, which may be beyond any number
    for (int k = 0; k < (banner.coordinate ? 3 : 2); ++k) {
        // The whole token, so that "3.5" or "-2" is named as it is written.
        Problem token = tokenProblem(text, Problem::Kind::NotACount);
        const std::optional<std::uint64_t> count = countOf(token.text);
        if (!count) return token;
        sizes[k] = *count;
        if (k == 2) entriesText = countText(token.text);
    }
    const std::uint64_t rows = sizes[0], columns = sizes[1];
    if (banner.symmetric && rows != columns)
        return shapeProblem(Problem::Kind::NotSquare, banner.skew ? "skew-symmetric" : "symmetric", rows, columns);
    const std::uint64_t most = static_cast<std::uint64_t>(INT_MAX);
    if (rows > most || columns > most || !fits(static_cast<int>(rows), static_cast<int>(columns)))
        return shapeProblem(Problem::Kind::TooLarge, "", rows, columns);
    if (banner.coordinate && asEntries && asEntries(static_cast<int>(rows), static_cast<int>(columns))) {
        SparseCells sparse;
        sparse.rows = rows;
        sparse.columns = columns;
        sparse.absentIsZero = true;
        Entries entries(text, banner, rows, columns, nullptr, &sparse.entries);
        if (std::optional<Problem> problem = entries.readCoordinates(sizes[2])) {
            if (problem->kind == Problem::Kind::TooFew || problem->kind == Problem::Kind::TooMany)
                problem->text = entriesText;
            return *problem;
        }
        sortRowByRow(sparse.entries);
        return sparse;
    }
    TableCells cells;
    cells.rows = rows;
    cells.columns = columns;
    cells.cells = Storage(static_cast<std::size_t>(rows * columns) * sizeof(float));
    float* const values = static_cast<float*>(cells.cells.data());
    std::fill(values, values + rows * columns, 0.0f);
    Entries entries(text, banner, rows, columns, values);
    if (std::optional<Problem> problem = banner.coordinate ? entries.readCoordinates(sizes[2]) : entries.readArray()) {
        if (problem->kind == Problem::Kind::TooFew || problem->kind == Problem::Kind::TooMany)
            problem->text = entriesText;
        return *problem;
    }
    return cells;
}
