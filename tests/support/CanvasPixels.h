#ifndef HEATMAP_TESTS_SUPPORT_CANVASPIXELS_H
#define HEATMAP_TESTS_SUPPORT_CANVASPIXELS_H

// What the tests of the canvas share: the program's pictures decoded to pixels (BMP through the
// reader, PNG through libpng), matrices as counts-mode text, runs of the program on them, and
// where a picture lies inside a canvas. For tests that link libpng.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/Color.h"
#include "image/BitmapImage.h"
#include "support/Files.h"
#include "support/RunConverter.h"

using Rgb = std::tuple<int, int, int>;
inline const Rgb kWhite{255, 255, 255};

inline Rgb rgbOf(ColorBytes c) { return {c.red, c.green, c.blue}; }

// A decoded picture, row 0 on top; alpha is 255 but where a PNG makes a pixel transparent.
struct Pixels {
    int width = 0, height = 0;
    std::vector<Rgb> rgb;
    std::vector<int> alpha;
    Rgb at(int row, int column) const { return rgb[static_cast<std::size_t>(row) * width + column]; }
};

inline Pixels fromBmp(const std::string& bytes) {
    std::istringstream in(bytes);
    BitmapImage image(in);
    Pixels pixels;
    pixels.width = image.getColumns();
    pixels.height = image.getRows();
    for (int row = 0; row < pixels.height; ++row) {
        const int planeRow = pixels.height - 1 - row;
        for (int column = 0; column < pixels.width; ++column) {
            pixels.rgb.emplace_back(image.redPlane().get(planeRow, column), image.greenPlane().get(planeRow, column),
                                    image.bluePlane().get(planeRow, column));
            pixels.alpha.push_back(255);
        }
    }
    return pixels;
}

// Through libpng's simplified reader, which expands a palette and its tRNS chunk; colorType
// gets the file's own colour type.
inline Pixels fromPng(const std::string& bytes, int* colorType = nullptr) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Pixels pixels;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        ADD_FAILURE() << "libpng cannot read the file: " << image.message;
        return pixels;
    }
    if (colorType) *colorType = (image.format & PNG_FORMAT_FLAG_COLORMAP) ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        ADD_FAILURE() << "libpng cannot read the file: " << image.message;
        return pixels;
    }
    pixels.width = static_cast<int>(image.width);
    pixels.height = static_cast<int>(image.height);
    for (std::size_t k = 0; k + 3 < buffer.size(); k += 4) {
        pixels.rgb.emplace_back(buffer[k], buffer[k + 1], buffer[k + 2]);
        pixels.alpha.push_back(buffer[k + 3]);
    }
    return pixels;
}

// The counts-mode text as a table, with a hole (nan) in every 37th cell.
inline std::string withHoles(const std::string& countsText) {
    std::istringstream counts(countsText);
    std::ostringstream holes;
    int rows = 0, columns = 0;
    counts >> rows >> columns;
    for (int k = 0; k < rows * columns; ++k) {
        std::string value;
        counts >> value;
        holes << (k % 37 == 5 ? "nan" : value) << ((k + 1) % columns == 0 ? "\n" : " ");
    }
    return holes.str();
}

// Checks that png shows bmp's pixels, but where it is transparent, which only the missing
// cells' grey may be; the number of those transparent pixels.
inline int transparentShowingBmp(const Pixels& png, const Pixels& bmp) {
    EXPECT_EQ(png.width, bmp.width);
    EXPECT_EQ(png.height, bmp.height);
    if (png.rgb.size() != bmp.rgb.size()) return 0;
    int transparent = 0;
    for (std::size_t k = 0; k < png.rgb.size(); ++k) {
        if (png.alpha[k] == 0) {
            ++transparent;
            EXPECT_EQ(bmp.rgb[k], Rgb(128, 128, 128)) << "a transparent pixel that is not a missing cell";
            continue;
        }
        if (png.alpha[k] != 255 || png.rgb[k] != bmp.rgb[k]) {
            ADD_FAILURE() << "pixel " << k % png.width << ", " << k / png.width << " differs from the BMP file's";
            return transparent;
        }
    }
    return transparent;
}

// rows x columns of values that differ from cell to cell (a fixed seed), from low to high,
// as counts-mode text.
inline std::string matrixText(int rows, int columns, double low, double high, unsigned seed = 5) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(low, high);
    std::ostringstream text;
    text << rows << " " << columns << "\n";
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) text << value(random) << " ";
        text << "\n";
    }
    return text.str();
}

struct Converted {
    RunResult result;
    Pixels pixels;
};

// Converts text with the options, into a BMP file unless they say png.
inline Converted convert(const std::string& text, const std::vector<std::string>& options, TempDir& dir) {
    dir.write("in.txt", text);
    std::vector<std::string> args = options;
    const bool png = std::find(args.begin(), args.end(), "png") != args.end();
    const std::string output = dir.path(png ? "out.png" : "out.bmp");
    args.push_back(dir.path("in.txt"));
    args.push_back(output);
    Converted run{runProgram(args, output), {}};
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
    if (run.result.exitCode == 0) run.pixels = png ? fromPng(run.result.outputBytes) : fromBmp(run.result.outputBytes);
    return run;
}

// Every place where picture lies inside canvas pixel for pixel, as (row, column) of its top left.
inline std::vector<std::pair<int, int>> placesOf(const Pixels& picture, const Pixels& canvas) {
    std::vector<std::pair<int, int>> places;
    for (int top = 0; top + picture.height <= canvas.height; ++top)
        for (int left = 0; left + picture.width <= canvas.width; ++left) {
            bool same = true;
            for (int row = 0; row < picture.height && same; ++row)
                for (int column = 0; column < picture.width && same; ++column)
                    same = canvas.at(top + row, left + column) == picture.at(row, column);
            if (same) places.emplace_back(top, left);
        }
    return places;
}

#endif
