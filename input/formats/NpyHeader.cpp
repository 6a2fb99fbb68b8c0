/*
 * Turns the first bytes of a .npy file into a header, and a header into the layout of a matrix.
 * npyDataOffset checks the magic, version and length and says where the data starts;
 * parseNpyHeader calls it first, then runs LiteralReader over the dictionary in between and checks
 * the three entries. npyLayoutOf is a separate step that judges whether the parsed dtype and shape
 * can be painted. The two kinds of failure stay apart: a malformed header throws through
 * invalid(), while a well-formed one that holds something unpaintable comes back as a string.
 */
#include "input/formats/NpyHeader.h"

#include <cctype>
#include <cstring>
#include <map>

#include "input/bytes/ByteSource.h"
#include "input/bytes/ShownBytes.h"

namespace {

constexpr std::string_view kMagic = "\x93NUMPY";

// The text continues a sentence that starts with "its .npy header", so callers pass a verb phrase.
// As it never returns, the code after a failed check can rely on what was checked.
[[noreturn]] void invalid(const std::string& what) { throw ReadError("its .npy header " + what); }

// A value of the Python literals a header holds: strings, True and False, whole numbers, and
// tuples and lists of them. The text of each is kept for messages.
struct Literal {
    enum class Kind { String, Boolean, Number, Tuple, List };
    Kind kind = Kind::Number;
    std::string text;      // a string's characters; for the others, the literal as written
    bool truth = false;
    std::uint64_t number = 0;
    std::vector<Literal> items;
};

// Reads the literals of a header, which numpy writes with repr(): no expressions, and only
// the escapes a repr of a field name can hold.
class LiteralReader {
public:
    // Only a view is kept, so the header's bytes must outlive the reader.
    explicit LiteralReader(std::string_view text) : text(text) {}

    std::map<std::string, Literal> dictionary() {
        skipBlanks();
        expect('{');
        std::map<std::string, Literal> entries;
        // Blanks are skipped before each look for the brace, so a trailing comma as in {'a': 1, }
        // ends the loop here rather than asking for another key.
        while (skipBlanks(), peek() != '}') {
            Literal key = value(0);
            if (key.kind != Literal::Kind::String) invalid("has a key that is not a string: " + shownBytes(key.text));
            skipBlanks();
            expect(':');
            if (!entries.emplace(key.text, value(0)).second) invalid("names '" + shownBytes(key.text) + "' twice");
            if (!separator('}')) break;
        }
        expect('}');
        skipBlanks();
        // The padding of spaces and the line feed were just skipped as blanks; any other byte
        // after the brace is refused.
        if (at != text.size()) invalid("goes on after its dictionary");
        return entries;
    }

private:
    // Nesting this deep is damage; the limit keeps the stack bounded whatever the bytes.
    static constexpr int kDeepest = 16;

    // The end of the text reads as a NUL, which no caller expects, so a header cut off anywhere
    // outside a string fails as a wrong character would, with no check of its own.
    char peek() const { return at < text.size() ? text[at] : '\0'; }
    // Counted from 0 at the opening of the dictionary, not from the start of the file.
    std::string where() const { return std::to_string(at) + " of its dictionary"; }
    void skipBlanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }
    void expect(char c) {
        if (peek() != c) invalid(std::string("is not a dictionary: '") + c + "' expected at byte " + where());
        ++at;
    }
    // After an item: a comma (a trailing one allowed), or the closing bracket.
    bool separator(char closing) {
        // True means only that a comma was passed: the caller must still look for the closing
        // bracket. On false that bracket is left unread, for the caller's expect().
        skipBlanks();
        if (peek() == ',') {
            ++at;
            return true;
        }
        if (peek() != closing)
            invalid(std::string("is not a dictionary: ',' or '") + closing + "' expected at byte " + where());
        return false;
    }

    // Reads one literal from the next non-blank on and leaves the position just after it. Items of
    // a tuple or list are read by recursion one level deeper, which is what the depth check
    // bounds.
    Literal value(int depth) {
        if (depth > kDeepest) invalid("nests too deeply");
        skipBlanks();
        const std::size_t start = at;
        Literal literal;
        const char c = peek();
        if (c == '\'' || c == '"') {
            literal.kind = Literal::Kind::String;
            literal.text = quoted(c);
            // Returns early so that the text stays the characters without their quotes; the other
            // kinds get the literal as written at the end.
            return literal;
        }
        if (c == '(' || c == '[') {
            literal.kind = c == '(' ? Literal::Kind::Tuple : Literal::Kind::List;
            const char closing = c == '(' ? ')' : ']';
            ++at;
            while (skipBlanks(), peek() != closing) {
                literal.items.push_back(value(depth + 1));
                if (!separator(closing)) break;
            }
            expect(closing);
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            literal.kind = Literal::Kind::Number;
            for (; std::isdigit(static_cast<unsigned char>(peek())); ++at) {
                const std::uint64_t digit = static_cast<std::uint64_t>(peek() - '0');
                // Checked before multiplying, since unsigned overflow would wrap silently. With
                // 1844674407370955161 read so far, a digit 5 gives exactly UINT64_MAX and passes,
                // while for a 6 the bound drops to 1844674407370955160 and the number is refused.
                if (literal.number > (UINT64_MAX - digit) / 10) invalid("has a number too large for 64 bits");
                literal.number = literal.number * 10 + digit;
            }
            if (peek() == 'L') ++at;   // Python 2's long integers, in files it wrote
        } else if (text.substr(at, 4) == "True" || text.substr(at, 5) == "False") {
            literal.kind = Literal::Kind::Boolean;
            literal.truth = text[at] == 'T';
            at += literal.truth ? 4 : 5;
        } else {
            invalid("holds something other than a string, a number, True, False, a tuple or a list at byte " + where());
        }
        literal.text = std::string(text.substr(start, at - start));
        return literal;
    }

