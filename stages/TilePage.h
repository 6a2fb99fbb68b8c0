#ifndef HEATMAP_STAGES_TILEPAGE_H
#define HEATMAP_STAGES_TILEPAGE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "colormap/ColorTables.h"
#include "core/AxisLabels.h"

// What the page of a pyramid must know to show it: its shape, its scale, how the picture's
// rows and columns are the matrix's, and the names the matrix's rows and columns have.
struct TilePageFacts {
    std::string title;
    std::uint64_t pictureRows = 0, pictureColumns = 0;   // level top's, one cell a pixel
    int levels = 1;
    const char* reduction = "mean";
    std::vector<std::pair<double, double>> scales;   // one for every level, or one for all
    ColorTable colors;
    bool transposed = false, rowZeroAtBottom = false;
    AxisLabels labels;   // the matrix's, as read: the page turns them with the picture
};

// index.html of the pyramid: the viewer's page with the facts in it as JSON.
std::string tilePage(const TilePageFacts& facts);

// The file of the names, beside index.html, written where the matrix has any (isNamed): the
// page shows indices alone without it.
constexpr const char* kLabelsFile = "labels.js";
inline bool isNamed(const AxisLabels& labels) { return !labels.rows.empty() || !labels.columns.empty(); }

// The labels file: a script that hands the page the names of the matrix's rows (from the top,
// as read, before --transpose and --origin) and columns, heatmapLabels(rows, columns), each a
// JSON array of strings, or null for an axis without names. A name is outside text: it is
// escaped so that it stays a string whatever bytes it holds.
std::string labelsScript(const AxisLabels& labels);

// The values file of tile (z, x, y), width x height floats row by row: a script that hands them
// to the page, little-endian in base64, whatever this machine's byte order.
std::string valuesScript(int z, std::uint64_t x, std::uint64_t y, int width, int height, const float* values);

// The page's other files, as the source tree holds them: the viewer and the map library.
struct ViewerFile {
    const char* path;   // relative to the pyramid's folder
    const unsigned char* bytes;
    std::size_t size;
};
const std::vector<ViewerFile>& viewerFiles();

#endif
