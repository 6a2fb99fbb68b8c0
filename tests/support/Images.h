#ifndef HEATMAP_TESTS_SUPPORT_IMAGES_H
#define HEATMAP_TESTS_SUPPORT_IMAGES_H

// What the tests and the fuzz targets do with pictures: write one to bytes, fill one with a
// pattern that shows swapped planes or rows, paint one the plain way, and compare two plane by
// plane.
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "image/BitmapImage.h"

inline std::string bytesOf(BitmapImage& image) {
    std::ostringstream out;
    image.output(out);
    return out.str();
}

// Bytes that differ by plane, row and column, so a swapped plane or row shows:
// red = 16 * planeRow + column, green = 100 + column, blue = 200 - planeRow (modulo 256).
inline void paintPattern(BitmapImage& image) {
    for (int s = 0; s < image.getRows(); ++s)
        for (int c = 0; c < image.getColumns(); ++c)
            image.set(s, c, static_cast<unsigned char>(16 * s + c), static_cast<unsigned char>(100 + c),
                      static_cast<unsigned char>(200 - s));
}

// The plain way to paint, which the fast painter must match: one getColor and one
// set(row, column, Color) per cell.
inline void paintOneByOne(const Matrix<float>& values, const ColorMap& colors, BitmapImage& picture) {
    for (int i = 0; i < values.getRows(); ++i)
        for (int j = 0; j < values.getColumns(); ++j) picture.set(i, j, colors.getColor(values.get(i, j)));
}

// Where actual first differs from expected, as a phrase for a message ("the green plane at
// plane row 1 (row 0 from the top), column 2: 101 instead of 102"); empty when the shapes and
// every byte of the three planes agree. Plane rows count from the bottom, as the planes do.
inline std::string planeDifference(BitmapImage& actual, BitmapImage& expected) {
    const int rows = expected.getRows(), columns = expected.getColumns();
    if (actual.getRows() != rows || actual.getColumns() != columns)
        return "the shape: " + std::to_string(actual.getRows()) + " x " + std::to_string(actual.getColumns()) +
               " instead of " + std::to_string(rows) + " x " + std::to_string(columns) + " (rows x columns)";
    // A header may claim two billion rows of no pixels; walking them would take seconds.
    if (columns == 0) return "";
    struct Plane { const char* name; Matrix<unsigned char>& actual; Matrix<unsigned char>& expected; };
    const Plane planes[] = {{"red", actual.redPlane(), expected.redPlane()},
                            {"green", actual.greenPlane(), expected.greenPlane()},
                            {"blue", actual.bluePlane(), expected.bluePlane()}};
    for (int s = 0; s < rows; ++s)
        for (int c = 0; c < columns; ++c)
            for (const Plane& plane : planes) {
                const int a = plane.actual.get(s, c), e = plane.expected.get(s, c);
                if (a == e) continue;
                return std::string("the ") + plane.name + " plane at plane row " + std::to_string(s) + " (row " +
                       std::to_string(rows - 1 - s) + " from the top), column " + std::to_string(c) + ": " +
                       std::to_string(a) + " instead of " + std::to_string(e);
            }
    return "";
}

inline bool samePlanes(BitmapImage& actual, BitmapImage& expected) { return planeDifference(actual, expected).empty(); }

// A palette of size colours that differ in every component from entry to entry, for the PNG
// writer's tests and their decoders (png_decode_check.py spells the same rule out).
inline std::vector<ColorBytes> patternPalette(int size) {
    std::vector<ColorBytes> palette;
    for (int k = 0; k < size; ++k)
        palette.push_back({static_cast<unsigned char>(k), static_cast<unsigned char>(k * 37 % 256),
                           static_cast<unsigned char>(255 - k)});
    return palette;
}

// The arguments of an indexed PNG file that both PNG writers refuse before they write a byte.
struct RefusedIndexedPng {
    const char* name;
    int width, height;
    std::vector<ColorBytes> palette;
    std::optional<int> transparent;
};

inline std::vector<RefusedIndexedPng> refusedIndexedPngs() {
    const std::vector<ColorBytes> palette = patternPalette(4);
    std::vector<ColorBytes> overfull = patternPalette(256);
    overfull.push_back({1, 2, 3});
    return {
        {"no columns", 0, 3, palette, std::nullopt},      {"no rows", 3, 0, palette, std::nullopt},
        {"negative width", -1, 3, palette, std::nullopt}, {"negative height", 3, -2, palette, std::nullopt},
        {"empty palette", 3, 3, {}, std::nullopt},        {"257 colours", 3, 3, overfull, std::nullopt},
        {"transparent -1", 3, 3, palette, -1},            {"transparent past the palette", 3, 3, palette, 4},
    };
}

#endif
