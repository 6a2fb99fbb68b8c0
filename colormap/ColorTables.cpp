/*
 * Looks up 256-entry colour tables by name and derives others from them. Two tables are computed
 * on request and the rest are copied out of kPublishedTables, so a caller owns the table it gets.
 * The lenient lookup lowers the name, then goes through the exact one, reversing the result if a
 * suffix had to come off.
 */
#include "colormap/ColorTables.h"

#include <cstdint>

#include "colormap/ColorTableData.h"

namespace {

// Computed from the colour map rather than stored, so that the default picture and this table
// can never drift apart.
ColorTable hotTable() {
    // No bound() or setScale() is needed: entry(k) reads the colours by index, whatever the range.
    const ColorMap map;
    ColorTable table{};
    for (int k = 0; k < ColorMap::kEntries; ++k) table.entries[k] = toBytes(map.entry(k));
    return table;
}

ColorTable grayTable() {
    ColorTable table{};
    for (int k = 0; k < ColorMap::kEntries; ++k) {
        const auto level = static_cast<unsigned char>(k);
        table.entries[k] = {level, level, level};
    }
    return table;
}

}  // namespace

std::optional<ColorTable> findColorTable(std::string_view name) {
    if (name == "hot") return hotTable();
    if (name == "gray") return grayTable();
    for (const PublishedTable& published : kPublishedTables)
        if (name == published.name) return ColorTable{published.entries};
    return std::nullopt;
}

std::optional<ColorTable> findColorTableAsWritten(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');   // ASCII only, whatever the locale
    // The whole name goes first, so a table whose own name ended in the suffix would win over a
    // reversal.
    if (const std::optional<ColorTable> table = findColorTable(lower)) return table;
    const std::string_view reversedSuffix = "_r";
    // Strictly longer, so "_r" alone names nothing; "viridis_r", 9 characters, leaves the first 7.
    if (lower.size() > reversedSuffix.size() && lower.compare(lower.size() - 2, 2, reversedSuffix) == 0) {
        if (const std::optional<ColorTable> table = findColorTable(std::string_view(lower).substr(0, lower.size() - 2)))
            return reversed(*table);
    }
    return std::nullopt;
}

const std::vector<std::string>& colorTableNames() {
    // Built once, on the first call, so the reference stays valid. A computed table added to
    // findColorTable must be added here by hand; published ones follow by themselves.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all{"hot", "gray"};
        for (const PublishedTable& published : kPublishedTables) all.emplace_back(published.name);
        return all;
    }();
    return names;
}

ColorBytes defaultMissingColor(const ColorTable& table) {
    // Packs each entry as red, green, blue from the high byte down, the order bytesOf unpacks.
    const auto holds = [&table](std::uint32_t rgb) {
        for (const ColorBytes& entry : table.entries)
            if ((std::uint32_t(entry.red) << 16 | std::uint32_t(entry.green) << 8 | entry.blue) == rgb) return true;
        return false;
    };
    const auto bytesOf = [](std::uint32_t rgb) {
        return ColorBytes{static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                          static_cast<unsigned char>(rgb)};
    };
    constexpr std::uint32_t kGrey = 0x808080, kMagenta = 0xFF00FF;
    if (!holds(kGrey)) return bytesOf(kGrey);
    if (!holds(kMagenta)) return bytesOf(kMagenta);
    // 256 entries cannot hold all of the 257 colours from grey on: the search ends there.
    std::uint32_t rgb = kGrey + 1;
    while (holds(rgb)) ++rgb;
    return bytesOf(rgb);
}

ColorTable reversed(const ColorTable& table) {
    ColorTable flipped{};
    for (int k = 0; k < ColorMap::kEntries; ++k) flipped.entries[k] = table.entries[ColorMap::kEntries - 1 - k];
    return flipped;
}
