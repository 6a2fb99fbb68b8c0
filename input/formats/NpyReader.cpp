#include "input/formats/NpyReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input/blocks/FileWindow.h"

namespace {

// Data bytes a block holds: the blocks are cut by the data, never by the number of workers.
constexpr std::uint64_t kBlockBytes = std::uint64_t(4) << 20;

constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// The unsigned number in the first Bytes bytes at p, in the file's order, by arithmetic:
// widened before each shift, whatever the host's own order.
template <int Bytes, bool Big>
std::uint64_t unsignedAt(const unsigned char* p) {
    std::uint64_t value = 0;
    for (int k = 0; k < Bytes; ++k) value |= static_cast<std::uint64_t>(p[Big ? Bytes - 1 - k : k]) << (8 * k);
    return value;
}

template <int Bytes, bool Big>
std::int64_t signedAt(const unsigned char* p) {
    std::uint64_t bits = unsignedAt<Bytes, Big>(p);
    if (Bytes < 8 && (bits >> (8 * Bytes - 1)) & 1) bits |= ~std::uint64_t(0) << (8 * Bytes % 64);   // sign-extended
    std::int64_t value;
    std::memcpy(&value, &bits, sizeof value);   // the two's complement those bits spell
    return value;
}

float halfToFloat(std::uint64_t half) {
    const std::uint32_t sign = static_cast<std::uint32_t>(half >> 15) & 1, exponent = (half >> 10) & 0x1F;
    const std::uint32_t fraction = half & 0x3FF;
    if (exponent == 0) {   // zero and the subnormals, fraction x 2^-24: exact in a float
        const float magnitude = std::ldexp(static_cast<float>(fraction), -24);
        return sign ? -magnitude : magnitude;
    }
    // Normal numbers rebiased from 15 to 127; infinities and NaNs keep an exponent of all ones.
    const std::uint32_t bits = sign << 31 | (exponent == 31 ? 0xFFu : exponent + 112) << 23 | fraction << 13;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// One element's float, from its bytes.
template <NpyType::Kind Kind, int Bytes, bool Big>
float decode(const unsigned char* p) {
    if constexpr (Kind == NpyType::Kind::Bool) {
        return p[0] != 0 ? 1.0f : 0.0f;
    } else if constexpr (Kind == NpyType::Kind::Signed) {
        return static_cast<float>(static_cast<double>(signedAt<Bytes, Big>(p)));   // rounded twice, as text is
    } else if constexpr (Kind == NpyType::Kind::Unsigned) {
        return static_cast<float>(static_cast<double>(unsignedAt<Bytes, Big>(p)));
    } else if constexpr (Bytes == 2) {
        return halfToFloat(unsignedAt<2, Big>(p));
    } else if constexpr (Bytes == 4) {
        const std::uint32_t bits = static_cast<std::uint32_t>(unsignedAt<4, Big>(p));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    } else {
        const std::uint64_t bits = unsignedAt<8, Big>(p);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return static_cast<float>(value);
    }
}

using Decoder = float (*)(const unsigned char*);

template <NpyType::Kind Kind, int Bytes>
Decoder decoderInOrder(bool big) {
    return big ? &decode<Kind, Bytes, true> : &decode<Kind, Bytes, false>;
}

template <NpyType::Kind Kind>
Decoder decoderOfSize(int bytes, bool big) {
    switch (bytes) {
    case 1: return decoderInOrder<Kind, 1>(big);
    case 2: return decoderInOrder<Kind, 2>(big);
    case 4: return decoderInOrder<Kind, 4>(big);
    default: return decoderInOrder<Kind, 8>(big);
    }
}

Decoder decoderOf(const NpyType& type) {
    switch (type.kind) {
    case NpyType::Kind::Bool: return &decode<NpyType::Kind::Bool, 1, false>;
    case NpyType::Kind::Signed: return decoderOfSize<NpyType::Kind::Signed>(type.bytes, type.bigEndian);
    case NpyType::Kind::Unsigned: return decoderOfSize<NpyType::Kind::Unsigned>(type.bytes, type.bigEndian);
    case NpyType::Kind::Float: break;
    }
    return decoderOfSize<NpyType::Kind::Float>(type.bytes, type.bigEndian);
}

// Widens a range by value as ColorMap::bound does: the first of equal values stays.
void bound(NpyCells& range, float value) {
    if (value > range.high) range.high = value;
    if (value < range.low) range.low = value;
}

// A later range's cells after an earlier one's: the earlier one's first of equals stays.
void append(NpyCells& range, const NpyCells& later) {
    if (later.low <= later.high) {
        bound(range, later.low);
        bound(range, later.high);
    }
    range.missing += later.missing;
}

// Converts count elements at bytes into to; their range where withRange (in the order the
// elements come), and always the count of NaNs.
NpyCells convert(const unsigned char* bytes, std::uint64_t count, const NpyType& type, float* to, bool withRange) {
    const Decoder decodeOne = decoderOf(type);
    const std::size_t size = static_cast<std::size_t>(type.bytes);
    NpyCells cells;
    for (std::uint64_t k = 0; k < count; ++k, bytes += size) {
        float value = decodeOne(bytes);
        if (std::isnan(value)) {
            value = kMissing;
            ++cells.missing;
        } else if (withRange) {
            bound(cells, value);
        }
        to[k] = value;
    }
    return cells;
}

// Where the elements of the data go: in C order they are the cells in their order; in Fortran
// order element e is the cell at row e % rows, column e / rows.
class Placement {
public:
    Placement(const NpyLayout& layout, float* cells) : layout(layout), cells(cells) {}
    bool inOrder() const { return npyInRowOrder(layout); }

    // Converts count elements from element first on into their cells, through scratch (room
    // for count floats) where they do not lie in order.
    NpyCells place(const unsigned char* bytes, std::uint64_t first, std::uint64_t count, float* scratch) const {
        if (inOrder()) return convert(bytes, count, layout.type, cells + first, true);
        const NpyCells cellsRead = convert(bytes, count, layout.type, scratch, false);
        std::uint64_t row = first % layout.rows, column = first / layout.rows;
        for (std::uint64_t k = 0; k < count; ++k) {
            cells[row * layout.columns + column] = scratch[k];
            if (++row == layout.rows) {
                row = 0;
                ++column;
            }
        }
        return cellsRead;
    }

private:
    const NpyLayout& layout;
    float* const cells;
};

std::uint64_t elementCount(const NpyLayout& layout) { return layout.rows * layout.columns; }

std::uint64_t blockElements(const NpyLayout& layout) { return kBlockBytes / static_cast<std::uint64_t>(layout.type.bytes); }

[[noreturn]] void dataCutShort(std::uint64_t held, std::uint64_t promised) {
    throw ReadError("the file ends after " + std::to_string(held) + " of the " + std::to_string(promised) +
                    " bytes of data its .npy header describes");
}

// The range of cells in row order, for data that did not come in it: bands of the cells, each
// band's range on some worker, put together in order.
NpyCells rangeInRowOrder(const float* cells, std::uint64_t count, const Workers& workers) {
    const std::uint64_t band = kBlockBytes / sizeof(float);
    std::vector<NpyCells> ranges(static_cast<std::size_t>((count + band - 1) / band));
    workers.forBands(ranges.size(), 1, [&](std::uint64_t first, std::uint64_t end) {
        for (std::uint64_t k = first; k < end; ++k) {
            NpyCells& range = ranges[static_cast<std::size_t>(k)];
            for (std::uint64_t j = k * band; j < std::min(count, (k + 1) * band); ++j) bound(range, cells[j]);
        }
    });
    NpyCells range;
    for (const NpyCells& part : ranges) append(range, part);
    return range;
}

// The workers that read blocks of the data: those of a regular file, one for each block at
// most; a stream is read in order, on the calling thread.
Workers workersFor(const NpyBytes& bytes, std::uint64_t blocks, const Workers& workers) {
    return Workers(bytes.atOffsets() ? static_cast<int>(std::min<std::uint64_t>(blocks, std::uint64_t(workers.count())))
                                     : 1);
}

// Reads the bytes of elements [first, first + elements) of the data into to; throws ReadError
// where they are not all there (a regular file that shrank since checkNpyData looked).
void readBlock(const NpyBytes& bytes, char* to, std::uint64_t dataStart, std::uint64_t first, std::uint64_t elements,
               const NpyLayout& layout) {
    const std::uint64_t size = static_cast<std::uint64_t>(layout.type.bytes);
    const std::size_t wanted = static_cast<std::size_t>(elements * size);
    const std::size_t got = bytes.read(to, wanted, dataStart + first * size);
    if (got < wanted) dataCutShort(first * size + got, elementCount(layout) * size);
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !defined(HEATMAP_PORTABLE)
// Little-endian float32 in C order on a little-endian machine: the file's bytes are the cells'
// own, so a block is read straight into its cells, and only its NaNs are changed there.
bool readsInPlace(const NpyLayout& layout, const Placement& placement) {
    return layout.type.kind == NpyType::Kind::Float && layout.type.bytes == 4 && !layout.type.bigEndian &&
           placement.inOrder();
}

NpyCells inPlace(float* cells, std::uint64_t count) {
    NpyCells read;
    for (std::uint64_t k = 0; k < count; ++k) {
        const float value = cells[k];
        if (std::isnan(value)) {
            cells[k] = kMissing;
            ++read.missing;
        } else {
            bound(read, value);
        }
    }
    return read;
}

// Reads cells [first, first + elements) of count straight from the file, a piece at a time:
// each piece's NaNs and range are then found while its bytes are still in the core's cache,
// rather than read back from memory once the whole block is in.
NpyCells readInPlace(const NpyBytes& bytes, std::uint64_t dataStart, float* cells, std::uint64_t first,
                     std::uint64_t elements, std::uint64_t count) {
    constexpr std::uint64_t kPiece = (std::uint64_t(256) << 10) / sizeof(float);
    NpyCells read;
    for (std::uint64_t at = first; at < first + elements; at += kPiece) {
        const std::uint64_t n = std::min(kPiece, first + elements - at);
        const std::size_t wanted = static_cast<std::size_t>(n * sizeof(float));
        const std::size_t got = bytes.read(reinterpret_cast<char*>(cells + at), wanted, dataStart + at * sizeof(float));
        if (got < wanted) dataCutShort(at * sizeof(float) + got, count * sizeof(float));   // the file shrank meanwhile
        append(read, inPlace(cells + at, n));
    }
    return read;
}
#else
bool readsInPlace(const NpyLayout&, const Placement&) { return false; }
NpyCells readInPlace(const NpyBytes&, std::uint64_t, float*, std::uint64_t, std::uint64_t, std::uint64_t) { return {}; }
#endif

}  // namespace

NpyElementDecoder npyElementDecoder(const NpyType& type) { return decoderOf(type); }

std::size_t NpyBytes::read(char* to, std::size_t count, std::uint64_t offset) const {
    if (atOffsets()) return readAt(descriptor, to, count, offset);
    std::size_t got = 0;
    while (got < count) {
        const std::size_t n = source->read(to + got, count - got);
        if (n == 0) break;
        got += n;
    }
    return got;
}

NpyHeader readNpyHeader(const NpyBytes& bytes, std::uint64_t start) {
    std::string header(kNpyPreambleBytes, '\0');
    header.resize(bytes.read(header.data(), header.size(), start));
    const std::uint64_t length = npyDataOffset(header);
    const std::size_t held = header.size();
    if (length > held) {
        header.resize(static_cast<std::size_t>(length));
        header.resize(held + bytes.read(header.data() + held, header.size() - held, start + held));
    }
    return parseNpyHeader(header);
}

std::optional<std::uint64_t> npyDataBytes(const NpyLayout& layout) {
    const std::uint64_t size = static_cast<std::uint64_t>(layout.type.bytes);
    if (layout.columns > 0 && layout.rows > UINT64_MAX / layout.columns) return std::nullopt;
    const std::uint64_t elements = layout.rows * layout.columns;
    if (elements > UINT64_MAX / size) return std::nullopt;
    return elements * size;
}

void checkNpyData(const NpyBytes& bytes, std::uint64_t dataStart, const NpyLayout& layout) {
    if (!bytes.atOffsets()) return;   // a stream's length is known only at its end
    const std::uint64_t promised = npyDataBytes(layout).value_or(UINT64_MAX);
    struct stat info {};
    if (::fstat(bytes.descriptor, &info) != 0) return;   // the reads will tell
    const std::uint64_t fileBytes = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t held = fileBytes > dataStart ? fileBytes - dataStart : 0;
    if (held < promised) dataCutShort(held, promised);
}

NpyCells readNpyData(const NpyBytes& bytes, std::uint64_t dataStart, const NpyLayout& layout, float* cells,
                     const Workers& workers) {
    const std::uint64_t count = elementCount(layout), perBlock = blockElements(layout);
    const std::uint64_t size = static_cast<std::uint64_t>(layout.type.bytes);
    checkNpyData(bytes, dataStart, layout);
    const Placement placement(layout, cells);
    const bool straight = readsInPlace(layout, placement);
    const std::uint64_t blocks = (count + perBlock - 1) / perBlock;
    std::vector<NpyCells> parts(static_cast<std::size_t>(blocks));
    std::atomic<std::uint64_t> next{0};
    workersFor(bytes, blocks, workers).run([&](int) {
        const std::size_t most = static_cast<std::size_t>(std::min(count, perBlock));
        const std::unique_ptr<char[]> held(straight ? nullptr : new char[most * static_cast<std::size_t>(size) + 1]);
        const std::unique_ptr<float[]> scratch(placement.inOrder() ? nullptr : new float[most]);
        for (std::uint64_t k; (k = next.fetch_add(1)) < blocks;) {
            const std::uint64_t first = k * perBlock, elements = std::min(perBlock, count - first);
            if (straight) {
                parts[static_cast<std::size_t>(k)] = readInPlace(bytes, dataStart, cells, first, elements, count);
                continue;
            }
            readBlock(bytes, held.get(), dataStart, first, elements, layout);
            parts[static_cast<std::size_t>(k)] =
                placement.place(reinterpret_cast<const unsigned char*>(held.get()), first, elements, scratch.get());
        }
    });
    NpyCells read;
    for (const NpyCells& part : parts) append(read, part);
    if (!placement.inOrder()) {
        const std::uint64_t missing = read.missing;
        read = rangeInRowOrder(cells, count, workers);
        read.missing = missing;
    }
    return read;
}

bool npyInRowOrder(const NpyLayout& layout) { return !layout.fortranOrder || layout.rows == 1 || layout.columns == 1; }

// The elements of a block handed out as floats: a quarter of a block's bytes of them at most,
// since each worker holds its block's bytes, their floats and what the taker makes of them
// (with --fit, a part of the bins) all at once.
std::uint64_t takenElements(const NpyLayout& layout) {
    return std::min(blockElements(layout), kBlockBytes / 4 / sizeof(float));
}

std::uint64_t npyBlockCount(const NpyLayout& layout) {
    const std::uint64_t perBlock = takenElements(layout);
    return (elementCount(layout) + perBlock - 1) / perBlock;
}

std::uint64_t readNpyBlocks(const NpyBytes& bytes, std::uint64_t dataStart, const NpyLayout& layout,
                            const Workers& workers, const NpyCellsTaker& take) {
    const std::uint64_t count = elementCount(layout), perBlock = takenElements(layout);
    const std::uint64_t size = static_cast<std::uint64_t>(layout.type.bytes);
    checkNpyData(bytes, dataStart, layout);
    const std::uint64_t blocks = npyBlockCount(layout);
    std::atomic<std::uint64_t> next{0}, missing{0};
    workersFor(bytes, blocks, workers).run([&](int) {
        const std::size_t most = static_cast<std::size_t>(std::min(count, perBlock));
        const std::unique_ptr<char[]> held(new char[most * static_cast<std::size_t>(size) + 1]);
        const std::unique_ptr<float[]> cells(new float[most + 1]);
        for (std::uint64_t k; (k = next.fetch_add(1)) < blocks;) {
            const std::uint64_t first = k * perBlock, elements = std::min(perBlock, count - first);
            readBlock(bytes, held.get(), dataStart, first, elements, layout);
            missing += convert(reinterpret_cast<const unsigned char*>(held.get()), elements, layout.type, cells.get(),
                               false)
                           .missing;
            take(k, first, cells.get(), elements);
        }
    });
    return missing;
}
