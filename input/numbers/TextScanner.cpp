#include "input/numbers/TextScanner.h"

#include "input/numbers/Characters.h"
#include "input/numbers/InBufferReaders.h"
#include "input/numbers/TokenRun.h"

namespace {
constexpr std::int64_t kIntegerLimit = std::int64_t(1) << 62;
}  // namespace

TextScanner::TextScanner(ByteSource& source, std::size_t blockBytes)
    : buffer(source, blockBytes), cursor(buffer.begin()) {}

TextScanner::TextScanner(std::istream& in, std::size_t blockBytes)
    : ownSource(std::make_unique<StreamSource>(in)), buffer(*ownSource, blockBytes), cursor(buffer.begin()) {}

void TextScanner::skipByteOrderMark() {
    static const char kMark[] = "\xEF\xBB\xBF";
    const char* p = cursor = buffer.fill(cursor);
    for (int k = 0; k < 3; ++k) {
        if (*p != kMark[k]) return;   // the steps kept the cursor at the start: nothing consumed
        // Before the last byte is known, a refill keeps those before it (two at most).
        p = k < 2 ? buffer.step(p, cursor) : buffer.step(p);
    }
    cursor = p;
    buffer.leaveOutOfColumns(3);   // editors show no mark: columns count from the text after it
}

void TextScanner::skipWhitespace() { cursor = buffer.skip(cursor, isSpace); }

const char* TextScanner::stepOverSign(bool& negative) {
    negative = *cursor == '-';
    if (*cursor != '-' && *cursor != '+') return cursor;
    return buffer.step(cursor, cursor);
}

const char* TextScanner::readMagnitude(const char* p, std::int64_t limit, std::int64_t& magnitude) {
    magnitude = 0;
    return buffer.skip(p, [&magnitude, limit](char c) {
        if (!isDigit(c)) return false;
        // Saturate before the multiplication could overflow.
        magnitude = magnitude < limit / 10 ? magnitude * 10 + (c - '0') : limit;
        return true;
    });
}

std::optional<std::int64_t> TextScanner::readInteger() {
    skipWhitespace();
    bool negative = false;
    const char* p = stepOverSign(negative);
    if (!isDigit(*p)) return std::nullopt;   // cursor still at the sign: nothing consumed
    std::int64_t magnitude = 0;
    cursor = readMagnitude(p, kIntegerLimit, magnitude);
    return negative ? -magnitude : magnitude;
}

bool TextScanner::readFloat(float& value) { return readFloats(&value, 1) == 1; }

bool TextScanner::readAfterWhitespace(float& value) {
    skipWhitespace();
    return readNumberHere(value);
}

std::size_t TextScanner::readFloats(float* values, std::size_t count) {
    const char* p = cursor;
    const char* tokenEnd = p;   // where the last token read ends: the whitespace after it stays unread
    std::size_t k = 0;
    for (;;) {
        k += readTokenRun(p, buffer.end(), values + k, count - k, tokenEnd);
        if (k == count) break;
        cursor = p;
        if (!readAfterWhitespace(values[k])) return k;
        ++k;
        p = tokenEnd = cursor;
    }
    cursor = tokenEnd;
    return count;
}

