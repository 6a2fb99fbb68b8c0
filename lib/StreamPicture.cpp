/*
 * Sends the finished picture to an output stream in file order. The shared picture writer gets the
 * stream for its own output and a callback for BMP, which paints bands in parallel and writes them
 * one after another. Memory stays at about one band a worker, however tall the picture is, and a
 * stream that fails stops the rounds.
 */
#include "lib/StreamPicture.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "stages/PictureStage.h"
#include "image/BitmapImage.h"

namespace {

// The BMP lines of a band, about this many bytes of them.
constexpr std::uint64_t kBandBytes = std::uint64_t(256) << 10;

}  // namespace

bool StreamPicture::write(const Matrix<float>& values, const ColorMap& colors, const Options& options,
                          bool anyMissing, const Canvas* canvas) {
    const PngPieces pieces;
    const bool written = writePictureThrough(values, colors, options, anyMissing, canvas, out, workers, pieces,
                                             [&](int lines, int width, const BmpLinePainter& paintLines) {
                                                 writeBmp(lines, width, paintLines);
                                             });
    // The stream's state counts too, because writeBmp returns nothing and a failed write shows
    // only there.
    return written && static_cast<bool>(out);
}

void StreamPicture::writeBmp(int lines, int width, const BmpLinePainter& paintLines) {
    const std::string header = bmpHeader(lines, width);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    const std::uint64_t lineBytes = paddedRowBytes(width);
    if (lines == 0 || lineBytes == 0) return;
    // At least one line, and no more than the picture has, so a small picture doesn't get buffers
    // larger than it needs.
    const int bandLines = static_cast<int>(std::min<std::uint64_t>(std::max<std::uint64_t>(1, kBandBytes / lineBytes),
                                                                   static_cast<std::uint64_t>(lines)));
    const std::size_t rounds = static_cast<std::size_t>(workers.count());
    std::vector<std::vector<unsigned char>> bands(rounds);
    // 64-bit: a round of bands may reach beyond the last line, and beyond an int.
    for (std::int64_t first = 0; first < lines && out; first += std::int64_t(bandLines) * std::int64_t(rounds)) {
        // Band k is painted into bands[k] alone, so the workers share no buffer. The buffers are
        // kept from round to round.
        workers.forBands(rounds, 1, [&](std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t k = begin; k < end; ++k) {
                const std::int64_t from = first + std::int64_t(k) * bandLines;
                if (from >= lines) continue;
                bands[k].resize(static_cast<std::size_t>(bandLines * lineBytes + 1));
                paintLines(static_cast<int>(from), static_cast<int>(std::min<std::int64_t>(bandLines, lines - from)),
                           bands[k].data());
            }
        });
        // Writing waits until the round is painted, which keeps the lines in order. With 100
        // lines, bands of 30 and 4 workers, the bands start at 0, 30, 60 and 90, and the last
        // writes 10 lines.
        for (std::size_t k = 0; k < rounds; ++k) {
            const std::int64_t from = first + std::int64_t(k) * bandLines;
            if (from >= lines) break;
            const std::uint64_t bandBytes = static_cast<std::uint64_t>(std::min<std::int64_t>(bandLines, lines - from)) * lineBytes;
            out.write(reinterpret_cast<const char*>(bands[k].data()), static_cast<std::streamsize>(bandBytes));
        }
    }
}