    // Starts on the opening quote and ends past the closing one, which must be the same character:
    // the other kind of quote may stand inside unescaped.
    std::string quoted(char quote) {
        ++at;
        std::string characters;
        for (;;) {
            if (at >= text.size()) invalid("has a string without its closing quote");
            char c = text[at++];
            if (c == quote) return characters;
            if (c == '\\' && at < text.size()) c = text[at++];   // \' \" \\ : the character itself
            characters += c;
        }
    }

    std::string_view text;
    std::size_t at = 0;
};

// Joins the lengths as in "4 x 5 x 3". Each length adds at least one digit, so the text is empty
// only before the first.
std::string shapeText(const std::vector<std::uint64_t>& shape) {
    std::string text;
    for (const std::uint64_t length : shape) text += (text.empty() ? "" : " x ") + std::to_string(length);
    return text;
}

// What a dtype that is not read holds, for "FILE holds ...", from its kind character.
std::string unreadType(const std::string& descr, char kind) {
    const std::string as = " (" + shownBytes(descr) + ")";
    switch (kind) {
    case 'c': return "complex numbers" + as + "; heatmap paints real ones";
    case 'S':
    case 'a':
    case 'U': return "strings" + as + "; heatmap paints numbers";
    case 'O': return "Python objects" + as + "; heatmap paints numbers";
    case 'M': return "dates and times" + as + "; heatmap paints numbers";
    case 'm': return "time spans" + as + "; heatmap paints numbers";
    case 'V': return "raw bytes" + as + "; heatmap paints numbers";
    case 'f': return "floats of another size" + as + "; heatmap reads 16-, 32- and 64-bit ones";
    default: return "values of a dtype heatmap does not read" + as;
    }
}

// The dtype of a plain descr such as "<f4", or what it holds instead.
std::variant<NpyType, std::string> typeOf(const std::string& descr) {
    if (descr.size() < 2 || !std::strchr("<>|=", descr[0])) return unreadType(descr, '\0');
    const char kind = descr[1];
    int bytes = 0;
    const std::string size = descr.substr(2);
    // Just a single digit counts as a size. For "<f16" bytes stays 0, which no kind accepts below,
    // so it is reported as a float of another size.
    if (size.size() == 1 && std::isdigit(static_cast<unsigned char>(size[0]))) bytes = size[0] - '0';
    NpyType type{NpyType::Kind::Float, bytes, false};
    switch (kind) {
    case 'b': type.kind = NpyType::Kind::Bool; break;
    case 'i': type.kind = NpyType::Kind::Signed; break;
    case 'u': type.kind = NpyType::Kind::Unsigned; break;
    case 'f': type.kind = NpyType::Kind::Float; break;
    default: return unreadType(descr, kind);
    }
    // The decoders in NpyReader are picked by size with 8 bytes as the default case, so a size
    // they do not have must be stopped here.
    const bool sizeRead = type.kind == NpyType::Kind::Bool ? bytes == 1
                          : type.kind == NpyType::Kind::Float ? bytes == 2 || bytes == 4 || bytes == 8
                                                              : bytes == 1 || bytes == 2 || bytes == 4 || bytes == 8;
    if (!sizeRead) return unreadType(descr, kind == 'f' ? 'f' : '\0');
    // '=' is the order of the machine that reads the file, as numpy takes it; '|' is for
    // single bytes, which have none.
    if (descr[0] == '|' && bytes != 1) return unreadType(descr, '\0');
    constexpr std::uint16_t kOne = 1;
    // The first byte in memory of a 16-bit 1 is 1 on a little-endian machine and 0 on a big-endian
    // one.
    const bool hostBig = *reinterpret_cast<const unsigned char*>(&kOne) == 0;
    type.bigEndian = descr[0] == '>' || (descr[0] == '=' && hostBig);
    return type;
}

}  // namespace

