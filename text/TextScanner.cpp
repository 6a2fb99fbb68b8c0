#include "text/TextScanner.h"

#include <charconv>
#include <cstring>
#include <limits>

#if defined(__SSE2__) && !defined(HEATMAP_PORTABLE)
#include <emmintrin.h>
#endif

namespace {

// A refill keeps at most two characters of a token whose fate is still open: a sign and a
// point before the first digit, or an e and its sign before the first exponent digit.
constexpr std::size_t kMaxKeptBytes = 2;

// Every significant digit beyond this many can change the nearest double only by being zero
// or not: a decimal that lies exactly halfway between two doubles has at most 767 of them.
constexpr int kMaxSignificantDigits = 800;
constexpr int kMantissaDigits = 19;              // 10^19 - 1 fits in 64 bits
constexpr std::int64_t kExponentLimit = 1000000000;   // far beyond any finite double
constexpr std::int64_t kIntegerLimit = std::int64_t(1) << 62;

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
bool isSpace(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }   // \t \n \v \f \r

const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExactPowerOfTen = 22;   // 10^22 is the largest power of ten a double holds exactly
constexpr std::uint64_t kExactMantissa = std::uint64_t(1) << 53;

const std::uint64_t kIntegerPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Bytes after the sentinel, so that sixteen bytes can be loaded at any position up to it.
constexpr std::size_t kLoadSlack = 16;

// Where in a page the text starts. Reads of whole blocks take their bytes from the start of
// the kernel's pages, and the kernel's copy into a destination that lies a few bytes past
// the start of a page, as a fresh heap block does, runs five times slower (its loads wait on
// stores to addresses that look alike in their low twelve bits). Half a page away, it does not.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kTextPageOffset = 2048;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !defined(HEATMAP_PORTABLE)
// The first eight bytes at p as one number, the first byte least significant.
std::uint64_t loadEight(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// How many of the (up to) eight characters at p are decimal digits before the first one that
// is not. Per byte: x = b ^ '0' is below 10 exactly for a digit, and then neither x's top bit
// nor that of (x & 0x7F) + 0x76 is set; the sum stays within its byte.
std::size_t digitRun(const char* p) {
    const std::uint64_t x = loadEight(p) ^ 0x3030303030303030u;
    const std::uint64_t nonDigits = (((x & 0x7F7F7F7F7F7F7F7Fu) + 0x7676767676767676u) | x) & 0x8080808080808080u;
    return nonDigits ? static_cast<std::size_t>(__builtin_ctzll(nonDigits)) / 8 : 8;
}

// The value of the count (0 to 8) digits at p, three multiplications instead of a loop: shifted
// up, the digits take the top bytes behind zero bytes, then pairs, quads and the octet combine.
std::uint64_t parseDigits(const char* p, std::size_t count) {
    if (count == 0) return 0;
    std::uint64_t word = (loadEight(p) & 0x0F0F0F0F0F0F0F0Fu) << (8 * (8 - count));
    word = (word * 2561) >> 8;                                          // 10 * a + b in each pair
    word = ((word & 0x00FF00FF00FF00FFu) * 6553601) >> 16;              // 100 * ab + cd
    return ((word & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;      // 10000 * abcd + efgh
}
#else
std::size_t digitRun(const char* p) {
    std::size_t n = 0;
    while (n < 8 && isDigit(p[n])) ++n;
    return n;
}

std::uint64_t parseDigits(const char* p, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < count; ++k) value = value * 10 + static_cast<std::uint64_t>(p[k] - '0');
    return value;
}
#endif

// Moves a line count and a column (bytes since the last line feed) over the text [from, to).
// memchr keeps this at memory speed: it runs over every byte of the input once.
void advancePosition(const char* from, const char* to, std::uint64_t& line, std::uint64_t& column) {
    const char* lineStart = nullptr;
    for (const char* q = from; q < to;) {
        const void* found = std::memchr(q, '\n', static_cast<std::size_t>(to - q));
        if (!found) break;
        ++line;
        q = static_cast<const char*>(found) + 1;
        lineStart = q;
    }
    column = lineStart ? static_cast<std::uint64_t>(to - lineStart) : column + static_cast<std::uint64_t>(to - from);
}

// The value of integerPart.fractionPart (at most 8 digits each, fractionDigits of them after
// the point) times ten to the exponent, when that is one correctly rounded multiplication or
// division of two exact doubles: a mantissa of at most 2^53 and a power within 10^22. Both
// fast readers convert through here, so a token gets the same value whichever takes it.
// Returns false, with value unchanged, when the operands would not be exact.
[[gnu::always_inline]] inline bool convertExactly(std::uint64_t integerPart, std::uint64_t fractionPart,
                                                  std::size_t fractionDigits, std::ptrdiff_t exponent, bool negative,
                                                  float& value) {
    const std::uint64_t mantissa = integerPart * kIntegerPowersOfTen[fractionDigits] + fractionPart;
    exponent -= static_cast<std::ptrdiff_t>(fractionDigits);
    if (mantissa > kExactMantissa || exponent < -kExactPowerOfTen || exponent > kExactPowerOfTen) return false;
    const double exact = static_cast<double>(mantissa);
    const double magnitude = exponent < 0 ? exact / kPowersOfTen[-exponent] : exact * kPowersOfTen[exponent];
    value = static_cast<float>(negative ? -magnitude : magnitude);
    return true;
}

// The common case, in one pass over a token that lies whole in the buffer. Up to 8 integer
// and 8 fraction digits with an exponent of up to 3 digits, whose digits times or over a power
// of ten is one correctly rounded double operation on exact operands, are converted here;
// other whole tokens go to std::from_chars over their own bytes. A token that reaches the end
// of the buffer (it may go on in the next block), one without digits, or one out of the
// double range is left to readAnyDecimal, which starts over at the same place: then this
// returns nullptr, and otherwise the end of the token it converted into value. It is inlined
// into the loop of readFloats, which keeps its position in a register from value to value.
[[gnu::always_inline]] inline const char* readShortDecimal(const char* token, const char* end, float& value) {
    const char* p = token;
    const bool negative = *p == '-';
    p += *p == '-' || *p == '+';
    const char* digits = p;
    bool longDigits = false;   // a run of 8 digits may go on: the digits are then not parsed here
    const std::size_t integerDigits = digitRun(p);
    const std::uint64_t integerPart = parseDigits(p, integerDigits);
    p += integerDigits;
    if (integerDigits == 8) {
        longDigits = true;
        while (isDigit(*p)) ++p;
    }
    std::size_t fractionDigits = 0;
    std::uint64_t fractionPart = 0;
    const bool point = *p == '.';
    if (point) {
        ++p;
        fractionDigits = digitRun(p);
        fractionPart = parseDigits(p, fractionDigits);
        p += fractionDigits;
        if (fractionDigits == 8) {
            longDigits = true;
            while (isDigit(*p)) ++p;
        }
    }
    if (p - digits == static_cast<std::ptrdiff_t>(point)) return nullptr;   // no digit at all
    std::ptrdiff_t exponent = 0;
    bool longExponent = false;
    if (*p == 'e' || *p == 'E') {
        // p[1] is at worst the sentinel; p[2] is read only when p[1] is a sign, so p + 1 < end.
        const char* q = p + 1;
        const bool exponentNegative = *q == '-';
        q += *q == '-' || *q == '+';
        if (isDigit(*q)) {
            const char* exponentStart = q;
            for (; isDigit(*q) && q - exponentStart < 3; ++q) exponent = exponent * 10 + (*q - '0');
            for (; isDigit(*q); ++q) longExponent = true;
            if (exponentNegative) exponent = -exponent;
            p = q;
        } else if (q == end) {
            return nullptr;   // the exponent's digits may be in the next block
        }
    }
    if (p == end) return nullptr;   // the token may go on in the next block

    if (!longDigits && !longExponent &&
        convertExactly(integerPart, fractionPart, fractionDigits, exponent, negative, value))
        return p;
    const char* first = token + (*token == '+');   // from_chars takes a minus sign but no plus
    double result = 0;
    const auto parsed = std::from_chars(first, p, result);
    if (parsed.ec != std::errc() || parsed.ptr != p) return nullptr;   // e.g. beyond the double range
    value = static_cast<float>(result);
    return p;
}

#if defined(__SSE2__) && !defined(HEATMAP_PORTABLE)
// The commonest token of all, a plain decimal such as -154.199 that is followed by whitespace
// within sixteen bytes of its start, classified with one sixteen-byte load and converted by
// convertExactly, as readShortDecimal converts it. What makes
// this faster is that the next token's start follows from that one load, while the digits
// are still being combined: the conversions of neighbouring tokens overlap. Anything else
// (exponents, more than 8 digits on either side of the point, signs after the first byte, a
// token that reaches the end of the buffer, whose bytes there are NULs) returns nullptr and
// is left to readShortDecimal. Otherwise returns where the next token may start, past the
// whitespace that the load saw, and sets tokenEnd to the end of this one.
[[gnu::always_inline]] inline const char* readPlainDecimal(const char* token, float& value, const char*& tokenEnd) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(token));
    const __m128i fromZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
    // Unsigned x <= k exactly when min(x, k) == x.
    const auto atMost = [](__m128i x, char k) { return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(k)), x); };
    const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(atMost(fromZero, 9)));
    const unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(atMost(fromTab, 4), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')))));
    const unsigned points = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
    const bool sign = *token == '-' || *token == '+';

    const unsigned length = static_cast<unsigned>(__builtin_ctz(spaces | 0x10000u));
    const unsigned inToken = (1u << length) - 1;   // length is 16 when no whitespace follows in reach
    if (length == 16 || ((digits | points | unsigned(sign)) & inToken) != inToken) return nullptr;
    const unsigned point = points & inToken;
    if (point & (point - 1)) return nullptr;   // a second point starts a second token
    const unsigned start = sign;
    const unsigned pointAt = point ? static_cast<unsigned>(__builtin_ctz(point)) : length;
    const unsigned integerDigits = pointAt - start;
    const unsigned fractionDigits = point ? length - pointAt - 1 : 0;
    if (integerDigits + fractionDigits == 0 || integerDigits > 8 || fractionDigits > 8) return nullptr;
    if (!convertExactly(parseDigits(token + start, integerDigits), parseDigits(token + pointAt + 1, fractionDigits),
                        fractionDigits, 0, *token == '-', value))
        return nullptr;
    tokenEnd = token + length;
    return tokenEnd + static_cast<unsigned>(__builtin_ctz(~(spaces >> length)));
}
#endif

}  // namespace

