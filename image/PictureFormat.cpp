#include "image/PictureFormat.h"

#include <climits>

#include "image/BitmapImage.h"

namespace {

// The largest side a PNG file states in its header, and a picture's side in this program.
constexpr std::uint64_t kLongestSide = INT_MAX;

}  // namespace

const char* formatName(PictureFormat format) { return format == PictureFormat::Png ? "PNG" : "BMP"; }

bool fitsFormat(PictureFormat format, std::uint64_t width, std::uint64_t height) {
    if (width > kLongestSide || height > kLongestSide) return false;
    if (format == PictureFormat::Png) return width > 0 && height > 0;
    return fitsInBmp(static_cast<int>(height), static_cast<int>(width));
}

bool cellsFitFormat(PictureFormat format, std::uint64_t rows, std::uint64_t columns, int pixelsPerCell) {
    // Divide rather than multiply: a count times 65535 pixels cannot overflow, but a reader of
    // this check should not have to work that out.
    const std::uint64_t n = static_cast<std::uint64_t>(pixelsPerCell);
    if (rows > kLongestSide / n || columns > kLongestSide / n) return false;
    return fitsFormat(format, columns * n, rows * n);
}