std::uint64_t npyDataOffset(std::string_view preamble) {
    // Comes before the length check, so a short file of another kind is told it lacks the magic,
    // not that it is cut short.
    if (preamble.substr(0, kMagic.size()) != kMagic) invalid("does not start with \\x93NUMPY");
    if (preamble.size() < 10) invalid("is cut short: the file ends after " + std::to_string(preamble.size()) + " bytes");
    // Goes through unsigned char because a plain char may be signed: a byte of 0x80 or more would
    // otherwise widen to a huge number.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(preamble[k])); };
    const std::uint64_t major = byte(6), minor = byte(7);
    if (minor != 0 || major < 1 || major > 3)
        invalid("is version " + std::to_string(major) + "." + std::to_string(minor) + "; heatmap reads 1.0, 2.0 and 3.0");
    // Length bytes 0x76 0x00 mean 118, so the data starts at 128. Two bytes reach 65535 at most,
    // so the limit below is not needed here.
    if (major == 1) return 10 + (byte(8) | byte(9) << 8);
    if (preamble.size() < 12) invalid("is cut short: the file ends after " + std::to_string(preamble.size()) + " bytes");
    const std::uint64_t length = byte(8) | byte(9) << 8 | byte(10) << 16 | byte(11) << 24;
    // readNpyHeader sizes its buffer by the offset returned, so the limit has to hold before any
    // length is handed out.
    if (length > kMostNpyHeaderBytes)
        invalid("is " + std::to_string(length) + " bytes long, more than the " + std::to_string(kMostNpyHeaderBytes) +
                " heatmap reads");
    return 12 + length;
}

NpyHeader parseNpyHeader(std::string_view header) {
    NpyHeader parsed;
    parsed.dataOffset = npyDataOffset(header);
    if (header.size() < parsed.dataOffset)
        invalid("is cut short: it is " + std::to_string(parsed.dataOffset) + " bytes long, and the file ends after " +
                std::to_string(header.size()));
    const std::size_t dictionaryStart = header[6] == 1 ? 10 : 12;
    std::map<std::string, Literal> entries =
        LiteralReader(header.substr(dictionaryStart, parsed.dataOffset - dictionaryStart)).dictionary();
    for (const char* key : {"descr", "fortran_order", "shape"})
        if (entries.count(key) == 0) invalid(std::string("has no '") + key + "'");
    // Keys cannot repeat and the three needed ones are present, so a size of 3 means exactly
    // those. The lookups below then find their entries and insert none.
    if (entries.size() != 3) invalid("holds keys other than 'descr', 'fortran_order' and 'shape'");
    const Literal& descr = entries["descr"];
    parsed.structured = descr.kind != Literal::Kind::String;
    if (parsed.structured && descr.kind != Literal::Kind::List && descr.kind != Literal::Kind::Tuple)
        invalid("has a 'descr' that is neither a string nor a list: " + shownBytes(descr.text));
    parsed.descr = descr.text;
    const Literal& order = entries["fortran_order"];
    if (order.kind != Literal::Kind::Boolean) invalid("has a 'fortran_order' that is neither True nor False");
    parsed.fortranOrder = order.truth;
    const Literal& shape = entries["shape"];
    if (shape.kind != Literal::Kind::Tuple) invalid("has a 'shape' that is not a tuple: " + shownBytes(shape.text));
    for (const Literal& length : shape.items) {
        if (length.kind != Literal::Kind::Number) invalid("has a 'shape' that is not a tuple of whole numbers");
        parsed.shape.push_back(length.number);
    }
    return parsed;
}

std::variant<NpyLayout, std::string> npyLayoutOf(const NpyHeader& header) {
    if (header.structured) return "records of fields (a structured dtype); heatmap paints arrays of one number type";
    // A copy, so the header keeps its shape as written. Messages show the shortened one: (4, 5, 3,
    // 1) is reported as 3-dimensional, 4 x 5 x 3.
    std::vector<std::uint64_t> shape = header.shape;
    // Only beyond the second: (N, 1) is a column of N rows, as numpy and the table of the same
    // values have it, and (N,) stays one row.
    while (shape.size() > 2 && shape.back() == 1) shape.pop_back();
    if (shape.size() > 2)
        return "a " + std::to_string(shape.size()) + "-dimensional array (" + shapeText(shape) +
               "); heatmap paints 2-dimensional ones";
    const std::variant<NpyType, std::string> type = typeOf(header.descr);
    if (const std::string* refusal = std::get_if<std::string>(&type)) return *refusal;
    // Starting from 1 x 1 covers the shape () as it is; (7,) then sets only the columns, giving 1
    // x 7. Lengths of 0 pass through, and whether the product fits 64 bits is left to
    // npyDataBytes.
    NpyLayout layout{std::get<NpyType>(type), header.fortranOrder, 1, 1};
    if (shape.size() == 2) {
        layout.rows = shape[0];
        layout.columns = shape[1];
    } else if (shape.size() == 1) {
        layout.columns = shape[0];
    }
    return layout;
}