// The decimal being read, as significant digits times a power of ten. The first 19 digits
// accumulate in mantissa; the rest, up to kMaxSignificantDigits, are kept as text after them.
struct TextScanner::Digits {
    std::uint64_t mantissa = 0;
    int significant = 0;
    std::int64_t exponent = 0;
    bool sticky = false;   // a nonzero digit beyond the kept ones
    char text[kMaxSignificantDigits + 32];

    void add(int digit, bool afterPoint) {
        if (significant == 0 && digit == 0) {   // a leading zero only moves the point
            if (afterPoint) --exponent;
        } else if (significant < kMantissaDigits) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(digit);
            ++significant;
            if (afterPoint) --exponent;
        } else if (significant < kMaxSignificantDigits) {
            text[significant++] = static_cast<char>('0' + digit);
            if (afterPoint) --exponent;
        } else {
            sticky |= digit != 0;
            if (!afterPoint) ++exponent;
        }
    }
};

TextScanner::TextScanner(std::istream& in, std::size_t blockBytes)
    : in(in),
      blockBytes(blockBytes > 0 ? blockBytes : 1),
      buffer(new char[kPage + kTextPageOffset + this->blockBytes + kMaxKeptBytes + 1 + kLoadSlack]),
      digits(new Digits) {
    const auto address = reinterpret_cast<std::uintptr_t>(buffer.get());
    textBegin = buffer.get() + (kPage - address % kPage) % kPage + kTextPageOffset;
    cursor = end = textBegin;
    std::memset(textBegin, 0, 1 + kLoadSlack);   // the sentinel, and defined bytes for the first loads
}

