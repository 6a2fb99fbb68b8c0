#ifndef HEATMAP_IMAGE_BITMAPIMAGE_H
#define HEATMAP_IMAGE_BITMAPIMAGE_H

#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/Color.h"
#include "core/Matrix.h"

// Bytes in one BMP pixel row of the given width, padded to a multiple of four.
std::uint64_t paddedRowBytes(int columns);

// Whether a rows x columns picture can be stored in a BMP file, whose sizes are 32-bit fields.
bool fitsInBmp(int rows, int columns);

// The 54 bytes before the rows of a rows x columns 24-bit BMP file (fitsInBmp first).
std::string bmpHeader(int rows, int columns);

// Why a BMP file cannot be read; what() says what is wrong with it.
class BmpFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A 24-bit picture held as three planes of bytes. Plane row 0 is the bottom line of the
// picture, as in the BMP file; set(row, column, Color) counts rows from the top.
class BitmapImage {
public:
    BitmapImage(int rows, int columns);   // all white

    // Reads an uncompressed 24-bit BMP file from the start position of in. Throws
    // BmpFormatError for a file it cannot read; nothing is left allocated then.
    explicit BitmapImage(std::istream& in);
    ~BitmapImage();

    BitmapImage(const BitmapImage&) = delete;
    BitmapImage& operator=(const BitmapImage&) = delete;

    void set(int row, int column, Color color);
    int getRows() const { return red->getRows(); }
    int getColumns() const { return red->getColumns(); }

    // Stores three bytes at a plane row (counted from the bottom), as they are.
    void set(int planeRow, int column, unsigned char r, unsigned char g, unsigned char b);

    // Writes the whole BMP file. Neither flushes nor closes the stream.
    void output(std::ostream& out);

    static void writeLong(unsigned long value, std::ostream& out);
    static void writeShort(unsigned short value, std::ostream& out);
    static unsigned long readLong(std::istream& in);
    static unsigned short readShort(std::istream& in);

    Matrix<unsigned char>& redPlane() { return *red; }
    Matrix<unsigned char>& greenPlane() { return *green; }
    Matrix<unsigned char>& bluePlane() { return *blue; }
    const Matrix<unsigned char>& redPlane() const { return *red; }
    const Matrix<unsigned char>& greenPlane() const { return *green; }
    const Matrix<unsigned char>& bluePlane() const { return *blue; }

private:
    void readHeader(std::istream& in);

    // The header of the file that was read, every field in file order; the reader checks only
    // those it needs. output() never writes these: bmpHeader() works every field out from the
    // shape, so a picture read from a file does not go out with that file's sizes or reserved bytes.
    char type[2] = {};
    std::uint32_t fileSize = 0;
    std::uint32_t reserved = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t headerSize = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t xPixelsPerMeter = 0;
    std::uint32_t yPixelsPerMeter = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t colorsImportant = 0;
    Matrix<unsigned char>* red = nullptr;
    Matrix<unsigned char>* green = nullptr;
    Matrix<unsigned char>* blue = nullptr;
};

#endif
