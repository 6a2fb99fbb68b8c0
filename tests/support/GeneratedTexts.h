#ifndef HEATMAP_TESTS_SUPPORT_GENERATEDTEXTS_H
#define HEATMAP_TESTS_SUPPORT_GENERATEDTEXTS_H

// Whole texts generated from fixed seeds for the tests of reading on many threads: counts-mode
// texts with every kind of token and every oddity the readers treat specially, and tables as
// people and programs write them. The same seed always gives the same text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/GeneratedTokens.h"
#include "input/formats/TableReader.h"

// What the generated texts hold. Tokens: the kinds of values.
enum TokenKind : unsigned {
    kIntegers = 1u << 0,
    kShortFloats = 1u << 1,      // '%.7g' and '%.9g'
    kDoubles = 1u << 2,          // '%.17g'
    kScientific = 1u << 3,       // '%.18e'
    kLongRuns = 1u << 4,         // more than 20 digits, many longer than a block and its reach
    kSigns = 1u << 5,            // explicit signs, -0 and +0
    kRunTogether = 1u << 6,      // "1-2", "1e5-3", "1.5.25": more than one value in a token
    kExtremes = 1u << 7,         // beyond the float range, subnormal, at its edge
    kZeros = 1u << 8,            // zeros of both signs spelt every way, now and then 1 or -1: ends among equals
    kAllTokens = (1u << 9) - 1,
};

// Twists: what else the texts do.
enum Twist : unsigned {
    kBadTokens = 1u << 0,        // a token that is no number, somewhere
    kNulBytes = 1u << 1,
    kLineEnds = 1u << 2,         // CRLF, lone CR, tabs, vertical tabs, form feeds
    kBlankRuns = 1u << 3,        // runs of blank lines
    kByteOrderMark = 1u << 4,
    kDecimalComma = 1u << 5,
    kTextAfter = 1u << 6,        // more text after the last value needed
    kTooFew = 1u << 7,           // fewer values than the counts ask for
    kWrongCounts = 1u << 8,      // swapped counts, counts too small
    kAllTwists = (1u << 9) - 1,
};

inline std::string digitsOf(std::mt19937_64& random, std::size_t count) {
    std::string digits;
    for (std::size_t k = 0; k < count; ++k) digits += static_cast<char>('0' + random() % 10);
    return digits;
}

inline float anyFloat(std::mt19937_64& random) {
    if (random() % 2) return static_cast<float>(static_cast<double>(random() % 2000001) / 1000.0 - 1000.0);
    for (;;) {
        const std::uint32_t bits = static_cast<std::uint32_t>(random());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f)) return f;
    }
}

inline double anyDouble(std::mt19937_64& random) {
    if (random() % 2) return static_cast<double>(random() % 20000001) / 7.0 - 1.0e6;
    for (;;) {
        const std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) return d;
    }
}