TextScanner::~TextScanner() = default;

// Drops the text before keep, moves [keep, end) to the front of the buffer and reads a block
// after it. The byte after the data is a NUL sentinel, which no loop takes for part of a
// token, so loops need no bounds test of their own; when one stops at end, it refills.
// Returns whether new bytes arrived.
bool TextScanner::refill(const char* keep) {
    advancePosition(textBegin, keep, linesBefore, columnBefore);
    bytesBefore += static_cast<std::uint64_t>(keep - textBegin);
    const std::size_t kept = static_cast<std::size_t>(end - keep);
    std::memmove(textBegin, keep, kept);
    std::streamsize got = 0;
    if (!atEndOfStream) {
        got = in.rdbuf()->sgetn(textBegin + kept, static_cast<std::streamsize>(blockBytes));
        if (got <= 0) {
            got = 0;
            atEndOfStream = true;
        }
    }
    end = textBegin + kept + got;
    // The sentinel, then zeros: eight-byte loads reach up to seven bytes past it.
    std::memset(const_cast<char*>(end), 0, 1 + kLoadSlack);
    cursor = textBegin;
    return got > 0;
}

TextPosition TextScanner::position() const {
    std::uint64_t line = linesBefore;
    std::uint64_t column = columnBefore;
    advancePosition(textBegin, cursor, line, column);
    return {line + 1, column + 1};
}

