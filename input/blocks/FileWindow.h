#ifndef HEATMAP_TEXT_FILEWINDOW_H
#define HEATMAP_TEXT_FILEWINDOW_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/blocks/BlockReading.h"

// Reads count bytes at offset into to, or as many as the file holds there; returns how many.
// Throws ReadError when the system fails to read.
std::size_t readAt(int descriptor, char* to, std::size_t count, std::uint64_t offset);

// A worker's view of the file around one block: its bytes from an offset on, read as far as
// they are needed. Most of a block is read in one pread; the cuts at either end look a step at
// a time, since a cut usually lies within a few bytes of where it is looked for.
class FileWindow {
public:
    FileWindow(int descriptor, std::size_t capacity) : descriptor(descriptor), bytes(capacity) {}

    void moveTo(std::uint64_t offset) {
        from = offset;
        held = 0;
        ended = false;
    }

    // Reads on until the window holds the bytes before offset upTo, or the file ends; returns
    // the offset the bytes held reach.
    std::uint64_t holdUpTo(std::uint64_t upTo);

    // The first offset in [at, limit] whose byte before is one that reading cuts after;
    // kNoOffset where there is none, or the file ends first. at is past the window's start.
    std::uint64_t cut(std::uint64_t at, std::uint64_t limit, const BlockReading& reading);

    char* data(std::uint64_t offset) { return bytes.data() + (offset - from); }

private:
    const int descriptor;
    std::vector<char> bytes;
    std::uint64_t from = 0;
    std::size_t held = 0;
    bool ended = false;
};

#endif
