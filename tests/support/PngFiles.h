/*
 * Makes test pictures whose expected value at any row and column can be computed again, and takes
 * PNG files apart to compare them. The pattern functions feed a PngWriter row by row, and
 * indexedFile and trueColorFile return the finished file as a string. decodePng splits such a
 * string into chunks, inflates the joined IDAT data, has unfilter restore the rows and then fills
 * DecodedPng. patternDifference computes the pattern once more and compares it with the decoded
 * pixels, so it needs a decodePng that succeeded first.
 */
#ifndef HEATMAP_TESTS_PNGFILES_H
#define HEATMAP_TESTS_PNGFILES_H

// What the PNG tests write and read: pictures made of patterns, and a decoder of the tests' own
// (zlib's inflate, then the row filters undone here), which shares no code with libpng's writer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Color.h"
#include "support/Bytes.h"
#include "support/PngWriter.h"

// The patterns that the pictures are made of, also spelled out in png_decode_check.py: they
// differ by row and column, so a swapped row or column, or a swapped component, shows.

inline unsigned char patternIndex(int row, int column, int paletteSize) {
    // With 5 colours, row 2, column 3 gives (32 + 21) % 5 = 3. paletteSize must be at least 1 for
    // the division, and at most 256 for the result to fit a byte.
    return static_cast<unsigned char>((16 * row + 7 * column) % paletteSize);
}

inline ColorBytes patternColor(int row, int column) {
    // Red wraps at 256 and repeats along diagonals: row 0, column 16 and row 1, column 0 both have
    // red 16. Green (116 against 100) and blue (200 against 199) still tell those two apart.
    return {static_cast<unsigned char>(16 * row + column), static_cast<unsigned char>(100 + column),
            static_cast<unsigned char>(200 - row)};
}

inline PngRowSource patternIndices(int width, int paletteSize) {
    // The captures are copies, since the returned function is called after this one has ended.
    return [=](int row, unsigned char* indices) {
        for (int c = 0; c < width; ++c) indices[c] = patternIndex(row, c, paletteSize);
    };
}

inline PngRowSource patternPixels(int width) {
    return [=](int row, unsigned char* pixels) {
        for (int c = 0; c < width; ++c) {
            const ColorBytes color = patternColor(row, c);
            pixels[3 * c] = color.red;
            pixels[3 * c + 1] = color.green;
            pixels[3 * c + 2] = color.blue;
        }
    };
}

inline std::string indexedFile(const PngWriter& writer, int width, int height, const std::vector<ColorBytes>& palette,
                        std::optional<int> transparentIndex = std::nullopt) {
    std::ostringstream out;
    // The indices are taken modulo the palette's own size, so they stay inside it. An empty
    // palette divides nothing by zero: the remainder is taken only when a row is asked for, and
    // the writer refuses the palette before that.
    writer.writeIndexed(out, width, height, palette, transparentIndex, patternIndices(width, int(palette.size())));
    return out.str();
}

inline std::string trueColorFile(const PngWriter& writer, int width, int height) {
    std::ostringstream out;
    writer.writeTrueColor(out, width, height, patternPixels(width));
    return out.str();
}

