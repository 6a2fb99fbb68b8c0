// Writes the PNG files that png_decode_check.py hands to independent readers, and a list of
// them: png_samples DIR writes DIR/*.png and DIR/manifest.txt, one line per file:
//     NAME indexed WIDTH HEIGHT PALETTE_SIZE TRANSPARENT_INDEX (-1 for none)
//     NAME truecolor WIDTH HEIGHT
//     NAME picture WIDTH HEIGHT          (NAME.bmp beside it holds the same pixels)
// The patterns are those of PngFiles.h, which the script computes again on its own.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "colormap/ColorMap.h"
#include "colormap/ColorTables.h"
#include "core/Workers.h"
#include "image/CanvasPng.h"
#include "image/Paint.h"
#include "image/PngEncoder.h"
#include "support/Images.h"
#include "support/PngWriter.h"

namespace {

class Samples {
public:
    explicit Samples(const std::string& dir) : dir(dir), manifest(dir + "/manifest.txt") {}

    bool good() const { return manifest.good(); }

    void indexed(const std::string& name, const PngSettings& settings, int width, int height, int paletteSize,
                 std::optional<int> transparent = std::nullopt) {
        std::ofstream out(dir + "/" + name + ".png", std::ios::binary);
        PngWriter(settings).writeIndexed(out, width, height, patternPalette(paletteSize), transparent,
                                         [=](int row, unsigned char* indices) {
                                             for (int c = 0; c < width; ++c)
                                                 indices[c] = static_cast<unsigned char>((16 * row + 7 * c) % paletteSize);
                                         });
        manifest << name << " indexed " << width << ' ' << height << ' ' << paletteSize << ' ' << transparent.value_or(-1) << '\n';
    }

    void trueColor(const std::string& name, const PngSettings& settings, int width, int height) {
        std::ofstream out(dir + "/" + name + ".png", std::ios::binary);
        PngWriter(settings).writeTrueColor(out, width, height, [=](int row, unsigned char* pixels) {
            for (int c = 0; c < width; ++c, pixels += 3) {
                pixels[0] = static_cast<unsigned char>(16 * row + c);
                pixels[1] = static_cast<unsigned char>(100 + c);
                pixels[2] = static_cast<unsigned char>(200 - row);
            }
        });
        manifest << name << " truecolor " << width << ' ' << height << '\n';
    }

    // The same patterns written by PngEncoder in pieces of pieceBytes on threads workers: an
    // indexed file of paletteSize colours, or with none a true-colour one.
    void encoded(const std::string& name, int width, int height, int paletteSize, std::optional<int> transparent,
                 std::size_t pieceBytes, int threads) {
        std::ofstream out(dir + "/" + name + ".png", std::ios::binary);
        const Workers workers(threads);
        const PngEncoder encoder(workers, PngPieces{pieceBytes});
        if (paletteSize == 0) {
            encoder.writeTrueColor(out, width, height, [](int row, int first, int count, unsigned char* pixels) {
                for (int c = first; c < first + count; ++c, pixels += 3) {
                    pixels[0] = static_cast<unsigned char>(16 * row + c);
                    pixels[1] = static_cast<unsigned char>(100 + c);
                    pixels[2] = static_cast<unsigned char>(200 - row);
                }
            });
            manifest << name << " truecolor " << width << ' ' << height << '\n';
            return;
        }
        encoder.writeIndexed(out, width, height, patternPalette(paletteSize), transparent,
                             [=](int row, int first, int count, unsigned char* indices) {
                                 for (int c = 0; c < count; ++c)
                                     indices[c] = static_cast<unsigned char>((16 * row + 7 * (first + c)) % paletteSize);
                             });
        manifest << name << " indexed " << width << ' ' << height << ' ' << paletteSize << ' ' << transparent.value_or(-1) << '\n';
    }

