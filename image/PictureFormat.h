#ifndef HEATMAP_IMAGE_PICTUREFORMAT_H
#define HEATMAP_IMAGE_PICTUREFORMAT_H

#include <cstdint>

// The formats a picture is written in, and what each can hold. The stages that read the input
// ask here, so that they can refuse a shape as soon as they know it without knowing a format.
enum class PictureFormat { Bmp, Png };

// "BMP" or "PNG", as messages name the format.
const char* formatName(PictureFormat format);

// Whether a picture of width x height pixels can be a file of the format: a BMP file at most
// 4 GiB (its sizes are 32-bit fields), a PNG file at least one pixel and at most 2^31 - 1
// pixels a side, which is also the longest side of any picture of this program.
bool fitsFormat(PictureFormat format, std::uint64_t width, std::uint64_t height);

// The same for rows x columns cells of pixelsPerCell x pixelsPerCell pixels (1 to 65535).
bool cellsFitFormat(PictureFormat format, std::uint64_t rows, std::uint64_t columns, int pixelsPerCell);

#endif
