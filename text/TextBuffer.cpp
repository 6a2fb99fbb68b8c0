#include "text/TextBuffer.h"

#include <cstring>

namespace {

// Where in a page the text starts. Reads of whole blocks take their bytes from the start of
// the kernel's pages, and the kernel's copy into a destination that lies a few bytes past
// the start of a page, as a fresh heap block does, runs five times slower (its loads wait on
// stores to addresses that look alike in their low twelve bits). Half a page away, it does not.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kTextPageOffset = 2048;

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

}  // namespace

TextBuffer::TextBuffer(std::istream& in, std::size_t blockBytes)
    : in(in),
      blockBytes(blockBytes > 0 ? blockBytes : 1),
      storage(new char[kPage + kTextPageOffset + this->blockBytes + kMaxKeptBytes + 1 + kLoadSlack]) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage.get());
    textBegin = storage.get() + (kPage - address % kPage) % kPage + kTextPageOffset;
    textEnd = textBegin;
    std::memset(textBegin, 0, 1 + kLoadSlack);   // the sentinel, and defined bytes for the first loads
}

// Drops the text before keep, moves [keep, end) to the front of the buffer and reads a block
// after it. Returns whether new bytes arrived.
bool TextBuffer::refill(const char* keep) {
    advancePosition(textBegin, keep, linesBefore, columnBefore);
    bytesBefore += static_cast<std::uint64_t>(keep - textBegin);
    const std::size_t kept = static_cast<std::size_t>(textEnd - keep);
    std::memmove(textBegin, keep, kept);
    std::streamsize got = 0;
    if (!atEndOfStream) {
        got = in.rdbuf()->sgetn(textBegin + kept, static_cast<std::streamsize>(blockBytes));
        if (got <= 0) {
            got = 0;
            atEndOfStream = true;
        }
    }
    textEnd = textBegin + kept + got;
    // The sentinel, then zeros: eight- and sixteen-byte loads reach up to kLoadSlack bytes past it.
    std::memset(const_cast<char*>(textEnd), 0, 1 + kLoadSlack);
    return got > 0;
}

TextPosition TextBuffer::positionOf(const char* p) const {
    std::uint64_t line = linesBefore;
    std::uint64_t column = columnBefore;
    advancePosition(textBegin, p, line, column);
    return {line + 1, column + 1};
}
