/*
 * Paints a matrix, or the canvas that frames it, into an image the caller owns. The BMP painters
 * make the pixels a band at a time on the workers, and each line is then copied into the image
 * with its order changed: bottom-up to top-down, BGR to RGB. Alpha starts at 255, and a last pass
 * over the picture's box makes the missing cells transparent when no colour was given for them.
 */
#include "lib/MemoryPicture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "stages/PictureStage.h"
#include "image/BitmapImage.h"
#include "image/BmpLines.h"
#include "image/CanvasBmp.h"
#include "image/Paint.h"

namespace {

// The BMP lines a worker paints at once, about this many bytes of them.
constexpr std::uint64_t kBandBytes = std::uint64_t(256) << 10;

}  // namespace

bool MemoryPicture::write(const Matrix<float>& values, const ColorMap& colors, const Options& options,
                          bool anyMissing, const Canvas* canvas) {
    const int pixelsPerCell = options.pixelsPerCell;
    const Palette palette{entryBytes(options.colors), anyMissing ? std::optional(missingColorOf(options)) : std::nullopt};
    const BmpLinePainter picture = [&](int first, int count, unsigned char* to) {
        paintBmpLines(values, colors, palette, pixelsPerCell, first, count, to);
    };
    // The canvas painter calls the picture's painter for the lines it needs. Both lambdas hold
    // references to locals, so they are good only until write returns.
    const BmpLinePainter canvasLines = [&](int first, int count, unsigned char* to) {
        paintCanvasBmpLines(*canvas, picture, first, count, to);
    };
    const BmpLinePainter& lines = canvas ? canvasLines : picture;
    // The picture's sides times pixelsPerCell fit an int: PictureLimits let them through.
    const int width = canvas ? canvas->getWidth() : values.getColumns() * pixelsPerCell;
    const int height = canvas ? canvas->getHeight() : values.getRows() * pixelsPerCell;
    image.width = width;
    image.height = height;
    image.channels = alpha ? 4 : 3;
    const std::size_t channels = static_cast<std::size_t>(image.channels);
    // The 255 is what leaves alpha opaque: the bands write three channels and step over the
    // fourth.
    image.pixels.assign(std::size_t(width) * std::size_t(height) * channels, 255);
    if (width == 0 || height == 0) return true;
    const std::uint64_t lineBytes = paddedRowBytes(width);
    // A line longer than a band still gets a band of its own. At width 1000 a line takes 3000
    // bytes, so 262144 / 3000 gives 87 lines, and 1000 lines make 12 bands, the last of 43.
    const std::uint64_t bandLines = std::max<std::uint64_t>(1, kBandBytes / lineBytes);
    const std::uint64_t bands = (std::uint64_t(height) + bandLines - 1) / bandLines;
    workers.forBands(bands, 1, [&](std::uint64_t begin, std::uint64_t end) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(bandLines * lineBytes + 1));
        for (std::uint64_t band = begin; band < end; ++band) {
            const int first = static_cast<int>(band * bandLines);
            const int count = std::min(static_cast<int>(bandLines), height - first);
            lines(first, count, bytes.data());
            for (int line = 0; line < count; ++line) {   // BMP lines count from the bottom, BGR
                const unsigned char* from = bytes.data() + std::size_t(line) * lineBytes;
                std::uint8_t* to = image.pixels.data() + std::size_t(height - 1 - (first + line)) * width * channels;
                for (int x = 0; x < width; ++x, from += 3, to += channels) {
                    to[0] = from[2];
                    to[1] = from[1];
                    to[2] = from[0];
                }
            }
        }
    });
    if (alpha && anyMissing && !options.missingColorGiven)
        clearMissing(values, pixelsPerCell, canvas ? canvas->picture() : CanvasBox{0, 0, width, height});
    return true;
}

// Steps four bytes a pixel, so it may run only on an image with alpha. With 3 pixels a cell, the
// pixel at x = 7 belongs to cell column 2.
void MemoryPicture::clearMissing(const Matrix<float>& values, int pixelsPerCell, const CanvasBox& box) {
    for (int y = 0; y < box.height; ++y) {
        const float* row = values.row(y / pixelsPerCell);
        std::uint8_t* pixel = image.pixels.data() + (std::size_t(box.top + y) * image.width + box.left) * 4;
        for (int x = 0; x < box.width; ++x, pixel += 4)
            if (std::isnan(row[x / pixelsPerCell])) pixel[3] = 0;
    }
}