inline std::string makeToken(std::mt19937_64& random, unsigned kinds) {
    std::vector<unsigned> offered;
    for (unsigned bit = 1; bit < (1u << 9); bit <<= 1)
        if (kinds & bit) offered.push_back(bit);
    switch (offered[random() % offered.size()]) {
    case kIntegers:
        if (random() % 4 == 0) return std::string(random() % 3, '0') + std::to_string(random() % 10);
        return std::to_string(static_cast<long long>(random() % 2000001) - 1000000);
    case kShortFloats: return printed(random() % 2 ? "%.7g" : "%.9g", static_cast<double>(anyFloat(random)));
    case kDoubles: return printed("%.17g", anyDouble(random));
    case kScientific: return printed("%.18e", anyDouble(random));
    case kLongRuns: {
        // Beyond a block of up to 64 bytes and its reach of up to 32, often.
        std::string run = digitsOf(random, 21 + random() % 170);
        if (random() % 3 == 0) run.insert(random() % run.size(), ".");
        if (random() % 4 == 0) {
            // From the digits alone: with the run's point among them the token would be two
            // values ("0.00831.2369" is 0.00831 and .2369), which only kRunTogether may be, and
            // a text would hold a value beyond its counts without asking for it.
            std::string digits = run;
            digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
            run = "0." + std::string(random() % 60, '0') + digits.substr(0, 1 + random() % 20);
        }
        if (random() % 3 == 0) run += (random() % 2 ? "e-" : "e") + std::to_string(random() % 40);
        if (random() % 4 == 0) run.insert(0, random() % 2 ? "-" : "+");
        return run;
    }
    case kSigns: {
        static const char* const zeros[] = {"-0", "+0", "0", "-0.0", "0.0e5", "-0e-3", "+.0"};
        if (random() % 3 == 0) return zeros[random() % 7];
        return (random() % 2 ? "-" : "+") + std::to_string(random() % 1000) + (random() % 2 ? ".5" : "");
    }
    case kRunTogether: {
        static const char* const together[] = {"1-2", "3+4", "1e5-3", "1.5.25", "-1-1-1", ".5.5", "2E+2+2", "7.e1-.5",
                                               "0-0", "1e-5+1e+5"};
        return together[random() % 10];
    }
    case kZeros: {
        static const char* const zeros[] = {"-0", "+0", "0", "-0.0", "0.0e5", "-0e-3", "+.0", "-.0", "00", "-1e-999"};
        return random() % 6 == 0 ? (random() % 2 ? "1" : "-1") : zeros[random() % 10];
    }
    default: {   // kExtremes
        static const char* const extremes[] = {
            "1e39", "-1e39", "1e400", "-1e-400", "1e-50", "1e-45", "1.4e-45", "7e-46", "3.4028235e38",
            "3.40282356779733661637539395458142568448e38", "3.4028236e38", "-3.4028235e38", "1.17549435e-38",
            "2e-38", "1e-310", "4.9e-324", "179769313486231570000000000000000000000000000000000000000000000000"};
        return extremes[random() % 17];
    }
    }
}

inline std::string badToken(std::mt19937_64& random, bool decimalComma) {
    // "\xEF\xBB\xBF\x35" is a byte-order mark that is not the first thing in the text, then a 5.
    static const char* const bad[] = {"abc", "1e+x", "--3", "+", "-", ".", "e5", "0x10", "inf", "nan", "x",
                                      "\xEF\xBB\xBF\x35", "#", "1e", "+-1", "\x80", "1,5"};
    // With decimal commas "1,5" is a value.
    return bad[random() % (decimalComma ? 16 : 17)];
}

struct GeneratedText {
    std::string text;
    bool decimalComma = false;
};

// What may follow a counts text's values, drawn from random in the order countsText always
// has drawn it (chance is its own): text after the last value, NUL bytes among the values.
template <typename Chance>
void addTextAfter(std::mt19937_64& random, const Chance& chance, std::string& text) {
    if (chance(kTextAfter, 1)) {
        static const char* const after[] = {"end of data\n", "# 1 2 3\n", "1 2 3\n", "4", "\n\n   \n", "x 5\n",
                                            "", "-\n", "1e400 -0\n", "\r\r\r9"};
        const std::size_t which = random() % 10;
        text += which == 6 ? std::string("\0 7", 3) : std::string(after[which]);   // a NUL byte, then a number
    }
    if (chance(kNulBytes, 1)) {
        const std::size_t valuesStart = text.find_first_of(" \t\n\r\v\f") + 1;
        const std::size_t at = valuesStart + random() % (text.size() - valuesStart + 1);
        if (random() % 2) text.insert(at, 1, '\0');
        else if (at < text.size()) text[at] = '\0';
    }
}

