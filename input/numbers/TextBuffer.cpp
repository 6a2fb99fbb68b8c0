#include "input/numbers/TextBuffer.h"

#include <cstring>

void countLineEnds(const char* from, const char* to, bool afterReturn, std::uint64_t& lines, const char*& lineStart) {
    if (std::memchr(from, '\r', static_cast<std::size_t>(to - from)) == nullptr) {
        for (const char* q = from; q < to;) {
            const void* found = std::memchr(q, '\n', static_cast<std::size_t>(to - q));
            if (!found) break;
            q = static_cast<const char*>(found) + 1;
            lines += !(afterReturn && q == from + 1);   // the line feed of a pair split by a refill
            lineStart = q;
        }
        return;
    }
    for (const char* q = from; q < to; ++q) {
        if (*q == '\r' || (*q == '\n' && !afterReturn)) ++lines;
        if (*q == '\r' || *q == '\n') lineStart = q + 1;
        afterReturn = *q == '\r';
    }
}

namespace {

// Where in a page the text starts. Reads of whole blocks take their bytes from the start of
// the kernel's pages, and the kernel's copy into a destination that lies a few bytes past
// the start of a page, as a fresh heap block does, runs five times slower (its loads wait on
// stores to addresses that look alike in their low twelve bits). Half a page away, it does not.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kTextPageOffset = 2048;

// Moves a line count and a column (bytes since the last line end) over the text [from, to).
void advancePosition(const char* from, const char* to, std::uint64_t& line, std::uint64_t& column,
                     bool& afterReturn) {
    if (from == to) return;
    const char* lineStart = nullptr;
    countLineEnds(from, to, afterReturn, line, lineStart);
    afterReturn = to[-1] == '\r';
    column = lineStart ? static_cast<std::uint64_t>(to - lineStart) : column + static_cast<std::uint64_t>(to - from);
}

}  // namespace

TextBuffer::TextBuffer(ByteSource& source, std::size_t blockBytes)
    : source(source),
      blockBytes(blockBytes > 0 ? blockBytes : 1),
      storage(new char[kPage + kTextPageOffset + kLookAheadBytes + this->blockBytes + 1 + kLoadSlack]) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage.get());
    textBegin = storage.get() + (kPage - address % kPage) % kPage + kTextPageOffset;
    textEnd = textBegin;
    std::memset(textBegin, 0, 1 + kLoadSlack);   // the sentinel, and defined bytes for the first loads
}

// Drops the text before keep, moves [keep, end) to the front of the buffer and reads a block
// after it. Returns whether new bytes arrived.
bool TextBuffer::refill(const char* keep) {
    advancePosition(textBegin, keep, linesBefore, columnBefore, afterCarriageReturn);
    bytesBefore += static_cast<std::uint64_t>(keep - textBegin);
    const std::size_t kept = static_cast<std::size_t>(textEnd - keep);
    std::memmove(textBegin, keep, kept);
    textEnd = textBegin + kept;
    std::size_t got = 0;
    if (!atEndOfText) {
        got = source.read(textBegin + kept, blockBytes);
        atEndOfText = got == 0;
    }
    textEnd += got;
    // The sentinel, then zeros: eight- and sixteen-byte loads reach up to kLoadSlack bytes past it.
    std::memset(const_cast<char*>(textEnd), 0, 1 + kLoadSlack);
    return got > 0;
}

TextPosition TextBuffer::positionOf(const char* p) const {
    std::uint64_t line = linesBefore;
    std::uint64_t column = columnBefore;
    bool afterReturn = afterCarriageReturn;
    advancePosition(textBegin, p, line, column, afterReturn);
    return {line + 1, column + 1};
}

namespace {

// Whether [p, end) holds at least wanted line ends, a CRLF counted once. A carriage return at
// the end counts: whatever follows it, a line has ended there.
bool holdsLineEnds(const char* p, const char* end, int wanted) {
    int found = 0;
    for (; p < end && found < wanted; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) ++found;
    }
    return found >= wanted;
}

}  // namespace

const char* TextBuffer::lookAhead(const char*& p, std::size_t count, int lineEnds) {
    if (count > kLookAheadBytes) count = kLookAheadBytes;
    const auto enough = [&] {
        const std::size_t available = static_cast<std::size_t>(textEnd - p);
        if (available >= count) return true;
        if (!source.mayWait()) return false;
        return holdsLineEnds(p, textEnd, lineEnds);
    };
    while (!enough()) {
        const bool more = refill(p);   // keeps [p, end): less than count, which the buffer has room for
        p = textBegin;
        if (!more) break;
    }
    return textEnd;
}
