#ifndef HEATMAP_TEXT_COORDINATENAMES_H
#define HEATMAP_TEXT_COORDINATENAMES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The distinct names of one axis of triplets, numbered in the order they first come, each kept
// once: the bytes of all of them in one run of text, and a table of open addressing that holds
// only their numbers and finds a name again by its bytes there. Beyond the names' own bytes, a
// name takes 8 bytes for where it ends and 8 to 16 of the table, so that a file of millions of
// distinct names is read in little more memory than those names take.
class CoordinateNames {
public:
    // The number of name: its own where it came before, else the next one.
    std::uint32_t numberOf(std::string_view name);

    std::uint64_t size() const { return ends.size(); }
    std::string_view name(std::uint32_t number) const;

    // Every name as a label, in the order of their numbers; the names are gone after it.
    std::vector<std::string> takeAll();

private:
    void growTable();
    std::size_t slotOf(std::string_view name) const;   // where name is, or the empty slot where it would go

    std::string text;                    // every name, one after another, with nothing between
    std::vector<std::uint64_t> ends;     // by number: where its name ends in text
    std::vector<std::uint32_t> slots;    // a name's number + 1, or 0 for an empty slot; a power of two long
};

#endif
