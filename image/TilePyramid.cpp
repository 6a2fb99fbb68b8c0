#include "image/TilePyramid.h"

TilePyramid::TilePyramid(std::uint64_t rows, std::uint64_t columns) : rows(rows), columns(columns), levelCount(1) {
    // Halve the longer side until it fits one tile: each halving is one level more above.
    for (std::uint64_t longer = rows > columns ? rows : columns; longer > std::uint64_t(kTileSize);
         longer = (longer + 1) / 2)
        ++levelCount;
}
