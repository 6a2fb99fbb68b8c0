// Micro-benchmarks of the conversion's stages on fixed-seed data: number scanning, range
// bounding, colour lookup, painting, BMP row writing, and the exact clipped ends of a colour
// scale beside a plain pass over the same matrix.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "input/numbers/TextScanner.h"
#include "colormap/ColorTables.h"
#include "colormap/FiniteValueRanks.h"
#include "image/BitmapImage.h"
#include "image/Paint.h"
#include "support/DiscardingBuffer.h"

namespace {

constexpr int kValues = 1 << 20;

// kValues numbers in one of the generator's styles, separated by blanks.
std::string numbersText(const std::string& style) {
    std::mt19937_64 random(2026);
    std::uniform_real_distribution<double> field(-150.0, 150.0);
    std::string text;
    char token[40];
    for (int k = 0; k < kValues; ++k) {
        const double v = field(random);
        if (style == "smooth") std::snprintf(token, sizeof token, "%.7g", v);
        else if (style == "integers") std::snprintf(token, sizeof token, "%ld", long(v * 1000));
        else if (style == "long") std::snprintf(token, sizeof token, "%.17g", v);
        else std::snprintf(token, sizeof token, "%.6e", v * std::pow(10.0, double(random() % 40) - 20));
        text += token;
        text += k % 100 == 99 ? '\n' : ' ';
    }
    return text;
}

void scan(benchmark::State& state, const std::string& style) {
    const std::string text = numbersText(style);
    std::vector<float> values(kValues);
    for (auto _ : state) {
        std::istringstream in(text);
        TextScanner scanner(in);
        benchmark::DoNotOptimize(scanner.readFloats(values.data(), values.size()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void fromChars(benchmark::State& state, const std::string& style) {
    const std::string text = numbersText(style);
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        float lo = 3e38f;
        while (p < end) {
            double d;
            const auto result = std::from_chars(p, end, d);
            const float f = static_cast<float>(d);
            if (f < lo) lo = f;
            p = result.ptr + 1;
        }
        benchmark::DoNotOptimize(lo);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK_CAPTURE(scan, smooth, std::string("smooth"));
BENCHMARK_CAPTURE(scan, integers, std::string("integers"));
BENCHMARK_CAPTURE(scan, long, std::string("long"));
BENCHMARK_CAPTURE(scan, exponents, std::string("exponents"));
BENCHMARK_CAPTURE(fromChars, smooth, std::string("smooth"));
BENCHMARK_CAPTURE(fromChars, long, std::string("long"));

// A 1000 x 1000 matrix of a smooth field and the map bounded by it.
struct Field {
    Matrix<float> values{1000, 1000};
    ColorMap colors;
    Field() {
        for (int i = 0; i < 1000; ++i)
            for (int j = 0; j < 1000; ++j) {
                values.get(i, j) = std::sin(i * 0.01f) * std::cos(j * 0.013f) * 100.0f;
                colors.bound(values.get(i, j));
            }
    }
};

void colourLookup(benchmark::State& state) {
    Field field;
    std::vector<unsigned char> indices(1000);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) field.colors.indicesOf(field.values.row(i), 1000, indices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(colourLookup);

// Bounding the range a row at a time, as reading does after each row. The map is bounded
// already, so every pass does the same comparisons and none widens it; row 0 of the field
// is all zeros, the case that goes value by value.
void rangeBound(benchmark::State& state) {
    Field field;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) field.colors.boundAll(field.values.row(i), 1000);
        benchmark::DoNotOptimize(field.colors);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(rangeBound);

// The default table's bytes, and a missing colour only when asked for: with one, painting takes
// another pass over each stretch (paint) or a test per cell (paintBmpLines), NaN or not.
Palette hotPalette(bool withMissing) {
    return Palette{entryBytes(*findColorTable("hot")),
                   withMissing ? std::optional<ColorBytes>(ColorBytes{0, 0, 255}) : std::nullopt};
}

// Items are cells, so an enlarged picture's figure includes the copies of each cell's pixel.
void painting(benchmark::State& state, int pixelsPerCell, bool withMissing) {
    Field field;
    const Palette palette = hotPalette(withMissing);
    BitmapImage picture(1000 * pixelsPerCell, 1000 * pixelsPerCell);
    for (auto _ : state) {
        paint(field.values, field.colors, palette, pixelsPerCell, picture);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK_CAPTURE(painting, planes, 1, false);
BENCHMARK_CAPTURE(painting, planesWithMissing, 1, true);
BENCHMARK_CAPTURE(painting, planesEnlarged3, 3, false);

// The BMP file's lines straight from the values, as the program paints in bands: every line at once.
void paintingBmpLines(benchmark::State& state, int pixelsPerCell, bool withMissing) {
    Field field;
    const Palette palette = hotPalette(withMissing);
    const int lines = 1000 * pixelsPerCell;
    std::vector<unsigned char> bytes(paddedRowBytes(lines) * std::size_t(lines) + 1);
    for (auto _ : state) {
        paintBmpLines(field.values, field.colors, palette, pixelsPerCell, 0, lines, bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK_CAPTURE(paintingBmpLines, lines, 1, false);
BENCHMARK_CAPTURE(paintingBmpLines, linesWithMissing, 1, true);
BENCHMARK_CAPTURE(paintingBmpLines, linesEnlarged3, 3, false);

void bmpWriting(benchmark::State& state) {
    Field field;
    BitmapImage picture(1000, 1001);   // a width that needs padding
    DiscardingBuffer discard;          // keeps nothing, so that only the row assembly is timed
    std::ostream out(&discard);
    for (auto _ : state) picture.output(out);
    state.SetBytesProcessed(state.iterations() * std::int64_t(54 + 1000 * 3004));
}
BENCHMARK(bmpWriting);

// 4000 x 4000 values, the size of the whole conversion timed in README.md: the smooth field
// with noise; integers 0..9, where the counts of a pass meet the same few entries over and over;
// and random magnitudes over 80 decades with a NaN in every hundred cells.
struct LargeMatrix {
    static constexpr int kSide = 4000;
    Matrix<float> values{kSide, kSide};
    explicit LargeMatrix(const std::string& style) {
        std::mt19937_64 random(2026);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j) {
                float& v = values.get(i, j);
                if (style == "smooth") v = std::sin(i * 0.003f) * std::cos(j * 0.004f) * 100.0f + unit(random);
                else if (style == "ties") v = static_cast<float>(random() % 10);
                else if (random() % 100 == 0) v = std::nanf("");
                else v = (unit(random) - 0.5f) * std::pow(10.0f, static_cast<float>(random() % 80) - 40.0f);
            }
    }
};

void clipEnds(benchmark::State& state, const std::string& style) {
    const LargeMatrix matrix(style);
    for (auto _ : state) benchmark::DoNotOptimize(clippedEnds(matrix.values, 2.0));
}

// The first of clipEnds's two passes alone: the count of every value by the high half of its key.
void clipFirstPass(benchmark::State& state, const std::string& style) {
    const LargeMatrix matrix(style);
    for (auto _ : state) {
        const FiniteValueRanks ranks(matrix.values);
        benchmark::DoNotOptimize(ranks.count());
    }
}

// The yardstick: one plain pass, the range bound over the same matrix.
void rangePass(benchmark::State& state, const std::string& style) {
    const LargeMatrix matrix(style);
    for (auto _ : state) {
        ColorMap colors;
        for (int i = 0; i < LargeMatrix::kSide; ++i) colors.boundAll(matrix.values.row(i), LargeMatrix::kSide);
        benchmark::DoNotOptimize(colors.getMaxValue());
    }
}

BENCHMARK_CAPTURE(clipEnds, smooth, std::string("smooth"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clipEnds, ties, std::string("ties"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clipEnds, decades, std::string("decades"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clipFirstPass, smooth, std::string("smooth"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clipFirstPass, ties, std::string("ties"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clipFirstPass, decades, std::string("decades"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rangePass, smooth, std::string("smooth"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rangePass, decades, std::string("decades"))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