    // The heat map of values as the program writes it in each format. Missing cells, when
    // there are any, are opaque: the BMP file beside the PNG file has no transparency to compare.
    void picture(const std::string& name, const Matrix<float>& values, const ColorMap& colors,
                 std::optional<ColorBytes> missing, int pixelsPerCell) {
        const ColorTable table = *findColorTable("hot");
        std::ofstream png(dir + "/" + name + ".png", std::ios::binary);
        const Workers workers(1);
        writePngPicture(png, values, colors, table,
                        missing ? std::optional<PngMissing>(PngMissing{*missing, false}) : std::nullopt, pixelsPerCell,
                        workers);
        BitmapImage image(values.getRows() * pixelsPerCell, values.getColumns() * pixelsPerCell);
        paint(values, colors, Palette{entryBytes(table), missing}, pixelsPerCell, image);
        std::ofstream bmp(dir + "/" + name + ".bmp", std::ios::binary);
        image.output(bmp);
        manifest << name << " picture " << image.getColumns() << ' ' << image.getRows() << '\n';
    }

private:
    std::string dir;
    std::ofstream manifest;
};

PngSettings with(PngFilter filter, int level, PngStrategy strategy) {
    PngSettings settings;
    settings.filter = filter;
    settings.compressionLevel = level;
    settings.strategy = strategy;
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    Samples samples(argv[1]);
    if (!samples.good()) return 1;
    // Every small shape with the defaults; 200 colours, so that indices reach far into the palette.
    for (int height = 1; height <= 3; ++height)
        for (int width = 1; width <= 9; ++width) {
            const std::string shape = std::to_string(width) + "x" + std::to_string(height);
            samples.indexed("indexed_" + shape, PngSettings{}, width, height, 200);
            samples.trueColor("truecolor_" + shape, PngSettings{}, width, height);
        }
    // Each filter, level and strategy, at one pixel and at 9 x 3.
    const struct { const char* name; PngSettings settings; } settings[] = {
        {"none", with(PngFilter::None, 1, PngStrategy::Automatic)},
        {"sub", with(PngFilter::Sub, 1, PngStrategy::Automatic)},
        {"up", with(PngFilter::Up, 1, PngStrategy::Automatic)},
        {"average", with(PngFilter::Average, 1, PngStrategy::Automatic)},
        {"paeth", with(PngFilter::Paeth, 1, PngStrategy::Automatic)},
        {"all", with(PngFilter::All, 6, PngStrategy::Automatic)},
        {"stored", with(PngFilter::None, 0, PngStrategy::Automatic)},
        {"paeth9", with(PngFilter::Paeth, 9, PngStrategy::Automatic)},
        {"uprle", with(PngFilter::Up, 1, PngStrategy::Rle)},
        {"subhuffman", with(PngFilter::Sub, 1, PngStrategy::HuffmanOnly)},
    };
    for (const auto& setting : settings) {
        for (const auto& shape : {std::pair{1, 1}, std::pair{9, 3}}) {
            const std::string suffix = std::string("_") + setting.name + "_" + std::to_string(shape.first) + "x" +
                                       std::to_string(shape.second);
            samples.indexed("indexed" + suffix, setting.settings, shape.first, shape.second, 256);
            samples.trueColor("truecolor" + suffix, setting.settings, shape.first, shape.second);
        }
    }
    // One palette entry transparent: the first, one inside, the last.
    samples.indexed("transparent_first", PngSettings{}, 7, 3, 5, 0);
    samples.indexed("transparent_inside", PngSettings{}, 7, 3, 5, 3);
    samples.indexed("transparent_last", PngSettings{}, 7, 3, 5, 4);
    samples.indexed("transparent_1x1", PngSettings{}, 1, 1, 1, 0);
    // Past libpng's default limit of a million columns or rows.
    samples.indexed("wide", PngSettings{}, 1000003, 1, 256);
    samples.trueColor("tall", PngSettings{}, 1, 1000003);
    // PngEncoder's files on three threads: every small shape in pieces of two bytes, which cut
    // each row; many pieces with a cut inside most rows; rows longer than a piece.
    for (int height = 1; height <= 3; ++height)
        for (int width = 1; width <= 9; ++width) {
            const std::string shape = std::to_string(width) + "x" + std::to_string(height);
            samples.encoded("pieces_indexed_" + shape, width, height, 200, std::nullopt, 2, 3);
            samples.encoded("pieces_truecolor_" + shape, width, height, 0, std::nullopt, 2, 3);
        }
    samples.encoded("pieces_transparent_7x3", 7, 3, 5, 3, 1, 3);
    samples.encoded("pieces_indexed_many", 300, 200, 200, std::nullopt, 997, 3);
    samples.encoded("pieces_transparent_many", 300, 200, 7, 0, 997, 3);
    samples.encoded("pieces_truecolor_many", 300, 200, 0, std::nullopt, 997, 3);
    samples.encoded("pieces_indexed_long_rows", 15000, 3, 256, std::nullopt, 4096, 3);
    samples.encoded("pieces_truecolor_long_rows", 15000, 3, 0, std::nullopt, 4096, 3);
    // Heat maps as the program writes them: indexed; enlarged, with a missing cell in every
    // eleven, indexed with the missing colour first; and every entry of the table with missing
    // cells too, which leaves no room in a palette: true colour.
    Matrix<float> values(23, 37);
    ColorMap colors;
    for (int i = 0; i < 23; ++i)
        for (int j = 0; j < 37; ++j) {
            values.get(i, j) = float(std::sin(0.3 * j) * std::cos(0.2 * i) + 0.01 * i * j);
            colors.bound(values.get(i, j));
        }
    samples.picture("heat_map", values, colors, std::nullopt, 1);
    for (int k = 0; k < 23 * 37; k += 11) values.get(k / 37, k % 37) = std::nanf("");
    samples.picture("heat_map_missing", values, colors, ColorBytes{0, 128, 255}, 3);
    Matrix<float> ramp(4, 300);
    ColorMap rampColors;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 300; ++j) {
            ramp.get(i, j) = i == 1 && j % 5 == 0 ? std::nanf("") : float(j);
            rampColors.bound(ramp.get(i, j));
        }
    samples.picture("heat_map_true_colour", ramp, rampColors, ColorBytes{0, 128, 255}, 1);
    return samples.good() ? 0 : 1;
}
