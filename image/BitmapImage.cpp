#include "image/BitmapImage.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace {
constexpr std::uint32_t kHeaderBytes = 54;
constexpr std::uint32_t kInfoHeaderBytes = 40;
}  // namespace

std::uint64_t paddedRowBytes(int columns) { return (3 * std::uint64_t(columns) + 3) / 4 * 4; }

bool fitsInBmp(int rows, int columns) {   // 54 + row * rows must fit in 32 bits
    return rows == 0 || paddedRowBytes(columns) <= (0xFFFFFFFFull - kHeaderBytes) / std::uint64_t(rows);
}

std::string bmpHeader(int rows, int columns) {
    const auto imageSize = static_cast<std::uint32_t>(paddedRowBytes(columns) * std::uint64_t(rows));
    std::ostringstream out;
    out.write("BM", 2);                                           // 0
    BitmapImage::writeLong(kHeaderBytes + imageSize, out);        // 2  the file's size
    BitmapImage::writeLong(0, out);                               // 6  reserved
    BitmapImage::writeLong(kHeaderBytes, out);                    // 10 where the rows start
    BitmapImage::writeLong(kInfoHeaderBytes, out);                // 14
    BitmapImage::writeLong(static_cast<std::uint32_t>(columns), out);   // 18
    BitmapImage::writeLong(static_cast<std::uint32_t>(rows), out);      // 22
    BitmapImage::writeShort(1, out);                              // 26 planes
    BitmapImage::writeShort(24, out);                             // 28 bits per pixel
    BitmapImage::writeLong(0, out);                               // 30 no compression
    BitmapImage::writeLong(imageSize, out);                       // 34
    BitmapImage::writeLong(0, out);                               // 38 pixels per metre, unknown
    BitmapImage::writeLong(0, out);                               // 42
    BitmapImage::writeLong(0, out);                               // 46 colours used: all
    BitmapImage::writeLong(0, out);                               // 50 important colours: all
    return out.str();
}

BitmapImage::BitmapImage(int rows, int columns) {
    // unique_ptr until all three exist, so that a failed allocation leaks none of them.
    auto r = std::make_unique<Matrix<unsigned char>>(rows, columns, 255);
    auto g = std::make_unique<Matrix<unsigned char>>(rows, columns, 255);
    auto b = std::make_unique<Matrix<unsigned char>>(rows, columns, 255);
    red = r.release();
    green = g.release();
    blue = b.release();
}

BitmapImage::~BitmapImage() {
    delete red;
    delete green;
    delete blue;
}

void BitmapImage::set(int row, int column, Color color) {
    const ColorBytes bytes = toBytes(color);
    set(getRows() - (row + 1), column, bytes.red, bytes.green, bytes.blue);
}

void BitmapImage::set(int planeRow, int column, unsigned char r, unsigned char g, unsigned char b) {
    red->get(planeRow, column) = r;
    green->get(planeRow, column) = g;
    blue->get(planeRow, column) = b;
}

void BitmapImage::writeLong(unsigned long value, std::ostream& out) {
    for (int shift = 0; shift < 32; shift += 8)       // least significant byte first, on any host
        out.put(static_cast<char>((value >> shift) & 0xFFu));
}

void BitmapImage::writeShort(unsigned short value, std::ostream& out) {
    out.put(static_cast<char>(value & 0xFFu));
    out.put(static_cast<char>((value >> 8) & 0xFFu));
}

void BitmapImage::output(std::ostream& out) {
    // The buffer first: running out of memory must not leave a header without its rows.
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    constexpr int kStretch = 16384;
    const std::unique_ptr<char[]> buffer(getRows() > 0 && getColumns() > 0 ? new char[kChunk + 3 * std::size_t(kStretch) + 3]
                                                                           : nullptr);
    const std::string header = bmpHeader(getRows(), getColumns());
    out.write(header.data(), static_cast<std::streamsize>(header.size()));

    const int rows = getRows();
    const int columns = getColumns();
    if (rows <= 0 || columns <= 0) return;   // no pixels
    // Rows are packed into chunks of kChunk bytes and each chunk goes out in one write. The
    // header is already in the stream's own buffer, so the first chunk is kHeaderBytes short
    // and every write after it starts on a page boundary of the file, which a file system
    // takes several times faster than writes that cut pages. A row is copied in stretches of
    // at most kStretch pixels; a chunk's overflow (less than one stretch and a row's padding)
    // moves to the front of the buffer for the next chunk, so no buffer grows with the width.
    const int stretch = columns < kStretch ? columns : kStretch;
    const std::size_t padding = paddedRowBytes(columns) - 3 * std::uint64_t(columns);
    char* const bytes = buffer.get();
    std::size_t begin = kHeaderBytes;   // where the unwritten bytes of the buffer start
    std::size_t used = kHeaderBytes;    // where they end
    for (int s = 0; s < rows; ++s) {                 // plane row 0 is the bottom line, first in the file
        const unsigned char* b = blue->row(s);
        const unsigned char* g = green->row(s);
        const unsigned char* r = red->row(s);
        for (int start = 0; start < columns; start += stretch) {
            const int count = columns - start < stretch ? columns - start : stretch;
            char* pixel = bytes + used;
            for (int c = start; c < start + count; ++c, pixel += 3) {
                pixel[0] = static_cast<char>(b[c]);
                pixel[1] = static_cast<char>(g[c]);
                pixel[2] = static_cast<char>(r[c]);
            }
            if (start + count == columns) {   // the row's last stretch carries its zero padding
                for (std::size_t k = 0; k < padding; ++k) *pixel++ = 0;
            }
            used = static_cast<std::size_t>(pixel - bytes);
            if (used >= kChunk) {
                out.write(bytes + begin, static_cast<std::streamsize>(kChunk - begin));
                std::memmove(bytes, bytes + kChunk, used - kChunk);
                used -= kChunk;
                begin = 0;
            }
        }
    }
    out.write(bytes + begin, static_cast<std::streamsize>(used - begin));
}

