#ifndef HEATMAP_TEXT_TEXTSCANNER_H
#define HEATMAP_TEXT_TEXTSCANNER_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>

// Where in the text a read stopped: both counted from 1, the column in bytes.
struct TextPosition {
    std::uint64_t line;
    std::uint64_t column;
};

// Reads whitespace-separated decimal numbers from a stream, a large block at a time, so that
// memory stays bounded whatever the size of the text or of a single token.
//
// A number is an optional sign directly followed by digits with at most one decimal point and
// at least one digit, then optionally e or E, an optional sign and digits. It ends at the first
// character that cannot continue it, which stays for the next read: "1-2" is 1 and -2, and in
// "1e+x" the value is 1 and the next read starts at the e. No inf, nan or hexadecimal forms.
class TextScanner {
public:
    static constexpr std::size_t kDefaultBlockBytes = std::size_t(1) << 20;

    // blockBytes is how much one read takes from the stream; tests make it tiny so that
    // tokens straddle refills at every position.
    explicit TextScanner(std::istream& in, std::size_t blockBytes = kDefaultBlockBytes);
    ~TextScanner();

    TextScanner(const TextScanner&) = delete;
    TextScanner& operator=(const TextScanner&) = delete;

    // An optional sign and decimal digits, always base ten. Magnitudes beyond 2^62 saturate
    // there, which is enough for a caller to tell that the count does not fit an int.
    std::optional<std::int64_t> readInteger();

    // The value's nearest double, rounded to the nearest float: beyond the float range that is
    // an infinity of the value's sign. On failure nothing is consumed and value is unchanged.
    bool readFloat(float& value);

    // Reads up to count values into values[0..count); returns how many were read. The first
    // failure ends it, as with readFloat.
    std::size_t readFloats(float* values, std::size_t count);

    // How many bytes of the stream lie before the next unread character.
    std::uint64_t offset() const { return bytesBefore + static_cast<std::uint64_t>(cursor - textBegin); }

    // The position of the next unread character (after a failed read: where the read failed).
    TextPosition position() const;

private:
    void skipWhitespace();
    // Whatever the loop of readFloats does not take itself: a refill, or a token that needs
    // the general path.
    bool readAfterWhitespace(float& value);
    bool readAnyDecimal(float& value);
    bool refill(const char* keep);
    double convertDigits();

    std::istream& in;
    const std::size_t blockBytes;
    std::unique_ptr<char[]> buffer;
    char* textBegin;   // the start of the text in the buffer; a refill moves what it keeps there
    const char* cursor;
    const char* end;
    bool atEndOfStream = false;

    // Bytes, lines and columns of the text already dropped from the buffer.
    std::uint64_t bytesBefore = 0;
    std::uint64_t linesBefore = 0;
    std::uint64_t columnBefore = 0;

    // The digits of the token being converted, beyond those that fit the 64-bit mantissa.
    struct Digits;
    std::unique_ptr<Digits> digits;
};

#endif
