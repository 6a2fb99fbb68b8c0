// A converter written the plain way, for comparison: formatted extraction with >> for every
// number and one write call per pixel, on the project's own Matrix, ColorMap and BitmapImage.
// Usage: plain_converter IN.txt OUT.bmp
#include <cstdio>
#include <fstream>

#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "image/BitmapImage.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::ifstream in(argv[1]);
    std::ofstream out(argv[2], std::ios::binary);
    int rows = 0, columns = 0;
    // Zero counts pass: the loops below then do nothing and the output is a header alone.
    if (!(in >> rows >> columns) || rows < 0 || columns < 0) return 1;
    ColorMap colors;
    Matrix<float> values(rows, columns);
    float value = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            in >> value;
            // The colour scale runs between the extremes seen here, so no colour can be looked up
            // until every value has been through; hence the matrix and a second pass.
            colors.bound(value);
            values.get(i, j) = value;
        }
    std::printf("Min: %g Max: %g\n", double(colors.getMinValue()), double(colors.getMaxValue()));
    BitmapImage picture(rows, columns);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) picture.set(i, j, colors.getColor(values.get(i, j)));
    // BMP rows are padded to a multiple of four bytes: 5 columns take 15 bytes, and (15 + 3) / 4 *
    // 4 = 16.
    const unsigned long rowBytes = (3ul * unsigned(columns) + 3) / 4 * 4;
    const unsigned long imageSize = rowBytes * unsigned(rows);
    out.write("BM", 2);
    // The pixels start at byte 54: 2 for BM, six longs, two shorts, six longs (2 + 24 + 4 + 24).
    for (unsigned long field : {54 + imageSize, 0ul, 54ul, 40ul, static_cast<unsigned long>(columns),
                                 static_cast<unsigned long>(rows)})
        BitmapImage::writeLong(field, out);
    BitmapImage::writeShort(1, out);
    BitmapImage::writeShort(24, out);
    for (unsigned long field : {0ul, imageSize, 0ul, 0ul, 0ul, 0ul}) BitmapImage::writeLong(field, out);
    // A positive height means bottom line first, and plane row 0 is that line, so no flip is
    // needed.
    for (int s = 0; s < rows; ++s) {
        for (int c = 0; c < columns; ++c) {
            // BMP stores blue first.
            const char pixel[3] = {char(picture.bluePlane().get(s, c)), char(picture.greenPlane().get(s, c)),
                                   char(picture.redPlane().get(s, c))};
            out.write(pixel, 3);
        }
        for (unsigned long k = 3ul * unsigned(columns); k < rowBytes; ++k) out.put(0);
    }
    return out ? 0 : 1;
}