// A counts-mode text: counts, then values laid out in lines of one of several shapes, with the
// token kinds and twists asked for, from a seed.
inline GeneratedText countsText(std::uint64_t seed, unsigned kinds, unsigned twists) {
    std::mt19937_64 random(seed);
    const auto chance = [&](unsigned twist, unsigned oneIn) { return (twists & twist) && random() % oneIn == 0; };
    GeneratedText generated;
    generated.decimalComma = chance(kDecimalComma, 1);
    const int most = kinds & kLongRuns ? 6 : 10;
    int rows = 1 + static_cast<int>(random() % most), columns = 1 + static_cast<int>(random() % most);
    if (random() % 40 == 0) rows = 0;
    const std::uint64_t cells = std::uint64_t(rows) * std::uint64_t(columns);

    const bool oddEnds = chance(kLineEnds, 1);
    const std::string fileEnd = oddEnds ? std::vector<std::string>{"\n", "\r\n", "\r"}[random() % 3] : "\n";
    const auto lineEnd = [&] {
        if (!oddEnds || random() % 2) return fileEnd;
        static const char* const ends[] = {"\n", "\r\n", "\r", " \n", "\t\r\n", "\r\r\n"};
        return std::string(ends[random() % 6]);
    };
    const auto gap = [&] {
        if (!oddEnds || random() % 3) return std::string(" ");
        static const char* const gaps[] = {"\t", "  ", " \t", "\v", "\f", "\t\t "};
        return std::string(gaps[random() % 6]);
    };

    // The values: as many as the counts ask for, or fewer, or more.
    std::uint64_t count = cells;
    if (chance(kTooFew, 1) && cells > 0) count = cells - 1 - random() % cells;
    std::vector<std::string> tokens;
    for (std::uint64_t k = 0; k < count; ++k) tokens.push_back(makeToken(random, kinds));
    if (chance(kBadTokens, 1) && !tokens.empty()) tokens[random() % tokens.size()] = badToken(random, generated.decimalComma);
    if (generated.decimalComma)
        for (std::string& token : tokens)
            for (char& c : token)
                if (c == '.') c = ',';

    // The counts, usually right; swapped, or too small, where asked for.
    int countedRows = rows, countedColumns = columns;
    int perLine = columns;
    if (chance(kWrongCounts, 1) && rows > 0) {
        switch (random() % 3) {
        case 0: std::swap(countedRows, countedColumns); break;   // lines of `columns` values, counts the other way
        case 1: countedRows = std::max(1, rows - 1 - static_cast<int>(random() % rows)); break;
        default: countedColumns = 1 + static_cast<int>(random() % columns); break;
        }
    }
    // How the values are laid out: rows a line, all on one line, one a line, or lines of any length.
    const int layout = static_cast<int>(random() % 6);
    if (layout == 3) perLine = 1 << 30;
    else if (layout == 4) perLine = 1;

    std::string& text = generated.text;
    if (chance(kByteOrderMark, 2)) text += "\xEF\xBB\xBF";
    switch (random() % 6) {
    case 0: text += std::to_string(countedRows) + lineEnd() + std::to_string(countedColumns) + lineEnd(); break;
    case 1: text += std::to_string(countedRows) + gap() + std::to_string(countedColumns) + gap(); break;   // values on the counts line
    case 2: text += "+" + std::to_string(countedRows) + " 0" + std::to_string(countedColumns) + lineEnd(); break;
    default: text += std::to_string(countedRows) + gap() + std::to_string(countedColumns) + lineEnd(); break;
    }
    int onLine = 0;
    const int randomLine = 1 + static_cast<int>(random() % (2 * columns));
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        text += tokens[k];
        ++onLine;
        const bool last = k + 1 == tokens.size();
        const int lineLength = layout == 5 ? randomLine : perLine;
        if (onLine >= lineLength || last) {
            onLine = 0;
            text += lineEnd();
            if (chance(kBlankRuns, 4)) {
                for (int blank = 1 + static_cast<int>(random() % 4); blank > 0; --blank)
                    text += (random() % 2 ? "" : " \t") + lineEnd();
            }
        } else {
            text += gap();
        }
    }
    if (layout == 2 && !text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        // No line end after the last value.
        while (!text.empty() && std::string(" \t\n\v\f\r").find(text.back()) != std::string::npos) text.pop_back();
    }
    addTextAfter(random, chance, text);
    return generated;
}

// A table as people and programs write them, from a seed: a delimiter, or blanks; now and then
// a byte-order mark, lines to skip, a header, labels, comments, blank lines, quoted fields,
// padding, missing values, infinities, decimal commas, any line ends, a last line without one;
// and, in some, a ragged row, a field that is no value or a NUL byte.
struct GeneratedTable {
    std::string text;
    TextFormat format;
};