// Reads four bytes, most significant first: 00 00 01 02 gives 258. Fewer than four bytes from
// offset on make at() throw std::out_of_range.
inline std::uint32_t bigEndianAt(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // The cast keeps a byte such as 0x89 from being sign-extended where char is signed, which
    // would set all the higher bits of value.
    for (std::size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(bytes.at(offset + k));
    return value;
}

struct Chunk {
    std::string type;
    std::string data;
};

// What a file holds, decoded without libpng's reader.
struct DecodedPng {
    // In file order, with the CRCs already checked and dropped.
    std::vector<Chunk> chunks;
    int width = 0, height = 0, colorType = -1;
    std::string palette;             // PLTE's data
    std::string transparency;        // tRNS's data
    std::string compressed;          // the IDAT chunks' data, joined
    std::vector<int> rowFilters;     // the filter type of each row, top first
    std::vector<int> indices;        // colour type 3: each pixel's index, row by row from the top
    std::vector<ColorBytes> pixels;  // each pixel's colour, row by row from the top
};

// The predictor of filter type 4: whichever of left (a), above (b) and upper left (c) is closest
// to a + b - c. For 10, 20 and 15 the estimate is 15, so c wins with distance 0. Ties go to a,
// then b; another order would decode some rows wrongly.
inline int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the row filters in place; the filter bytes stay at the start of each row.
inline ::testing::AssertionResult unfilter(std::string& rows, std::size_t rowBytes, int bytesPerPixel, std::vector<int>& filters) {
    const std::size_t stride = rowBytes + 1, bpp = std::size_t(bytesPerPixel);
    // Top to bottom and left to right, because the predictions use bytes that are already
    // restored, in this row and in the one above. The size of rows must be a whole number of
    // strides.
    for (std::size_t start = 0; start < rows.size(); start += stride) {
        const int filter = static_cast<unsigned char>(rows[start]);
        // Recorded before the check, so filters also holds the type that made the decoding fail.
        filters.push_back(filter);
        if (filter > 4) return ::testing::AssertionFailure() << "row " << start / stride << " has filter type " << filter;
        for (std::size_t k = 0; k < rowBytes; ++k) {
            auto at = [&](std::size_t offset) { return int(static_cast<unsigned char>(rows[offset])); };
            // The neighbour is the same component of the previous pixel: with 3 bytes per pixel,
            // byte 4 looks back to byte 1, both green. Neighbours outside the picture count as 0.
            const int left = k >= bpp ? at(start + 1 + k - bpp) : 0;
            const int above = start > 0 ? at(start - stride + 1 + k) : 0;
            const int aboveLeft = start > 0 && k >= bpp ? at(start - stride + 1 + k - bpp) : 0;
            // The position in the array is the filter type. The sums are ints, so the average of
            // 200 and 100 is 150; in byte arithmetic the carry would be lost.
            const int predictions[] = {0, left, above, (left + above) / 2, paeth(left, above, aboveLeft)};
            // Filtered bytes are differences modulo 256: a stored 250 with prediction 10 restores
            // 4.
            rows[start + 1 + k] = static_cast<char>((at(start + 1 + k) + predictions[filter]) & 0xFF);
        }
    }
    return ::testing::AssertionSuccess();
}

// The signature, every chunk's CRC, IHDR first and IEND last, then the pixels. Only what
// PngWriter writes: 8 bits, colour type 2 or 3, no interlacing.
inline ::testing::AssertionResult decodePng(const std::string& file, DecodedPng& png) {
    // A file shorter than 8 bytes compares unequal too, so it ends here.
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return ::testing::AssertionFailure() << "no PNG signature";
    for (std::size_t at = 8; at < file.size();) {
        // A chunk takes 12 bytes besides its data: length, type and CRC, 4 each. This check comes
        // first because the subtraction of 12 in the next one would otherwise wrap around.
        if (file.size() - at < 12) return ::testing::AssertionFailure() << "a chunk is cut off at byte " << at;
        const std::uint32_t length = bigEndianAt(file, at);
        if (length > file.size() - at - 12) return ::testing::AssertionFailure() << "a chunk runs past the end at byte " << at;
        // The CRC covers the type and the data but not the length, so these two are cut out
        // together.
        const std::string typeAndData = file.substr(at + 4, 4 + length);
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), static_cast<uInt>(typeAndData.size())));
        if (crc != bigEndianAt(file, at + 8 + length))
            return ::testing::AssertionFailure() << "wrong CRC in " << typeAndData.substr(0, 4) << " at byte " << at;
        // Chunks are appended, and the header is later read from the first one, so png must be
        // newly made for each call.
        png.chunks.push_back({typeAndData.substr(0, 4), typeAndData.substr(4)});
        at += 12 + length;
    }
    if (png.chunks.empty() || png.chunks.front().type != "IHDR" || png.chunks.front().data.size() != 13)
        return ::testing::AssertionFailure() << "no IHDR chunk first";
    if (png.chunks.back().type != "IEND" || !png.chunks.back().data.empty())
        return ::testing::AssertionFailure() << "no empty IEND chunk last";
    // The IDAT chunks are pieces of one zlib stream that may be split anywhere, so they are joined
    // before inflating.
    for (const Chunk& chunk : png.chunks) {
        if (chunk.type == "PLTE") png.palette = chunk.data;
        if (chunk.type == "tRNS") png.transparency = chunk.data;
        if (chunk.type == "IDAT") png.compressed += chunk.data;
    }
    const std::string& header = png.chunks.front().data;
    png.width = int(bigEndianAt(header, 0));
    png.height = int(bigEndianAt(header, 4));
    png.colorType = header[9];
    // The last three header bytes are the compression, filter and interlace methods, all 0 here;
    // byte 8 is the bit depth.
    if (header.substr(10) != std::string(3, '\0') || header[8] != 8 || (png.colorType != 2 && png.colorType != 3))
        return ::testing::AssertionFailure() << "IHDR is " << hex(header);
    const int bytesPerPixel = png.colorType == 3 ? 1 : 3;
    const std::size_t rowBytes = std::size_t(bytesPerPixel) * std::size_t(png.width);
    std::string rows((rowBytes + 1) * std::size_t(png.height) + 1, '\0');   // one more: room to see too much
    // Holds the room in rows going in, and the number of bytes produced coming out.
    uLongf inflated = static_cast<uLongf>(rows.size());
    const int status = uncompress(reinterpret_cast<Bytef*>(&rows[0]), &inflated,
                                  reinterpret_cast<const Bytef*>(png.compressed.data()), static_cast<uLong>(png.compressed.size()));
    if (status != Z_OK) return ::testing::AssertionFailure() << "inflate says " << status;
    // One byte too many fills the spare byte and shows up here as a wrong count; still more data
    // makes uncompress itself fail.
    if (inflated != rows.size() - 1)
        return ::testing::AssertionFailure() << inflated << " bytes of rows instead of " << rows.size() - 1;
    // The spare byte must go before unfilter, which would take it for the filter byte of another
    // row and read past the end.
    rows.pop_back();
    const ::testing::AssertionResult unfiltered = unfilter(rows, rowBytes, bytesPerPixel, png.rowFilters);
    if (!unfiltered) return unfiltered;
    for (int r = 0; r < png.height; ++r) {
        // The last + 1 steps over the row's filter byte.
        const unsigned char* row = reinterpret_cast<const unsigned char*>(rows.data()) + std::size_t(r) * (rowBytes + 1) + 1;
        for (int c = 0; c < png.width; ++c) {
            if (png.colorType == 2) {
                png.pixels.push_back({row[3 * c], row[3 * c + 1], row[3 * c + 2]});
                continue;
            }
            const std::size_t k = row[c];
            // Colour k lies in bytes 3k to 3k + 2, so index 4 needs a palette of at least 15
            // bytes. Without a PLTE chunk even index 0 fails.
            if (3 * k + 3 > png.palette.size())
                return ::testing::AssertionFailure() << "index " << k << " at row " << r << ", column " << c
                                                     << " is past the palette";
            png.indices.push_back(int(k));
            auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(png.palette[offset]); };
            png.pixels.push_back({byte(3 * k), byte(3 * k + 1), byte(3 * k + 2)});
        }
    }
    return ::testing::AssertionSuccess();
}

