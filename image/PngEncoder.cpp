#include "image/PngEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "image/ParallelDeflate.h"

namespace {

constexpr int kMaxColors = 256;
constexpr unsigned char kUpFilter = 2;   // the filter type byte that starts each row

// The chunks: a big-endian length, the type, the data, and the CRC of type and data.

void appendBigEndian(std::uint32_t value, std::string& to) {
    for (int shift = 24; shift >= 0; shift -= 8) to += static_cast<char>((value >> shift) & 0xFFu);
}

void storeBigEndian(std::uint32_t value, unsigned char* to) {
    for (int k = 0; k < 4; ++k) to[k] = static_cast<unsigned char>(value >> (24 - 8 * k));
}

std::uint32_t crcOf(const unsigned char* bytes, std::size_t count) {
    return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(count)));
}

void appendChunk(const char* type, const std::string& data, std::string& to) {
    appendBigEndian(static_cast<std::uint32_t>(data.size()), to);
    const std::size_t start = to.size();
    to += type;
    to += data;
    appendBigEndian(crcOf(reinterpret_cast<const unsigned char*>(to.data()) + start, to.size() - start), to);
}

// The signature and the chunks before the image data.
std::string fileStart(int width, int height, int colorType, const std::vector<ColorBytes>* palette,
                      int transparentIndex) {
    std::string start = "\x89PNG\r\n\x1a\n";
    std::string header;
    appendBigEndian(static_cast<std::uint32_t>(width), header);    // 0
    appendBigEndian(static_cast<std::uint32_t>(height), header);   // 4
    header += '\x08';                                              // 8: bits a sample
    header += static_cast<char>(colorType);                        // 9
    header += std::string(3, '\0');   // 10: deflate, 11: the five filters, 12: not interlaced
    appendChunk("IHDR", header, start);
    if (palette == nullptr) return start;
    std::string entries;
    for (const ColorBytes& color : *palette) {
        entries += static_cast<char>(color.red);
        entries += static_cast<char>(color.green);
        entries += static_cast<char>(color.blue);
    }
    appendChunk("PLTE", entries, start);
    // Entries past the end of tRNS are opaque, so it stops at the transparent one.
    if (transparentIndex >= 0)
        appendChunk("tRNS", std::string(static_cast<std::size_t>(transparentIndex), '\xFF') + '\0', start);
    return start;
}

// What the file's rows are.
struct Layout {
    int width;
    int height;
    int bytesPerPixel;   // 1 (indices) or 3 (red, green, blue)
    int paletteSize;     // for indices: each must be below it; kMaxColors takes any byte
    std::uint64_t rowBytes() const { return std::uint64_t(bytesPerPixel) * std::uint64_t(width); }
    // Filtered, each row starts with its filter type.
    std::uint64_t totalBytes() const { return (rowBytes() + 1) * std::uint64_t(height); }
};

// Part of one row's pixel bytes, as the pixels gave them: bytes [first, end) of row `row`,
// whole pixels, first at bytes[0].
struct RowStretch {
    std::vector<unsigned char> bytes;
    int row = -1;   // none yet
    std::uint64_t first = 0, end = 0;

    bool holds(int wanted, std::uint64_t from, std::uint64_t to) const {
        return row == wanted && first <= from && to <= end;
    }
    const unsigned char* at(std::uint64_t byte) const { return bytes.data() + (byte - first); }
};

// Any stretch of the filtered rows, on one worker: each row its filter type and then each byte
// less the byte above it (the first row as it is). A row no longer than the most that one call
// asks for (a piece and its dictionary) is fetched whole, so that the row after it finds it
// above; a longer row is fetched in the parts that a call needs, and so is the part above them.
class UpFilteredRows {
public:
    UpFilteredRows(const Layout& layout, const PngPixels& pixels, std::size_t mostBytes)
        : layout(layout), pixels(pixels), wholeRows(layout.rowBytes() <= mostBytes) {}