// Any number of the grammar, of any length, across any number of refills.
bool TextScanner::readAcrossRefills(float& value) {
    // Until the first digit, the token's start is kept by every step, so that a token that
    // turns out not to be a number leaves the cursor where it began.
    bool negative = false;
    const char* p = stepOverSign(negative);
    const bool integerDigits = isDigit(*p);
    if (!integerDigits) {
        if (*p != '.') return false;
        p = buffer.step(p, cursor);
        if (!isDigit(*p)) return false;
    }

    // From here on the token is a number: a refill keeps nothing of it.
    digits.start(negative);
    const auto scanDigits = [&](bool afterPoint) {
        std::uint64_t zeros = 0;   // leading zeros only move the point: counted, not taken one by one
        p = buffer.skip(p, [&zeros](char c) {
            if (c != '0') return false;
            ++zeros;
            return true;
        });
        digits.addZeros(zeros, afterPoint);
        p = buffer.skip(p, [&](char c) {
            if (!isDigit(c)) return false;
            digits.addDigit(c - '0', afterPoint);
            return true;
        });
    };
    if (integerDigits) {
        scanDigits(false);
        if (*p == '.') {
            p = buffer.step(p);
            scanDigits(true);
        }
    } else {
        scanDigits(true);
    }

    if (*p == 'e' || *p == 'E') {
        // The e belongs to the number only if digits follow it (after an optional sign); until
        // then a refill keeps it, so that the next read can start there.
        const char* exponentStart = p;
        p = buffer.step(p, exponentStart);
        bool exponentNegative = false;
        if (*p == '-' || *p == '+') {
            exponentNegative = *p == '-';
            p = buffer.step(p, exponentStart);
        }
        if (isDigit(*p)) {
            std::int64_t exponent = 0;
            p = readMagnitude(p, LongDecimal::kExponentLimit, exponent);
            digits.addExponent(exponentNegative ? -exponent : exponent);
        } else {
            p = exponentStart;
        }
    }
    cursor = p;
    value = static_cast<float>(digits.toDouble());
    return true;
}

bool TextScanner::readNumberHere(float& value) {
    cursor = buffer.fill(cursor);
    if (const char* next = readWithinBuffer(cursor, buffer.end(), value)) {
        cursor = next;
        return true;
    }
    return readAcrossRefills(value);
}

void TextScanner::skipLine() {
    for (;;) {
        skipWhile([](char c) { return c != '\n' && c != '\r' && c != '\0'; });
        if (atEnd() || peek() != '\0') break;
        advance();   // a NUL byte inside the line
    }
    skipLineEnd();
}

void TextScanner::skipLineEnd() {
    const char c = peek();
    if (c != '\n' && c != '\r') return;
    advance();
    if (c == '\r' && peek() == '\n') advance();
}

std::optional<TextPosition> TextScanner::findNextNumber() {
    if (buffer.sourceMayWait()) {
        const char* p = cursor;
        while (isSpace(*p)) ++p;   // the sentinel ends the run at the end of the buffer
        if (p == buffer.end()) return std::nullopt;
        cursor = p;
    } else {
        skipWhitespace();
    }
    const TextPosition at = position();
    float ignored = 0;
    if (!readNumberHere(ignored)) return std::nullopt;
    return at;
}

std::size_t TextScanner::readDelimitedNumbers(float* values, std::size_t most, char delimiter, bool& afterField) {
    // Within the buffer only: a field that reaches its end, where the next block could still
    // change what it is, is left to the reader of single fields, as is anything unusual.
    const bool blanks = delimiter == ' ';
    const auto isPadding = [delimiter](char c) { return c == ' ' || (c == '\t' && delimiter != '\t'); };
    const char* const end = buffer.end();
    const char* p = cursor;
    afterField = false;
    std::size_t k = 0;
    for (; k < most; ++k) {
        const char* field = p;
        while (isPadding(*p)) ++p;
        if (blanks) field = p;
        const char* next = nullptr;
#if defined(__SSE2__) && !defined(HEATMAP_PORTABLE)
        if (!readWithinLoad(p, values[k], next, delimiter))
#endif
            next = readWithinBuffer(p, end, values[k]);
        if (!next) {
            p = field;
            break;
        }
        p = next;
        while (isPadding(*p)) ++p;
        const char c = *p;
        if (!blanks && c == delimiter) {
            ++p;
            continue;
        }
        if (c == '\n' || c == '\r' || (blanks && p > next)) {
            if (blanks) continue;   // blanks separate fields; a line end is left for the caller
            afterField = true;
            cursor = p;
            return k + 1;
        }
        p = field;   // the end of the buffer, or a field that does not end here
        break;
    }
    cursor = p;
    return k;
}
