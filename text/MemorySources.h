#ifndef HEATMAP_TEXT_MEMORYSOURCES_H
#define HEATMAP_TEXT_MEMORYSOURCES_H

#include <cstddef>
#include <string>
#include <utility>

#include "text/ByteSource.h"

// Bytes in memory, as a source for a scanner. They must outlive it.
class MemorySource : public ByteSource {
public:
    MemorySource(const char* begin, const char* end) : at(begin), end(end) {}
    std::size_t read(char* to, std::size_t most) override;

private:
    const char* at;
    const char* const end;
};

// Text already taken from a source, then the rest of the source: where one thread reads on
// from a pipe after the workers, the text they took and did not place comes first.
class HeldThenSource : public ByteSource {
public:
    HeldThenSource(std::string held, ByteSource& then) : held(std::move(held)), then(then) {}
    std::size_t read(char* to, std::size_t most) override;
    bool mayWait() const override { return then.mayWait(); }

private:
    std::string held;
    std::size_t at = 0;
    ByteSource& then;
};

#endif
