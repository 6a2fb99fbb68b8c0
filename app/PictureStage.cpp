#include "app/PictureStage.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>
#include <optional>
#include <vector>

#include "app/Messages.h"
#include "image/BitmapImage.h"
#include "image/Paint.h"
#if defined(HEATMAP_PNG) && HEATMAP_PNG
#include "image/PngPicture.h"
#include "image/PngWriter.h"
#endif

namespace {

// The longest BMP line that is painted in bands.
constexpr std::uint64_t kBmpBandBytes = std::uint64_t(1) << 20;

// The bytes of BMP lines a worker paints at once, where a line is shorter. Smaller bands than
// this take the file's lock more often; larger ones keep the other writers waiting longer for
// it (on 15 threads, 256 KiB bands fill a new file in four fifths of the time of 1 MiB ones).
constexpr std::uint64_t kBmpBandTarget = std::uint64_t(256) << 10;

// The largest side a PNG file states in its header, and a picture's side in this program.
constexpr std::uint64_t kLongestSide = INT_MAX;

}  // namespace

bool PictureLimits::fits(std::uint64_t rows, std::uint64_t columns) const {
    // Divide rather than multiply: a count times 65535 pixels cannot overflow, but a reader of
    // this check should not have to work that out.
    const std::uint64_t n = static_cast<std::uint64_t>(pixelsPerCell);
    if (rows > kLongestSide / n || columns > kLongestSide / n) return false;
    if (format == PictureFormat::Png) return rows > 0 && columns > 0;
    return fitsInBmp(static_cast<int>(rows * n), static_cast<int>(columns * n));
}

std::string PictureLimits::refusal(std::uint64_t rows, std::uint64_t columns, const char* fileName) const {
    const std::string picture = "A picture of " + counted(rows, "row") + " and " + counted(columns, "column") +
                                " from " + fileName;
    const char* formatName = format == PictureFormat::Png ? "PNG" : "BMP";
    if (format == PictureFormat::Png && (rows == 0 || columns == 0))
        return picture + " cannot be a PNG file, which has no empty pictures";
    const std::string enlarged = pixelsPerCell > 1 ? " at " + std::to_string(pixelsPerCell) + " x " +
                                                         std::to_string(pixelsPerCell) + " pixels a cell"
                                                   : "";
    return picture + enlarged + " is too large for a " + formatName + " file";
}

namespace {

// Whether the BMP file is painted in bands of lines: on one worker too, since then the
// picture never needs planes of its own, 3 bytes a cell that the kernel would have to clear
// first. A line longer than a band goes out whole, stretch by stretch, the old way.
bool paintsBmpInBands(int lines, std::uint64_t lineBytes) {
    return lines > 1 && lineBytes > 0 && lineBytes <= kBmpBandBytes;
}

}  // namespace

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
    const auto paintBands = [&](int) {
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

ColorBytes missingColorOf(const Options& options) {
    return options.missingColorGiven ? options.missingColor : defaultMissingColor(options.colors);
}

namespace {

void writeBmp(const Matrix<float>& values, const ColorMap& colors, const Palette& palette, int pixelsPerCell,
              OutputFile& output, const Workers& workers) {
    const int lines = values.getRows() * pixelsPerCell;
    const int width = values.getColumns() * pixelsPerCell;
    if (paintsBmpInBands(lines, paddedRowBytes(width))) {
        const auto paintLines = [&](int first, int count, unsigned char* to) {
            paintBmpLines(values, colors, palette, pixelsPerCell, first, count, to);
        };
        writeBmpInBands(lines, width, paintLines, output, workers);
        return;
    }
    BitmapImage picture(lines, width);
    paint(values, colors, palette, pixelsPerCell, picture);
    picture.output(output.stream());
}

}  // namespace

bool writePicture(const Matrix<float>& values, const ColorMap& colors, const Options& options, bool anyMissing,
                  OutputFile& output, const Workers& workers, const PngPieces& pngPieces) {
    const std::optional<ColorBytes> missingColor = anyMissing ? std::optional(missingColorOf(options)) : std::nullopt;
    if (options.pictureFormat == PictureFormat::Png) {
#if defined(HEATMAP_PNG) && HEATMAP_PNG
        try {
            writePngPicture(output.stream(), values, colors, options.colors,
                            missingColor ? std::optional(PngMissing{*missingColor, !options.missingColorGiven})
                                         : std::nullopt,
                            options.pixelsPerCell, workers, pngPieces);
        } catch (const PngWriteError&) {
            return false;
        }
        return true;
#else
        (void)pngPieces;
        return false;   // the command line refuses --format=png in a build without libpng
#endif
    }
    writeBmp(values, colors, Palette{entryBytes(options.colors), missingColor}, options.pixelsPerCell, output, workers);
    return true;
}
