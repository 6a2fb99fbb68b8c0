#ifndef HEATMAP_IMAGE_TILEPYRAMID_H
#define HEATMAP_IMAGE_TILEPYRAMID_H

#include <cstdint>

// The levels of a pyramid of square tiles over a picture: the highest level is the picture,
// one cell a pixel; each level below it shows bins of 2 x 2 pixels of the one above, so level
// z's pixels stand for side(z) x side(z) cells (the last row and column of bins for fewer);
// level 0 is the first whose picture fits one tile. Tile (z, x, y) covers columns
// kTileSize x to kTileSize x + kTileSize - 1 and the same rows of level z's picture.
class TilePyramid {
public:
    static constexpr int kTileSize = 256;

    TilePyramid(std::uint64_t rows, std::uint64_t columns);

    int levels() const { return levelCount; }
    int top() const { return levelCount - 1; }
    // How many cells a pixel of level z stands for along each side.
    std::uint64_t side(int z) const { return std::uint64_t(1) << (top() - z); }
    // Level z's picture: the bins of side(z) cells over the whole picture, rounded up.
    std::uint64_t rowsAt(int z) const { return (rows + side(z) - 1) / side(z); }
    std::uint64_t columnsAt(int z) const { return (columns + side(z) - 1) / side(z); }
    std::uint64_t tileRowsAt(int z) const { return (rowsAt(z) + kTileSize - 1) / kTileSize; }
    std::uint64_t tileColumnsAt(int z) const { return (columnsAt(z) + kTileSize - 1) / kTileSize; }

private:
    std::uint64_t rows, columns;
    int levelCount;
};

#endif
