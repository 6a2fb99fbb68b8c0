#include "stages/PictureStage.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <vector>

#include "app/Messages.h"
#include "heatmap/Features.h"
#include "image/BitmapImage.h"
#include "image/CanvasBmp.h"
#include "image/CanvasPng.h"
#include "image/Paint.h"
#include "image/PngWriteError.h"

namespace {

// The bytes of BMP lines a worker paints at once, where a line is shorter: a longer line is a
// band of its own. Smaller bands than this take the file's lock more often; larger ones keep
// the other writers waiting longer for it (on 15 threads, 256 KiB bands fill a new file in four
// fifths of the time of 1 MiB ones).
constexpr std::uint64_t kBmpBandTarget = std::uint64_t(256) << 10;

}  // namespace

std::string PictureLimits::refusal(std::uint64_t rows, std::uint64_t columns, const char* fileName) const {
    if (format == PictureFormat::Png && (rows == 0 || columns == 0))
        return "A picture of " + counted(rows, "row") + " and " + counted(columns, "column") + " from " + fileName +
               " cannot be a PNG file, which has no empty pictures";
    const std::string enlarged = pixelsPerCell > 1 ? " at " + std::to_string(pixelsPerCell) + " x " +
                                                         std::to_string(pixelsPerCell) + " pixels a cell"
                                                   : "";
    return pictureTooLarge(rows, columns, fileName, enlarged, format);
}

std::string pictureTooLarge(std::uint64_t rows, std::uint64_t columns, const char* fileName, const std::string& how,
                            PictureFormat format) {
    return "A picture of " + counted(rows, "row") + " and " + counted(columns, "column") + " from " + fileName + how +
           " is too large for a " + formatName(format) + " file";
}

ColorBytes missingColorOf(const Options& options) {
    return options.missingColorGiven ? options.missingColor : defaultMissingColor(options.colors);
}

void writeBmpInBands(int lines, int width, const BmpLinePainter& paintLines, OutputFile& output,
                     const Workers& workers) {
    const std::uint64_t lineBytes = paddedRowBytes(width);
    const std::string header = bmpHeader(lines, width);
    const bool positional = output.canWriteAt();
    if (positional) {
        output.reserve(header.size() + static_cast<std::uint64_t>(lines) * lineBytes);
        output.writeAt(header.data(), header.size(), 0);
    }
    else output.stream().write(header.data(), static_cast<std::streamsize>(header.size()));
    if (lines == 0 || lineBytes == 0) return;   // an empty picture is its header
    // A band of about kBmpBandTarget, and no more lines than the picture has: a buffer sized
    // to the work, so that a small picture takes little memory on any number of workers.
    const int bandLines = static_cast<int>(std::min<std::uint64_t>(std::max<std::uint64_t>(1, kBmpBandTarget / lineBytes),
                                                                   static_cast<std::uint64_t>(lines)));
    const int bands = (lines + bandLines - 1) / bandLines;
    const auto bandSize = [&](std::uint64_t band) {
        const int first = static_cast<int>(band) * bandLines;
        return static_cast<std::size_t>(std::min(bandLines, lines - first)) * lineBytes;
    };
    // Without positions, the bands go out in order, each from the buffer of the worker that
    // painted it, which waits until it has gone before it paints the next.
    std::vector<const char*> bandBytes(static_cast<std::size_t>(bands), nullptr);
    InOrder inOrder([&](std::uint64_t band) {
        output.stream().write(bandBytes[band], static_cast<std::streamsize>(bandSize(band)));
        return true;
    });
    std::atomic<int> next{0};
    std::atomic<int> painted{0};
    const auto paintBands = [&](int worker) {
        // No more buffers than bands: a picture of a few long lines (a line may take gigabytes)
        // holds no more memory than its file.
        if (worker >= bands) return;
        // A worker that cannot get its buffer takes no band and leaves its share to the others:
        // a picture one worker could paint never fails for want of memory on more.
        std::vector<unsigned char> bytes;
        try {
            bytes.resize(static_cast<std::size_t>(bandLines) * lineBytes + 1);
        } catch (const std::bad_alloc&) {
            return;
        }
        try {
            const char* data = reinterpret_cast<const char*>(bytes.data());
            for (int band; (band = next.fetch_add(1)) < bands; ++painted) {
                const int first = band * bandLines;
                const std::size_t size = bandSize(static_cast<std::uint64_t>(band));
                paintLines(first, std::min(bandLines, lines - first), bytes.data());
                if (positional) {
                    output.writeAt(data, size, header.size() + std::uint64_t(first) * lineBytes);
                    continue;
                }
                bandBytes[static_cast<std::size_t>(band)] = data;
                inOrder.done(static_cast<std::uint64_t>(band));
                if (!inOrder.taken(static_cast<std::uint64_t>(band))) return;
            }
        } catch (...) {
            inOrder.fail();
            throw;
        }
    };
    workers.run(paintBands);
    // Where no worker got a buffer (the threads' stacks took the memory), the caller's thread
    // paints them all once the others have ended, as on one thread.
    if (painted < bands) paintBands(0);
    if (painted < bands) throw std::bad_alloc();
}

bool writePictureThrough(const Matrix<float>& values, const ColorMap& colors, const Options& options, bool anyMissing,
                         const Canvas* canvas, std::ostream& pngOut, const Workers& workers, const PngPieces& pngPieces,
                         const BmpWriter& writeBmp) {
    const int pixelsPerCell = options.pixelsPerCell;
    // PictureLimits let the picture through: each side times pixelsPerCell fits an int.
    std::optional<Canvas> alone;
    if (!canvas) alone = Canvas::pictureAlone(values.getColumns() * pixelsPerCell, values.getRows() * pixelsPerCell);
    const Canvas& drawn = canvas ? *canvas : *alone;
    const std::optional<ColorBytes> missingColor = anyMissing ? std::optional(missingColorOf(options)) : std::nullopt;
    if (options.pictureFormat == PictureFormat::Png) {
        if constexpr (kHasPng) {
            try {
                writeCanvasPng(pngOut, drawn, values, colors, options.colors,
                               missingColor ? std::optional(PngMissing{*missingColor, !options.missingColorGiven})
                                            : std::nullopt,
                               pixelsPerCell, workers, pngPieces);
            } catch (const PngWriteError&) {
                return false;
            }
            return true;
        }
        return false;   // the command line refuses --format=png in a build without PNG output
    }
    const Palette palette{entryBytes(options.colors), missingColor};
    const BmpLinePainter picture = [&](int first, int count, unsigned char* to) {
        paintBmpLines(values, colors, palette, pixelsPerCell, first, count, to);
    };
    writeBmp(drawn.getHeight(), drawn.getWidth(), [&](int first, int count, unsigned char* to) {
        paintCanvasBmpLines(drawn, picture, first, count, to);
    });
    return true;
}

bool writePicture(const Matrix<float>& values, const ColorMap& colors, const Options& options, bool anyMissing,
                  OutputFile& output, const Workers& workers, const PngPieces& pngPieces, const Canvas* canvas) {
    return writePictureThrough(values, colors, options, anyMissing, canvas, output.stream(), workers, pngPieces,
                               [&](int lines, int width, const BmpLinePainter& paintLines) {
                                   writeBmpInBands(lines, width, paintLines, output, workers);
                               });
}