void TextScanner::skipWhitespace() {
    const char* p = cursor;
    for (;;) {
        while (isSpace(*p)) ++p;
        if (p != end) break;
        const bool more = refill(p);
        p = textBegin;
        if (!more) break;
    }
    cursor = p;
}

std::optional<std::int64_t> TextScanner::readInteger() {
    skipWhitespace();
    const char* p = cursor;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        if (++p == end) {
            refill(cursor);
            p = textBegin + 1;
        }
    }
    if (!isDigit(*p)) return std::nullopt;   // cursor still at the sign: nothing consumed
    std::int64_t magnitude = 0;
    for (;;) {
        for (; isDigit(*p); ++p) {
            // Saturate before the multiplication could overflow.
            magnitude = magnitude < kIntegerLimit / 10 ? magnitude * 10 + (*p - '0') : kIntegerLimit;
        }
        if (p != end) break;
        const bool more = refill(p);
        p = textBegin;
        if (!more) break;
    }
    if (magnitude > kIntegerLimit) magnitude = kIntegerLimit;
    cursor = p;
    return negative ? -magnitude : magnitude;
}

bool TextScanner::readFloat(float& value) { return readFloats(&value, 1) == 1; }

bool TextScanner::readAfterWhitespace(float& value) {
    skipWhitespace();
    if (const char* next = readShortDecimal(cursor, end, value)) {
        cursor = next;
        return true;
    }
    return readAnyDecimal(value);
}

std::size_t TextScanner::readFloats(float* values, std::size_t count) {
    const char* p = cursor;
    const char* tokenEnd = p;   // where the last token read ends: the whitespace after it stays unread
    for (std::size_t k = 0; k < count; ++k) {
        while (isSpace(*p)) ++p;
#if defined(__SSE2__) && !defined(HEATMAP_PORTABLE)
        if (const char* next = readPlainDecimal(p, values[k], tokenEnd)) {
            p = next;
            continue;
        }
#endif
        if (const char* next = readShortDecimal(p, end, values[k])) {
            p = tokenEnd = next;
            continue;
        }
        // The end of the block, or a token for the general path.
        cursor = p;
        if (!readAfterWhitespace(values[k])) return k;
        p = tokenEnd = cursor;
    }
    cursor = tokenEnd;
    return count;
}