    // Bytes [offset, offset + count) of the filtered rows, into to.
    void fill(std::uint64_t offset, std::size_t count, unsigned char* to);

private:
    void filterPart(int row, std::uint64_t first, std::uint64_t end, unsigned char* to);
    // Fetches bytes [first, end) of row, widened to whole pixels, into stretch.
    void fetch(int row, std::uint64_t first, std::uint64_t end, RowStretch& stretch);
    void checkIndices(int row, const unsigned char* bytes, std::uint64_t count) const;

    const Layout& layout;
    const PngPixels& pixels;
    const bool wholeRows;
    RowStretch stretches[2];
    int latest = 0;   // the stretch fetched last
};

void UpFilteredRows::fill(std::uint64_t offset, std::size_t count, unsigned char* to) {
    const std::uint64_t stride = layout.rowBytes() + 1;
    const std::uint64_t end = offset + count;
    for (std::uint64_t at = offset; at < end;) {
        const std::uint64_t row = at / stride, rowStart = row * stride;
        if (at == rowStart) {
            *to++ = kUpFilter;
            ++at;
            continue;
        }
        const std::uint64_t first = at - rowStart - 1;   // counted in the row's pixel bytes
        const std::uint64_t last = std::min(end - rowStart - 1, layout.rowBytes());
        filterPart(static_cast<int>(row), first, last, to);
        to += last - first;
        at = rowStart + 1 + last;
    }
}

void UpFilteredRows::filterPart(int row, std::uint64_t first, std::uint64_t end, unsigned char* to) {
    const RowStretch* above = nullptr;
    if (row > 0) {
        above = &stretches[latest];
        if (!above->holds(row - 1, first, end)) fetch(row - 1, first, end, stretches[latest]);
    }
    // The current row goes into the other stretch, so that the one above stays as it is.
    RowStretch& current = stretches[1 - latest];
    if (wholeRows) fetch(row, 0, layout.rowBytes(), current);
    else fetch(row, first, end, current);
    latest = 1 - latest;
    const unsigned char* bytes = current.at(first);
    const std::uint64_t count = end - first;
    if (layout.paletteSize < kMaxColors) checkIndices(row, bytes, count);
    if (above == nullptr) {
        std::memcpy(to, bytes, static_cast<std::size_t>(count));
        return;
    }
    const unsigned char* up = above->at(first);
    for (std::uint64_t k = 0; k < count; ++k) to[k] = static_cast<unsigned char>(bytes[k] - up[k]);
}

void UpFilteredRows::fetch(int row, std::uint64_t first, std::uint64_t end, RowStretch& stretch) {
    const std::uint64_t bpp = static_cast<std::uint64_t>(layout.bytesPerPixel);
    const std::uint64_t firstPixel = first / bpp, endPixel = (end + bpp - 1) / bpp;
    stretch.bytes.resize(static_cast<std::size_t>((endPixel - firstPixel) * bpp));
    stretch.row = -1;   // in case the pixels throw
    pixels(row, static_cast<int>(firstPixel), static_cast<int>(endPixel - firstPixel),
           stretch.bytes.data());
    stretch.row = row;
    stretch.first = firstPixel * bpp;
    stretch.end = endPixel * bpp;
}

void UpFilteredRows::checkIndices(int row, const unsigned char* bytes, std::uint64_t count) const {
    // An index past the end of the palette makes a file that readers refuse.
    unsigned char most = 0;
    for (std::uint64_t k = 0; k < count; ++k) most = std::max(most, bytes[k]);
    if (most >= layout.paletteSize)
        throw std::invalid_argument("Row " + std::to_string(row) + " holds an index beyond the PNG palette");
}

void checkShape(int width, int height) {
    if (width < 1 || height < 1) throw std::invalid_argument("A PNG picture needs at least one row and one column");
}

