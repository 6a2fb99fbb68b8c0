#ifndef HEATMAP_IMAGE_BMPLINES_H
#define HEATMAP_IMAGE_BMPLINES_H

#include <functional>

// Paints lines [first, first + count) of a BMP file's pixels, counted from the bottom line as
// the file stores them, into to: each line's pixels (blue, green, red) and its zero padding,
// paddedRowBytes(width) bytes a line, with one byte to spare after the last line. Called on
// several workers at once, each with lines of its own.
using BmpLinePainter = std::function<void(int first, int count, unsigned char* to)>;

#endif