// Any number of the grammar, of any length, across any number of refills.
bool TextScanner::readAnyDecimal(float& value) {
    // Until the first digit, p is at most two characters past cursor, which a refill keeps.
    const char* p = cursor;
    auto nextKeepingToken = [&] {
        if (++p == end) {
            const std::ptrdiff_t offset = p - cursor;
            refill(cursor);
            p = textBegin + offset;
        }
    };
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        nextKeepingToken();
    }
    const bool integerDigits = isDigit(*p);
    if (!integerDigits) {
        if (*p != '.') return false;
        nextKeepingToken();
        if (!isDigit(*p)) return false;
    }

    Digits& d = *digits;
    d.mantissa = 0;
    d.significant = 0;
    d.exponent = 0;
    d.sticky = false;
    // From here on the token is a number: a refill keeps nothing of it.
    auto scanDigits = [&](bool afterPoint) {
        for (;;) {
            for (; isDigit(*p); ++p) d.add(*p - '0', afterPoint);
            if (p != end) return;
            const bool more = refill(p);
            p = textBegin;
            if (!more) return;
        }
    };
    if (integerDigits) {
        scanDigits(false);
        if (*p == '.') {
            if (++p == end) {
                refill(p);
                p = textBegin;
            }
            scanDigits(true);
        }
    } else {
        scanDigits(true);
    }

    if (*p == 'e' || *p == 'E') {
        // The e belongs to the number only if digits follow it (after an optional sign); until
        // then a refill keeps it, so that the next read can start there.
        const char* exponentStart = p;
        auto nextKeepingExponent = [&] {
            if (++p == end) {
                const std::ptrdiff_t offset = p - exponentStart;
                refill(exponentStart);
                exponentStart = textBegin;
                p = exponentStart + offset;
            }
        };
        nextKeepingExponent();
        bool exponentNegative = false;
        if (*p == '-' || *p == '+') {
            exponentNegative = *p == '-';
            nextKeepingExponent();
        }
        if (isDigit(*p)) {
            std::int64_t exponent = 0;
            for (;;) {
                for (; isDigit(*p); ++p) {
                    if (exponent < kExponentLimit) exponent = exponent * 10 + (*p - '0');
                }
                if (p != end) break;
                const bool more = refill(p);
                p = textBegin;
                if (!more) break;
            }
            d.exponent += exponentNegative ? -exponent : exponent;
        } else {
            p = exponentStart;
        }
    }
    cursor = p;
    const double magnitude = convertDigits();
    value = static_cast<float>(negative ? -magnitude : magnitude);
    return true;
}

// The nearest double to the digits read, ignoring the sign (rounding to nearest is symmetric).
double TextScanner::convertDigits() {
    const Digits& d = *digits;
    if (d.significant == 0) return 0.0;
    if (d.significant <= kMantissaDigits && d.mantissa <= kExactMantissa &&
        d.exponent >= -kExactPowerOfTen && d.exponent <= kExactPowerOfTen) {
        // Both operands are exact, so the one correctly rounded operation gives the nearest double.
        const double mantissa = static_cast<double>(d.mantissa);
        return d.exponent < 0 ? mantissa / kPowersOfTen[-d.exponent] : mantissa * kPowersOfTen[d.exponent];
    }
    // The value lies in [10^(magnitude - 1), 10^magnitude).
    const std::int64_t magnitude = d.exponent + d.significant;
    if (magnitude > 310) return std::numeric_limits<double>::infinity();
    if (magnitude < -325) return 0.0;   // below half the smallest subnormal, 2.47e-324

    // Spell the decimal out again, without sign, point or leading zeros, and let from_chars
    // round it. The kept digits after the first 19 are already in place in the text.
    Digits& text = *digits;
    char* out = text.text;
    const int mantissaDigits = d.significant < kMantissaDigits ? d.significant : kMantissaDigits;
    std::uint64_t mantissa = d.mantissa;
    for (int k = mantissaDigits - 1; k >= 0; --k) {
        out[k] = static_cast<char>('0' + mantissa % 10);
        mantissa /= 10;
    }
    out += d.significant;
    std::int64_t exponent = d.exponent;
    if (d.sticky) {   // one more nonzero digit keeps the decimal on the right side of every halfway point
        *out++ = '1';
        --exponent;
    }
    *out++ = 'e';
    const auto written = std::to_chars(out, text.text + sizeof text.text, exponent);
    double result = 0.0;
    const auto parsed = std::from_chars(text.text, written.ptr, result);
    if (parsed.ec == std::errc::result_out_of_range)   // from_chars leaves result as it was
        return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return result;
}
