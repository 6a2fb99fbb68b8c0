#ifndef HEATMAP_COLORMAP_COLORTABLEDATA_H
#define HEATMAP_COLORMAP_COLORTABLEDATA_H

// The published tables behind findColorTable: defined in ColorTableData.cpp, which
// colormap/make_color_tables.py writes from matplotlib. Only ColorTables.cpp reads them.
#include <array>

#include "colormap/ColorMap.h"
#include "core/Color.h"

struct PublishedTable {
    const char* name;
    std::array<ColorBytes, ColorMap::kEntries> entries;
};

// The script writes the count into the definition too: if the two ever disagree, the build
// stops at the conflicting declarations instead of reading past the end.
extern const PublishedTable kPublishedTables[6];

#endif
