#ifndef HEATMAP_TEXT_TEXTBUFFER_H
#define HEATMAP_TEXT_TEXTBUFFER_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "input/bytes/ByteSource.h"

// Where in the text a read stopped: both counted from 1, the column in bytes.
struct TextPosition {
    std::uint64_t line;
    std::uint64_t column;
};

// Counts the line ends in [from, to) into lines, and sets lineStart past the last one, where
// there is one. A line ends with a line feed, a carriage return and line feed, or a lone
// carriage return; afterReturn says whether the text before from ended in a carriage return,
// whose line was already counted. Text without carriage returns, as most is, takes memchr's
// speed: this runs over every byte of the input once.
void countLineEnds(const char* from, const char* to, bool afterReturn, std::uint64_t& lines, const char*& lineStart);

// The text of a source, a block at a time, so that memory stays bounded whatever the size of
// the text or of a single token. The data [begin(), end()) is followed by a NUL sentinel, which
// no reader takes for part of a token, and by kLoadSlack more readable bytes, so that the
// readers' loops need no bounds test of their own and may load sixteen bytes anywhere up to
// the sentinel. A reader that stops at end() asks for more with skip or step, the only
// functions that refill; a refill moves the text, so every pointer into the buffer other than
// those the two functions hand back is stale after a call.
class TextBuffer {
public:
    static constexpr std::size_t kLoadSlack = 16;

    // A refill keeps at most this many characters of a token whose fate is still open: a sign
    // and a point before the first digit, or an e and its sign before the first exponent digit.
    static constexpr std::size_t kMaxKeptBytes = 2;

    // How far lookAhead can see past a position.
    static constexpr std::size_t kLookAheadBytes = std::size_t{64} << 10;

    TextBuffer(ByteSource& source, std::size_t blockBytes);

    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    const char* begin() const { return textBegin; }
    bool sourceMayWait() const { return source.mayWait(); }
    const char* end() const { return textEnd; }

    // Advances p over the characters that take(c) accepts, refilling whenever p reaches the
    // end of the data; nothing before p is kept. Returns where the run ends: at the first
    // character take refuses, or at the end of the text. take must refuse NUL.
    template <typename Take>
    const char* skip(const char* p, Take take) {
        for (;;) {
            while (take(*p)) ++p;
            if (p != textEnd) return p;
            const bool more = refill(p);
            p = textBegin;
            if (!more) return p;
        }
    }

    // One character forward from p. Where that is the end of the data, refills, keeping the
    // text from keep on (at most kMaxKeptBytes before the new position), and moves keep with it.
    const char* step(const char* p, const char*& keep) {
        if (++p != textEnd) return p;
        const std::ptrdiff_t kept = p - keep;
        refill(keep);
        keep = textBegin;
        return textBegin + kept;
    }

    // p, or where it moved to: a p at the end of the data, as at the very start, is refilled
    // first, keeping nothing before it, so that *p is the next character of the text.
    const char* fill(const char* p) {
        if (p != textEnd) return p;
        refill(p);
        return textBegin;
    }

    // One character forward from p, keeping nothing before the new position.
    const char* step(const char* p) {
        const char* keep = p + 1;
        return step(p, keep);
    }

    // Makes the text from p on available up to count bytes (at most kLookAheadBytes) or the
    // end of the text, refilling as often as that takes and moving p with the text; returns the
    // end of what is available, which may lie beyond p + count or, from a source that may wait
    // for a writer, fall short: from there it reads on only until the text from p holds
    // lineEnds line ends (a line feed, a carriage return and line feed, or a lone carriage
    // return), or not at all for 0.
    const char* lookAhead(const char*& p, std::size_t count, int lineEnds);

    // Frees the buffer, for a reader that will read no more: another takes its place.
    void release() {
        storage.reset();
        textBegin = nullptr;
        textEnd = nullptr;
    }

    // How many bytes of the stream lie before p.
    std::uint64_t offsetOf(const char* p) const {
        return bytesBefore + static_cast<std::uint64_t>(p - textBegin);
    }
    TextPosition positionOf(const char* p) const;
    // The position of the byte at offset, while it is still in the buffer; otherwise that of p.
    TextPosition positionOf(std::uint64_t offset, const char* p) const;

    // For a buffer that has read nothing yet, over a source that starts offset bytes into a
    // text, at position at: offsets and positions then count from the start of that text.
    void resumeAt(std::uint64_t offset, TextPosition at, bool afterCarriageReturn) {
        bytesBefore = offset;
        linesBefore = at.line - 1;
        columnBefore = at.column - 1;
        this->afterCarriageReturn = afterCarriageReturn;
    }

    // Makes the positions of this line count count bytes fewer columns.
    void leaveOutOfColumns(std::uint64_t count) { columnBefore -= count; }   // wraps, and comes back as bytes are added

private:
    bool refill(const char* keep);

    ByteSource& source;
    const std::size_t blockBytes;
    std::unique_ptr<char[]> storage;
    char* textBegin;   // the start of the text in the buffer; a refill moves what it keeps there
    const char* textEnd;
    bool atEndOfText = false;

    // Bytes, lines and the column of the text already dropped from the buffer, and whether
    // that text ended in a carriage return, whose line feed may come with the next block.
    std::uint64_t bytesBefore = 0;
    std::uint64_t linesBefore = 0;
    std::uint64_t columnBefore = 0;
    bool afterCarriageReturn = false;
};

#endif