// Gives the types in file order with single spaces between, such as "IHDR PLTE IDAT IEND", so that
// a test can compare the whole sequence at once.
inline std::string chunkTypes(const DecodedPng& png) {
    std::string types;
    for (const Chunk& chunk : png.chunks) types += (types.empty() ? "" : " ") + chunk.type;
    return types;
}

// Where decoded pixels first differ from the pattern's, or empty.
inline std::string patternDifference(const DecodedPng& png, const std::vector<ColorBytes>* palette) {
    // A null palette means the true-colour pattern. The loops run over the decoded width and
    // height, so an empty result says nothing about whether the picture has the expected size.
    for (int r = 0; r < png.height; ++r)
        for (int c = 0; c < png.width; ++c) {
            const ColorBytes want = palette ? (*palette)[patternIndex(r, c, int(palette->size()))] : patternColor(r, c);
            const ColorBytes got = png.pixels[std::size_t(r) * std::size_t(png.width) + std::size_t(c)];
            if (got.red != want.red || got.green != want.green || got.blue != want.blue)
                return "row " + std::to_string(r) + ", column " + std::to_string(c) + ": " + std::to_string(got.red) +
                       " " + std::to_string(got.green) + " " + std::to_string(got.blue) + " instead of " +
                       std::to_string(want.red) + " " + std::to_string(want.green) + " " + std::to_string(want.blue);
        }
    return "";
}

#endif
