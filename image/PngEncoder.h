#ifndef HEATMAP_IMAGE_PNGENCODER_H
#define HEATMAP_IMAGE_PNGENCODER_H

// Only in builds with PNG output (kHasPng), which link zlib.
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "core/Color.h"
#include "core/Workers.h"
#include "image/PngPieces.h"
#include "image/PngWriteError.h"

// Pixels [firstColumn, firstColumn + count) of row `row` of a picture (row 0 the top line), into
// pixels: palette indices, one byte a pixel, for an indexed file; red, green and blue, three
// bytes a pixel, for a true-colour one. Called on several workers at once, for rows in any
// order, some of them more than once and in parts: the pixels must depend on the arguments
// alone. An exception it throws reaches the caller of the encoder.
using PngPixels = std::function<void(int row, int firstColumn, int count, unsigned char* pixels)>;

// Writes 8-bit PNG files whose rows are filtered and deflated on every worker, in pieces of
// pieces.filteredBytes of the filtered rows (a cut may fall inside a row): the file's bytes
// depend on the pixels and on the piece size, never on the number of workers. Each row is
// filtered with up (each byte less the byte above it) and deflated with zlib's run-length
// strategy, the defaults of the tests' libpng writer (tests/support/PngWriter), chosen by
// measuring (bench/README.md). Each piece becomes one IDAT chunk. Memory: each worker holds
// about four pieces' worth (ParallelDeflate) and two rows, or for rows longer than a piece two
// stretches of rows as long as a piece and its dictionary; never a whole picture.
//
// A call writes the whole file or throws, perhaps after part of one, which the caller then
// discards. Neither flushes nor closes the stream. Throws what that PngWriter throws for the
// same calls: std::invalid_argument for arguments it refuses, before any byte is written, or
// for an index beyond the palette (the first in the file, whatever the number of workers);
// std::bad_alloc; PngWriteError when the stream fails; an exception of the stream or of the
// pixels passes through as it is.
class PngEncoder {
public:
    explicit PngEncoder(const Workers& workers, PngPieces pieces = {});   // pieces: 1 byte to 1 GiB

    // Colour type 3: width x height indices into palette (1 to 256 colours). With a
    // transparentIndex, that entry alone is fully transparent (a tRNS chunk) and the rest
    // opaque. width and height are 1 to 2^31 - 1.
    void writeIndexed(std::ostream& out, int width, int height, const std::vector<ColorBytes>& palette,
                      std::optional<int> transparentIndex, const PngPixels& pixels) const;

    // Colour type 2: width x height pixels of red, green and blue. With a transparentColor,
    // pixels of that colour alone are fully transparent (a tRNS chunk, a colour key): the
    // caller makes sure no other pixel has it.
    void writeTrueColor(std::ostream& out, int width, int height, const PngPixels& pixels,
                        std::optional<ColorBytes> transparentColor = std::nullopt) const;

private:
    const Workers& workers;
    PngPieces pieces;
};

#endif
