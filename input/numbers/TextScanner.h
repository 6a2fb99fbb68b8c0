#ifndef HEATMAP_TEXT_TEXTSCANNER_H
#define HEATMAP_TEXT_TEXTSCANNER_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "input/bytes/ByteSource.h"
#include "input/numbers/Decimal.h"
#include "input/numbers/TextBuffer.h"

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

    // blockBytes is the most one read takes from the source; tests make it tiny so that
    // tokens straddle refills at every position. A source that fails throws ReadError out of
    // whichever call needed more text.
    explicit TextScanner(ByteSource& source, std::size_t blockBytes = kDefaultBlockBytes);
    explicit TextScanner(std::istream& in, std::size_t blockBytes = kDefaultBlockBytes);

    // Skips the UTF-8 byte-order mark that some editors and spreadsheets write before the
    // text, if the next three bytes are one. For the start of the text.
    void skipByteOrderMark();

    // An optional sign and decimal digits, always base ten. Magnitudes beyond 2^62 saturate
    // there, which is enough for a caller to tell that the count does not fit an int.
    std::optional<std::int64_t> readInteger();

    // The value's nearest double, rounded to the nearest float: beyond the float range that is
    // an infinity of the value's sign. On failure nothing is consumed and value is unchanged.
    bool readFloat(float& value);

    // Reads up to count values into values[0..count); returns how many were read. The first
    // failure ends it, as with readFloat.
    std::size_t readFloats(float* values, std::size_t count);

    // The position of the number that follows the next whitespace, if one does. Where reading
    // on could wait for a writer (a pipe), only the text that has arrived is looked at: the
    // run must not wait for text it does not need.
    std::optional<TextPosition> findNextNumber();

    // For readers of lines and fields, which must not skip line ends as the readers above do.

    // The next character, after a refill where the buffer has none left: NUL at the end of the
    // text (and for a NUL byte in it, which atEnd tells apart).
    char peek() {
        cursor = buffer.fill(cursor);
        return *cursor;
    }
    bool atEnd() { return peek() == '\0' && cursor == buffer.end(); }
    void advance() { cursor = buffer.step(cursor); }   // past the character peek() returned

    // Past every character for which inRun holds (it must refuse NUL).
    template <typename InRun>
    void skipWhile(InRun inRun) {
        cursor = buffer.skip(cursor, inRun);
    }

    // Past characters up to the first for which isEnd holds (or the end of the text), keeping
    // the first keep of them in text; returns how many it passed. A NUL byte in the text is a
    // character like any other here (kept as "\0"), since isEnd is never asked about it.
    template <typename IsEnd>
    std::uint64_t readUntil(IsEnd isEnd, std::size_t keep, std::string& text) {
        text.clear();
        std::uint64_t passed = 0;
        for (;;) {
            cursor = buffer.skip(cursor, [&](char c) {
                if (c == '\0' || isEnd(c)) return false;
                if (text.size() < keep) text += c;
                ++passed;
                return true;
            });
            if (*cursor != '\0' || cursor == buffer.end()) return passed;
            if (text.size() < keep) text += "\\0";
            ++passed;
            cursor = buffer.step(cursor);
        }
    }

    // Past the rest of the line and its line end: a line feed, a carriage return and line
    // feed, or a lone carriage return.
    void skipLine();
    void skipLineEnd();

    // A number of the grammar that starts at the next character; false, with nothing consumed,
    // where none does. Nothing before it is skipped.
    bool readNumberHere(float& value);

    // The common case of a table row, fast: up to most fields that are plain numbers, with
    // their padding, each followed by the delimiter (or, with ' ', separated by blanks) into
    // values. Stops at the start of a field it does not take whole (the reader of single
    // fields takes it from there), or after a field that ends the line (afterField then set,
    // and the line end unread); never at a point the caller cannot take up.
    std::size_t readDelimitedNumbers(float* values, std::size_t most, char delimiter, bool& afterField);

    // The text from an earlier offset to the next unread character, as far as the buffer still
    // holds it: a message names a token whole from where it began.
    std::string_view textSince(std::uint64_t earlier) const {
        const char* start = buffer.pointerAt(earlier);
        return start && start <= cursor ? std::string_view(start, static_cast<std::size_t>(cursor - start))
                                        : std::string_view();
    }

    // The next characters, as many as count (at most TextBuffer::kLookAheadBytes) or the rest
    // of the text; the view lasts until the next read. From a source that may wait for a
    // writer, only what has arrived, or (lineEnd) up to the first line end.
    std::string_view lookAhead(std::size_t count, bool lineEnd) { return lookAheadLines(count, lineEnd ? 1 : 0); }

    // The same, from a source that may wait for a writer up to lines line ends: enough for a
    // decision on the first lines of a text to be the same from a pipe as from a file.
    std::string_view lookAheadLines(std::size_t count, int lines) {
        const char* available = buffer.lookAhead(cursor, count, lines);
        return {cursor, static_cast<std::size_t>(available - cursor) < count ? static_cast<std::size_t>(available - cursor)
                                                                            : count};
    }

    // The position of the byte at an earlier offset on the line of the next unread character:
    // no line end may lie between the two.
    TextPosition positionOnThisLine(std::uint64_t earlier) const {
        TextPosition at = position();
        at.column -= offset() - earlier;
        return at;
    }

    // For a scanner that has read nothing yet, whose source starts offset bytes into a text
    // at position at (afterCarriageReturn: just after a carriage return): offsets and
    // positions then count as a scanner of the whole text would.
    void resumeAt(std::uint64_t offset, TextPosition at, bool afterCarriageReturn) {
        buffer.resumeAt(offset, at, afterCarriageReturn);
    }

    // Frees the scanner's buffer, once another scanner reads on in its place (after the
    // workers, see OnWorkers): under a limit on memory, two buffers may not fit where one
    // does. Nothing may be read through this scanner afterwards.
    void releaseBuffer() {
        buffer.release();
        cursor = nullptr;
    }

    // The bytes the scanner has taken from its source and not read yet.
    std::string_view unread() const {
        return {cursor, static_cast<std::size_t>(buffer.end() - cursor)};
    }

    // How many bytes of the stream lie before the next unread character.
    std::uint64_t offset() const { return buffer.offsetOf(cursor); }

    // The position of the next unread character (after a failed read: where the read failed).
    TextPosition position() const { return buffer.positionOf(cursor); }

private:
    void skipWhitespace();
    // Past an optional sign at the cursor, which a refill keeps; the cursor stays at the sign.
    const char* stepOverSign(bool& negative);
    // The decimal digits from p, saturating at limit; returns where they end.
    const char* readMagnitude(const char* p, std::int64_t limit, std::int64_t& magnitude);
    // What the loop of readFloats does not take itself: a token at the end of the block, or
    // one for the reader across refills.
    bool readAfterWhitespace(float& value);
    bool readAcrossRefills(float& value);

    std::unique_ptr<StreamSource> ownSource;   // when reading a stream
    TextBuffer buffer;
    const char* cursor;
    LongDecimal digits;   // the token being read across refills
};

#endif
