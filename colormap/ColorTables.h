#ifndef HEATMAP_COLORMAP_COLORTABLES_H
#define HEATMAP_COLORMAP_COLORTABLES_H

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colormap/ColorMap.h"
#include "core/Color.h"

// A colour scale as the bytes a picture stores: entries[0] for the smallest value, entries[255]
// for the largest, with the same 256 steps as ColorMap's lookup.
struct ColorTable {
    std::array<ColorBytes, ColorMap::kEntries> entries;
};

// The table called name, or nothing when no table has that name. Names match exactly: no case
// folding, no trimming, and a name holding a NUL is not cut short at it.
//   hot      ColorMap's own scale through toBytes, byte for byte the default picture
//   gray     entry i is (i, i, i)
//   viridis, magma, inferno, plasma, cividis, coolwarm
//            matplotlib's tables of those names
std::optional<ColorTable> findColorTable(std::string_view name);

// The table as matplotlib's users write its name: in any case, and NAME_r for the table
// reversed ("viridis_r" is "viridis" from its other end). Nothing else is folded: no spaces,
// no other suffix, and a NUL stays part of the name.
std::optional<ColorTable> findColorTableAsWritten(std::string_view name);

// Every name findColorTable knows, in the order above, the default ("hot") first: for a list
// of choices in help and in the message about an unknown name.
const std::vector<std::string>& colorTableNames();

// table with its ends swapped: entry k of the result is entry 255 - k of table.
ColorTable reversed(const ColorTable& table);

// The colour of missing cells when --missing-color is not given: grey 808080, unless an entry
// of table has it (gray's entry 128), then magenta FF00FF, unless an entry has that too, then
// the first colour counting up from 808081 that no entry has. Never an entry of table, so that
// a missing cell cannot pass for a value.
ColorBytes defaultMissingColor(const ColorTable& table);

#endif