unsigned long BitmapImage::readLong(std::istream& in) {
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4)) throw BmpFormatError("The file ends inside the BMP header");
    // Widen before the shift; an int shifted by 24 overflows for bytes >= 0x80.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned long>(b[3]) << 24);
}

unsigned short BitmapImage::readShort(std::istream& in) {
    unsigned char b[2];
    if (!in.read(reinterpret_cast<char*>(b), 2)) throw BmpFormatError("The file ends inside the BMP header");
    return static_cast<unsigned short>(b[0] | (b[1] << 8));
}

void BitmapImage::readHeader(std::istream& in) {
    if (!in.read(type, 2)) throw BmpFormatError("The file ends inside the BMP header");   // 0
    fileSize = readLong(in);           // 2
    reserved = readLong(in);           // 6
    dataOffset = readLong(in);         // 10
    headerSize = readLong(in);         // 14
    width = readLong(in);              // 18
    height = readLong(in);             // 22
    planes = readShort(in);            // 26
    bitCount = readShort(in);          // 28
    compression = readLong(in);        // 30
    imageSize = readLong(in);          // 34
    xPixelsPerMeter = readLong(in);    // 38
    yPixelsPerMeter = readLong(in);    // 42
    colorsUsed = readLong(in);         // 46
    colorsImportant = readLong(in);    // 50
}

namespace {

// The header's 32-bit field as the signed number BMP files mean by it.
std::int64_t asSigned(std::uint32_t field) {
    return field < 0x80000000u ? std::int64_t(field) : std::int64_t(field) - 0x100000000LL;
}

}  // namespace

BitmapImage::BitmapImage(std::istream& in) {
    const std::istream::pos_type start = in.tellg();
    readHeader(in);
    if (bitCount != 24) throw BmpFormatError("Not a 24 Bit image");
    if (compression != 0) throw BmpFormatError("Compressed BMP files are not supported");
    if (dataOffset < kHeaderBytes) throw BmpFormatError("The pixel data offset points into the BMP header");
    const std::int64_t signedWidth = asSigned(width);
    const std::int64_t signedHeight = asSigned(height);
    if (signedWidth < 0) throw BmpFormatError("The BMP width is negative");
    // A negative height marks rows stored top line first; -2^31 has no positive counterpart.
    if (signedHeight < -std::int64_t(0x7FFFFFFF)) throw BmpFormatError("The BMP height is out of range");
    const bool topDown = signedHeight < 0;
    const int columns = static_cast<int>(signedWidth);
    const int rows = static_cast<int>(topDown ? -signedHeight : signedHeight);

    // The planes are allocated only once the file is known to hold every row, so a header
    // cannot make the reader allocate more than the file's own size. Neither fileSize nor
    // imageSize is trusted: some writers leave the row padding out of both.
    if (!in.seekg(0, std::ios::end)) throw BmpFormatError("Cannot tell the length of the BMP file");
    const std::streamoff length = in.tellg() - start;
    const std::uint64_t rowBytes = paddedRowBytes(columns);
    const std::uint64_t available = length > std::streamoff(dataOffset) ? std::uint64_t(length) - dataOffset : 0;
    if (rows > 0 && rowBytes > available / std::uint64_t(rows))
        throw BmpFormatError("The file ends before the last BMP pixel row");

    // Owned by unique_ptr until every row is in, so a failure part-way leaks nothing.
    auto r = std::make_unique<Matrix<unsigned char>>(rows, columns);
    auto g = std::make_unique<Matrix<unsigned char>>(rows, columns);
    auto b = std::make_unique<Matrix<unsigned char>>(rows, columns);
    if (rows > 0 && columns > 0) {
        if (!in.seekg(start + std::streamoff(dataOffset))) throw BmpFormatError("Cannot seek to the BMP pixel data");
        std::vector<char> row(rowBytes);
        for (int fileRow = 0; fileRow < rows; ++fileRow) {
            if (!in.read(row.data(), static_cast<std::streamsize>(rowBytes)))
                throw BmpFormatError("The file ends before the last BMP pixel row");
            const int s = topDown ? rows - 1 - fileRow : fileRow;   // plane row 0 is the bottom line
            unsigned char* blueRow = b->row(s);
            unsigned char* greenRow = g->row(s);
            unsigned char* redRow = r->row(s);
            const char* pixel = row.data();
            for (int c = 0; c < columns; ++c, pixel += 3) {
                blueRow[c] = static_cast<unsigned char>(pixel[0]);
                greenRow[c] = static_cast<unsigned char>(pixel[1]);
                redRow[c] = static_cast<unsigned char>(pixel[2]);
            }
        }
    }
    red = r.release();
    green = g.release();
    blue = b.release();
}
