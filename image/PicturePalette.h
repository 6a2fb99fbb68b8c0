#ifndef HEATMAP_IMAGE_PICTUREPALETTE_H
#define HEATMAP_IMAGE_PICTUREPALETTE_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "core/Color.h"
#include "image/BitmapImage.h"

// The distinct colours of a picture that has at most 256 of them, and each pixel's index among
// them: what an indexed PNG is written from. The colours are sorted by red, then green, then
// blue. For the colour scale's pictures that is the scale's own order (the reds rise first,
// then the greens, then the blues), so neighbouring values get neighbouring indices, which is
// what the row filters and deflate make the most of.
class PicturePalette {
public:
    static constexpr int kMaxColors = 256;

    // The palette of picture, or none when it has more than kMaxColors distinct colours (or
    // no pixel at all). One pass over the planes; it stops at the 257th colour.
    static std::optional<PicturePalette> of(const BitmapImage& picture);

    const std::vector<ColorBytes>& colors() const { return palette; }

    // indices[c] = the index of the pixel at (row, c), row counted from the top, for every
    // column of picture, which must be the picture this palette was made of: a colour that is
    // not in the palette gets index 0.
    void indicesOfRow(const BitmapImage& picture, int row, unsigned char* indices) const;

private:
    struct Release {
        void operator()(unsigned char* table) const { std::free(table); }
    };

    PicturePalette() = default;

    std::vector<ColorBytes> palette;
    // The index of every colour 0xRRGGBB: one load a pixel, without a probe or a branch. It
    // takes 16 MiB of address space, but only the pages of the colours in use are ever touched
    // (256 pages at most), and calloc hands out untouched zero pages.
    std::unique_ptr<unsigned char, Release> indexOfColor;
};

#endif