inline GeneratedTable tableText(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    GeneratedTable table;
    TextFormat& format = table.format;
    static const char delimiters[] = {',', ';', '\t', ' ', '|'};
    const char delimiter = delimiters[random() % 5];
    if (delimiter == '|' || random() % 3 == 0) format.delimiter = delimiter;
    format.decimalComma = delimiter != ',' && random() % 4 == 0;
    const bool blanks = delimiter == ' ';
    const int columns = 1 + static_cast<int>(random() % 8), rows = 1 + static_cast<int>(random() % 14);
    const std::string fileEnd = std::vector<std::string>{"\n", "\r\n", "\r"}[random() % 3];
    const bool mixedEnds = random() % 4 == 0;
    const auto lineEnd = [&] { return mixedEnds ? std::vector<std::string>{"\n", "\r\n", "\r"}[random() % 3] : fileEnd; };
    // Blanks as separators hold no tab: a tab in the first data line makes it a tab-separated table.
    const auto separator = [&] { return blanks ? std::string(random() % 4 ? " " : "   ") : std::string(1, delimiter); };
    const auto number = [&] {
        std::string token = makeToken(random, kIntegers | kShortFloats | kDoubles | kScientific | kSigns |
                                                  (random() % 20 == 0 ? unsigned(kLongRuns) : 0u));
        if (format.decimalComma)
            for (char& c : token)
                if (c == '.') c = ',';
        return token;
    };
    const bool allMissing = random() % 30 == 0;
    const auto field = [&] {
        switch (allMissing ? 1 : random() % 24) {
        case 0: return std::string(blanks ? "NA" : "");
        case 1: {
            static const char* const missing[] = {"NA", "nan", "N/A", "NaN", "-nan", "na", "+NAN"};
            return std::string(missing[random() % 7]);
        }
        case 2: {
            static const char* const infinities[] = {"inf", "-Infinity", "+INF", "-inf"};
            return std::string(infinities[random() % 4]);
        }
        case 3: return "\"" + number() + "\"";
        case 4: return blanks ? number() : " " + number() + (random() % 2 ? " " : "");
        default: return number();
        }
    };

    std::string& text = table.text;
    if (random() % 8 == 0) text += "\xEF\xBB\xBF";
    if (random() % 6 == 0) {
        format.skipRows = 1 + random() % 2;
        for (std::uint64_t k = 0; k < format.skipRows; ++k) text += (k == 0 ? "exported 2024-01-01 1 2 3" : "x;y") + lineEnd();
    }
    const bool labels = random() % 5 == 0;
    if (labels) format.skipColumns = 1;
    if (random() % 2) {
        if (labels) text += "id" + separator();
        for (int j = 0; j < columns; ++j) {
            // A quoted name may hold a blank, except where blanks separate the fields.
            text += random() % 3 ? "c" + std::to_string(j) : "\"col" + std::string(blanks ? "_" : " ") + std::to_string(j) + "\"";
            text += j + 1 < columns ? separator() : lineEnd();
        }
    }
    const int raggedRow = random() % 12 == 0 ? static_cast<int>(random() % rows) : -1;
    const int badRow = random() % 12 == 0 ? static_cast<int>(random() % rows) : -1;
    for (int i = 0; i < rows; ++i) {
        if (random() % 7 == 0) text += random() % 2 ? "# a comment, 1 2 3" + lineEnd() : lineEnd();
        if (labels) text += "r" + std::to_string(i) + separator();
        const int fields = i == raggedRow ? (random() % 2 && columns > 1 ? columns - 1 : columns + 1) : columns;
        const int bad = i == badRow ? static_cast<int>(random() % fields) : -1;
        for (int j = 0; j < fields; ++j) {
            if (j == bad) {
                static const char* const notValues[] = {"4 kg", "abc", "1.2.3", "--1", "0x1F", "1e"};
                text += blanks ? "abc" : notValues[random() % 6];
            } else {
                text += field();
            }
            if (j + 1 < fields) text += separator();
        }
        if (i + 1 < rows || random() % 3) text += lineEnd();   // a last line without a line end in some
    }
    if (random() % 20 == 0) text.insert(text.size() / 2 + random() % (text.size() / 2 + 1), 1, '\0');
    return table;
}

#endif
