#ifndef HEATMAP_TESTS_SUPPORT_FAILINGBUFFER_H
#define HEATMAP_TESTS_SUPPORT_FAILINGBUFFER_H

#include <algorithm>
#include <cstddef>
#include <streambuf>

// A stream buffer that takes the first limit bytes and refuses every one after them, as a
// full disk does: for checking that a writer reports the failure wherever it comes.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::size_t limit) : limit(limit) {}
    std::size_t taken = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize count) override {
        const std::size_t part = std::min(limit - taken, std::size_t(count));
        taken += part;
        return std::streamsize(part);
    }
    int_type overflow(int_type c) override {
        if (taken == limit || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
        ++taken;
        return c;
    }

private:
    std::size_t limit;
};

#endif
