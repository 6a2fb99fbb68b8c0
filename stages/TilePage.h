#ifndef HEATMAP_STAGES_TILEPAGE_H
#define HEATMAP_STAGES_TILEPAGE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "colormap/ColorTables.h"

// What the page of a pyramid must know to show it: its shape, its scale, and how the
// picture's rows and columns are the matrix's.
struct TilePageFacts {
    std::string title;
    std::uint64_t pictureRows = 0, pictureColumns = 0;   // level top's, one cell a pixel
    int levels = 1;
    const char* reduction = "mean";
    std::vector<std::pair<double, double>> scales;   // one for every level, or one for all
    ColorTable colors;
    bool transposed = false, rowZeroAtBottom = false;
};

// index.html of the pyramid: the viewer's page with the facts in it as JSON.
std::string tilePage(const TilePageFacts& facts);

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