void writeOrFail(std::ostream& out, const unsigned char* bytes, std::size_t count) {
    if (!out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count)))
        throw PngWriteError("The stream failed while the PNG file was written");
}

constexpr std::size_t kIdatBefore = 8;   // a chunk's length and type
constexpr std::size_t kIdatAfter = 4;    // its CRC

void writeFile(std::ostream& out, const std::string& start, const Layout& layout, const PngPixels& pixels,
               const PngPieces& pieces, const Workers& workers) {
    // Refused here, before any byte, rather than by ParallelDeflate once the header is out.
    const ParallelDeflate deflate(6, Z_RLE, pieces.filteredBytes);
    writeOrFail(out, reinterpret_cast<const unsigned char*>(start.data()), start.size());
    std::vector<std::unique_ptr<UpFilteredRows>> rows(static_cast<std::size_t>(workers.count()));
    const ParallelDeflate::Source source = [&](int worker, std::uint64_t offset, std::size_t count, unsigned char* to) {
        std::unique_ptr<UpFilteredRows>& own = rows[static_cast<std::size_t>(worker)];
        if (!own) own = std::make_unique<UpFilteredRows>(layout, pixels, pieces.filteredBytes + ParallelDeflate::kDictionaryBytes);
        own->fill(offset, count, to);
    };
    DeflateOutput idat;
    idat.before = kIdatBefore;
    idat.after = kIdatAfter;
    idat.frame = [](unsigned char* bytes, std::size_t size) {
        storeBigEndian(static_cast<std::uint32_t>(size), bytes - 8);
        std::copy_n("IDAT", 4, bytes - 4);
        storeBigEndian(crcOf(bytes - 4, size + 4), bytes + size);
    };
    idat.write = [&](const unsigned char* bytes, std::size_t size) { writeOrFail(out, bytes, size); };
    deflate.run(layout.totalBytes(), source, idat, workers);
    std::string end;
    appendChunk("IEND", "", end);
    writeOrFail(out, reinterpret_cast<const unsigned char*>(end.data()), end.size());
}

}  // namespace

PngEncoder::PngEncoder(const Workers& workers, PngPieces pieces) : workers(workers), pieces(pieces) {
    if (pieces.filteredBytes < 1 || pieces.filteredBytes > (std::size_t(1) << 30))
        throw std::invalid_argument("A PNG piece holds 1 byte to 1 GiB of filtered rows");
}

void PngEncoder::writeIndexed(std::ostream& out, int width, int height, const std::vector<ColorBytes>& palette,
                              std::optional<int> transparentIndex, const PngPixels& pixels) const {
    checkShape(width, height);
    if (palette.empty() || palette.size() > std::size_t(kMaxColors))
        throw std::invalid_argument("A PNG palette holds 1 to 256 colours");
    const int transparent = transparentIndex.value_or(-1);
    if (transparentIndex && (transparent < 0 || std::size_t(transparent) >= palette.size()))
        throw std::invalid_argument("The transparent index is not in the palette");
    const Layout layout{width, height, 1, static_cast<int>(palette.size())};
    writeFile(out, fileStart(width, height, 3, &palette, transparent), layout, pixels, pieces, workers);
}

void PngEncoder::writeTrueColor(std::ostream& out, int width, int height, const PngPixels& pixels,
                                std::optional<ColorBytes> transparentColor) const {
    checkShape(width, height);
    const Layout layout{width, height, 3, kMaxColors};
    std::string start = fileStart(width, height, 2, nullptr, -1);
    if (transparentColor) {
        // Each sample as two bytes, the high one 0 for 8-bit samples.
        const std::string key{'\0', static_cast<char>(transparentColor->red), '\0',
                              static_cast<char>(transparentColor->green), '\0', static_cast<char>(transparentColor->blue)};
        appendChunk("tRNS", key, start);
    }
    writeFile(out, start, layout, pixels, pieces, workers);
}
