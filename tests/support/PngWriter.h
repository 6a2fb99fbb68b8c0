#ifndef HEATMAP_TESTS_SUPPORT_PNGWRITER_H
#define HEATMAP_TESTS_SUPPORT_PNGWRITER_H

// For the tests and the benchmarks alone, in builds where libpng is found: they write PNG files
// through libpng to check and measure the program's own encoder (image/PngEncoder) against.
// png.h stays out of this header.
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "core/Color.h"
#include "image/PngWriteError.h"

// The row filter, which predicts each byte from its neighbours before deflate: Sub from the
// pixel to the left, Up from the one above, Average from both, Paeth from the closest of left,
// above and upper left. All lets libpng try every filter on each row and keep the one whose
// result looks most compressible, at several times the cost.
enum class PngFilter { None, Sub, Up, Average, Paeth, All };

// How deflate looks for repeats. Automatic is libpng's choice (zlib's filtered strategy for
// filtered rows, its default search otherwise), at compressionLevel; Rle finds only runs of one
// byte, which is most of what a filtered heat map holds; HuffmanOnly looks for no repeats at
// all. With Rle and HuffmanOnly, every level but 0 (stored) compresses alike.
enum class PngStrategy { Automatic, Rle, HuffmanOnly };

// The defaults come from measuring speed against size on heat maps of smooth data with and
// without noise (bench/README.md, "PNG encoding"): the up filter with runs is as fast as any
// setting that does well on both; on noisy data it is as small as level 9, which takes eight
// times as long, and on clean data a quarter to 40% larger than level 6, which takes 2.6 to 6
// times as long.
struct PngSettings {
    int compressionLevel = 6;   // zlib's: 0 stores, 1 to 9 search ever harder (Automatic only)
    PngFilter filter = PngFilter::Up;
    PngStrategy strategy = PngStrategy::Rle;
};

// Fills pixels with row `row` of the picture, row 0 being the top line: width palette indices
// for an indexed file, 3 * width bytes (red, green, blue, pixel after pixel) for a true-colour
// one. Called once for each row, top to bottom; an exception it throws leaves the writer as any
// other failure does, and reaches the caller unchanged.
using PngRowSource = std::function<void(int row, unsigned char* pixels)>;

// Writes 8-bit PNG files to a stream through libpng. A call writes the whole file or throws,
// perhaps after part of one: the caller then discards the output, as it does a BMP file's.
// Neither flushes nor closes the stream.
//
// Errors: std::invalid_argument for a call that breaks the rules below, before any byte is
// written (except an index beyond the palette, found in the row that holds it);
// std::bad_alloc when memory runs out; PngWriteError when the stream fails or libpng reports
// an error; an exception of the stream (one with exceptions() set) or of the row source passes
// through as it is.
class PngWriter {
public:
    explicit PngWriter(PngSettings settings = {});   // throws std::invalid_argument for a level outside 0..9

    // Colour type 3: width x height indices into palette (1 to 256 colours). With a
    // transparentIndex, that entry alone is fully transparent (a tRNS chunk) and the rest
    // opaque. width and height are at least 1 (the caller refuses empty pictures), at most 2^31 - 1.
    void writeIndexed(std::ostream& out, int width, int height, const std::vector<ColorBytes>& palette,
                      std::optional<int> transparentIndex, const PngRowSource& rows) const;

    // Colour type 2: width x height pixels of red, green and blue.
    void writeTrueColor(std::ostream& out, int width, int height, const PngRowSource& rows) const;

private:
    PngSettings settings;
};

#endif
