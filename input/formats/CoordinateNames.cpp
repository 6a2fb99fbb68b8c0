#include "input/formats/CoordinateNames.h"

#include <functional>
#include <utility>

namespace {

constexpr std::size_t kFirstSlots = 64;

}  // namespace

std::string_view CoordinateNames::name(std::uint32_t number) const {
    const std::uint64_t start = number == 0 ? 0 : ends[number - 1];
    return std::string_view(text).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(ends[number] - start));
}

std::size_t CoordinateNames::slotOf(std::string_view wanted) const {
    // Linear probing: the table is at most half full, so that a search ends at an empty slot soon.
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>()(wanted) & mask;; slot = (slot + 1) & mask)
        if (slots[slot] == 0 || name(slots[slot] - 1) == wanted) return slot;
}

void CoordinateNames::growTable() {
    std::vector<std::uint32_t> old = std::exchange(slots, std::vector<std::uint32_t>(slots.empty() ? kFirstSlots : 2 * slots.size()));
    for (const std::uint32_t held : old)
        if (held != 0) slots[slotOf(name(held - 1))] = held;
}

std::uint32_t CoordinateNames::numberOf(std::string_view wanted) {
    if (2 * (ends.size() + 1) > slots.size()) growTable();
    const std::size_t slot = slotOf(wanted);
    if (slots[slot] != 0) return slots[slot] - 1;
    // The caller keeps the count within int (the picture's limits), far below the slots' range.
    const auto number = static_cast<std::uint32_t>(ends.size());
    text += wanted;
    ends.push_back(text.size());
    slots[slot] = number + 1;
    return number;
}

std::vector<std::string> CoordinateNames::takeAll() {
    std::vector<std::string> labels;
    labels.reserve(ends.size());
    for (std::uint32_t number = 0; number < ends.size(); ++number) labels.emplace_back(name(number));
    text = std::string();
    ends = std::vector<std::uint64_t>();
    slots = std::vector<std::uint32_t>();
    return labels;
}
