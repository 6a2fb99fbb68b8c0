#ifndef HEATMAP_TESTS_SUPPORT_DISCARDINGBUFFER_H
#define HEATMAP_TESTS_SUPPORT_DISCARDINGBUFFER_H

#include <streambuf>

// A stream buffer that takes everything and keeps none of it: for silencing std::cerr, or for
// timing a writer without the cost of storing what it writes.
class DiscardingBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

#endif
