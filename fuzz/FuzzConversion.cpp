// Fuzzes the whole conversion on arbitrary text, in memory: counts, values, range, painting and
// the BMP bytes. Beyond not crashing, every run checks that the file has the length its shape
// gives, reads back to the painted planes, and matches a picture painted one pixel at a time.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "app/Converter.h"
#include "colormap/ColorTables.h"
#include "image/BitmapImage.h"
#include "image/Paint.h"
#include "support/DiscardingBuffer.h"
#include "support/Images.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The stages print their messages; keep them out of the fuzzer's own output.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    static DiscardingBuffer discard;
    std::cerr.rdbuf(&discard);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    // Blocks of 4 KiB, or tiny ones so that tokens straddle refills (the real 1 MiB block would
    // cost more to allocate than a run).
    TextScanner scanner(in, size % 3 == 0 ? 4096 : 1 + size % 11);
    scanner.skipByteOrderMark();
    const std::optional<Shape> shape = readShape(scanner, "input");
    if (!shape) return 0;
    // The size limits are tested elsewhere; small shapes keep every run fast.
    const int rows = shape->rows, columns = shape->columns;
    if (rows > 4096 || columns > 4096 || std::uint64_t(rows) * std::uint64_t(columns) > 4096) return 0;

    ColorMap colors;
    Matrix<float> values(rows, columns);
    if (!readValues(scanner, colors, values, "input")) return 0;
    const std::string range = rangeLine(colors);
    if (range.compare(0, 5, "Min: ") != 0) std::abort();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            const float v = values.get(i, j);
            if (!(colors.getMinValue() <= v && v <= colors.getMaxValue())) std::abort();
        }

    BitmapImage picture(rows, columns);
    // The default table: the map's own colours in bytes, which the plain painter below uses.
    static const ColorTable hot = *findColorTable("hot");
    paint(values, colors, Palette{entryBytes(hot), std::nullopt}, 1, picture);
    BitmapImage plain(rows, columns);
    paintOneByOne(values, colors, plain);

    const std::string bytes = bytesOf(picture);
    if (bytes.size() != 54 + (columns > 0 ? paddedRowBytes(columns) * std::uint64_t(rows) : 0)) std::abort();
    std::istringstream back(bytes);
    BitmapImage copy(back);
    if (!samePlanes(copy, picture) || !samePlanes(copy, plain)) std::abort();   // shapes included
    return 0;
}
