// The .npy data reader, bit for bit: each dtype's bytes, written here by arithmetic in either
// order, against strtod of the same number's text and then a cast, as a table reads it; NaNs
// made the one missing value; Fortran order placed row by row across blocks; and a file or a
// pipe that ends before the data does. In order from memory and at offsets on workers alike.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/Floats.h"
#include "support/RunConverter.h"
#include "input/bytes/MemorySources.h"
#include "input/formats/NpyReader.h"

namespace {

// Bytes of an unsigned number in either order, by arithmetic.
std::string bytesOf(std::uint64_t value, int count, bool big) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    for (int k = 0; k < count; ++k) bytes[static_cast<std::size_t>(big ? count - 1 - k : k)] = static_cast<char>(value >> (8 * k));
    return bytes;
}

std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The float a table reads from the text of the number: strtod, then a cast.
float asText(const std::string& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

struct Element {
    std::uint64_t bits;   // the element's bits as an unsigned number of its size
    float expected;
};

struct TypeCase {
    const char* name;
    NpyType type;
    std::vector<Element> elements;
};

std::vector<TypeCase> typeCases() {
    const float nan = kNaN;
    std::vector<TypeCase> cases;
    for (const bool big : {false, true}) {
        const auto type = [big](NpyType::Kind kind, int bytes) { return NpyType{kind, bytes, big && bytes > 1}; };
        cases.push_back({"bool", type(NpyType::Kind::Bool, 1), {{0, 0.0f}, {1, 1.0f}, {2, 1.0f}, {255, 1.0f}}});
        cases.push_back({"int8", type(NpyType::Kind::Signed, 1), {{0x80, -128.0f}, {0x7F, 127.0f}, {0xFF, -1.0f}}});
        cases.push_back({"uint16", type(NpyType::Kind::Unsigned, 2), {{0xFFFF, 65535.0f}, {0x0102, 258.0f}}});
        cases.push_back({"int32",
                         type(NpyType::Kind::Signed, 4),
                         {{0x80000000u, asText("-2147483648")}, {16777217, asText("16777217")}, {0xFFFFFFFEu, -2.0f}}});
        cases.push_back({"int64",
                         type(NpyType::Kind::Signed, 8),
                         {// 2^60 + 2^36 + 1: 2^60 + 2^37 rounded once, 2^60 through the double
                          {(1ull << 60) + (1ull << 36) + 1, asText("1152921573326323713")},
                          {~((1ull << 60) + (1ull << 36)), asText("-1152921573326323713")},
                          {1ull << 63, asText("-9223372036854775808")},
                          {(1ull << 53) + 1, asText("9007199254740993")}}});
        cases.push_back({"uint64",
                         type(NpyType::Kind::Unsigned, 8),
                         {{(1ull << 63) + (1ull << 39) + 1, asText("9223372586610589697")},
                          {~0ull, asText("18446744073709551615")}}});
        cases.push_back({"float16",
                         type(NpyType::Kind::Float, 2),
                         {{0x3C00, 1.0f}, {0xC000, -2.0f}, {0x0001, std::ldexp(1.0f, -24)}, {0x03FF, 1023 * std::ldexp(1.0f, -24)},
                          {0x7BFF, 65504.0f}, {0x7C00, kInf}, {0xFC00, -kInf}, {0x8000, -0.0f}, {0x7E00, nan}, {0xFC01, nan}}});
        cases.push_back({"float32",
                         type(NpyType::Kind::Float, 4),
                         {{0x3F800000u, 1.0f}, {0x80000000u, -0.0f}, {0x00000001u, std::ldexp(1.0f, -149)},
                          {0x7F800000u, kInf}, {0xFFC00001u, nan}, {0x7F800001u, nan}}});
        cases.push_back({"float64",
                         type(NpyType::Kind::Float, 8),
                         {{bitsOf(0.1), asText("0.1")}, {bitsOf(1e39), kInf}, {bitsOf(-1e-50), -0.0f},
                          {bitsOf(3.4028235677973366e38), asText("3.4028235677973366e38")},
                          {0xFFF8000000000001ull, nan}, {bitsOf(-0.0), -0.0f}}});
    }
    return cases;
}

std::string dataOf(const TypeCase& c) {
    std::string data;
    for (const Element& element : c.elements) data += bytesOf(element.bits, c.type.bytes, c.type.bigEndian);
    return data;
}

void expectCells(const std::vector<float>& cells, const std::vector<float>& expected) {
    ASSERT_EQ(cells.size(), expected.size());
    for (std::size_t k = 0; k < cells.size(); ++k)
        EXPECT_TRUE(sameFloat(cells[k], expected[k])) << "cell " << k << ": " << floatText(cells[k]) << ", expected "
                                                      << floatText(expected[k]);
}

// Reads the data both ways: in order from memory, and at offsets of a file on three workers
// behind a few bytes that are not its.
void readBothWays(const NpyLayout& layout, const std::string& data,
                  const std::function<void(const std::vector<float>&, const NpyCells&)>& check) {
    std::vector<float> cells(static_cast<std::size_t>(layout.rows * layout.columns), 7.0f);
    MemorySource memory(data.data(), data.data() + data.size());
    const NpyCells inOrder = readNpyData(NpyBytes::inOrderFrom(memory), 0, layout, cells.data(), Workers(1));
    {
        SCOPED_TRACE("in order");
        check(cells, inOrder);
    }
    TempDir dir;
    dir.write("data", "ahead" + data);
    const int descriptor = ::open(dir.path("data").c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    std::fill(cells.begin(), cells.end(), 7.0f);
    const NpyCells atOffsets = readNpyData(NpyBytes::atOffsetsOf(descriptor), 5, layout, cells.data(), Workers(3));
    ::close(descriptor);
    SCOPED_TRACE("at offsets");
    check(cells, atOffsets);
}

std::string reasonOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const ReadError& error) {
        return error.what();
    }
    return "(read)";
}

}  // namespace

TEST(NpyReader, EveryDtypeInEitherOrderGivesTheFloatOfItsText) {
    for (const TypeCase& c : typeCases()) {
        SCOPED_TRACE(std::string(c.name) + (c.type.bigEndian ? " big-endian" : ""));
        std::vector<float> expected;
        std::uint64_t nans = 0;
        for (const Element& element : c.elements) {
            expected.push_back(std::isnan(element.expected) ? kNaN : element.expected);
            nans += std::isnan(element.expected);
        }
        const NpyLayout layout{c.type, false, 1, c.elements.size()};
        readBothWays(layout, dataOf(c), [&](const std::vector<float>& cells, const NpyCells& read) {
            expectCells(cells, expected);
            EXPECT_EQ(read.missing, nans);
        });
    }
}

TEST(NpyReader, RangeIsBoundInRowOrderWhateverTheFilesOrder) {
    // Zeros of both signs at the low end: which one the range keeps tells the order it saw them
    // in. The rows are 5, 0 | -0, 5 | 5, 5, where 0 comes first; Fortran order stores the
    // columns, 5, -0, 5 | 0, 5, 5, where -0 does.
    const float cellsInRows[] = {5.0f, 0.0f, -0.0f, 5.0f, 5.0f, 5.0f};
    for (const bool fortran : {false, true}) {
        SCOPED_TRACE(fortran ? "Fortran order" : "C order");
        std::string data;
        for (int k = 0; k < 6; ++k) {
            const int cell = fortran ? (k % 3) * 2 + k / 3 : k;
            std::uint32_t bits;
            std::memcpy(&bits, &cellsInRows[cell], sizeof bits);
            data += bytesOf(bits, 4, false);
        }
        const NpyLayout layout{{NpyType::Kind::Float, 4, false}, fortran, 3, 2};
        readBothWays(layout, data, [&](const std::vector<float>& cells, const NpyCells& read) {
            expectCells(cells, std::vector<float>(cellsInRows, cellsInRows + 6));
            EXPECT_TRUE(sameFloat(read.low, 0.0f)) << floatText(read.low);
            EXPECT_TRUE(sameFloat(read.high, 5.0f));
        });
    }
}

TEST(NpyReader, FortranOrderAcrossBlocksPlacesEveryCell) {
    // 4 MiB blocks of doubles: 524288 elements, so the odd shape starts blocks mid-column.
    const std::uint64_t rows = 1031, columns = 1029;
    std::string data;
    std::vector<float> expected(static_cast<std::size_t>(rows * columns));
    for (std::uint64_t column = 0; column < columns; ++column)
        for (std::uint64_t row = 0; row < rows; ++row) {
            const double value = static_cast<double>(row) * 10000.0 + static_cast<double>(column) + 0.25;
            data += bytesOf(bitsOf(value), 8, true);
            expected[static_cast<std::size_t>(row * columns + column)] = static_cast<float>(value);
        }
    const NpyLayout layout{{NpyType::Kind::Float, 8, true}, true, rows, columns};
    readBothWays(layout, data, [&](const std::vector<float>& cells, const NpyCells& read) {
        EXPECT_EQ(std::memcmp(cells.data(), expected.data(), cells.size() * sizeof(float)), 0);
        EXPECT_EQ(read.low, 0.25f);
        EXPECT_EQ(read.high, expected.back());
    });
}

TEST(NpyReader, LittleEndianFloatsAcrossBlocksAndPiecesKeepEveryCellAndNaN) {
    // float32 read straight into the cells, in 256 KiB pieces of 4 MiB blocks: NaNs on both
    // sides of a piece's and a block's edge, the low end in the second block, the high end
    // in the last piece.
    const std::uint64_t rows = 1500, columns = 1001, count = rows * columns;
    const std::uint64_t piece = 65536, block = 1048576;
    std::vector<float> expected(static_cast<std::size_t>(count));
    for (std::uint64_t k = 0; k < count; ++k) expected[k] = static_cast<float>(k % 9973) * 0.5f - 2000.0f;
    for (const std::uint64_t k : {piece - 1, piece, block - 1, block, count - 1}) expected[k] = kNaN;
    expected[block + 3] = -1e30f;
    expected[count - 2] = 1e30f;
    std::string data;
    for (const float value : expected) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        data += bytesOf(bits, 4, false);
    }
    const NpyLayout layout{{NpyType::Kind::Float, 4, false}, false, rows, columns};
    readBothWays(layout, data, [&](const std::vector<float>& cells, const NpyCells& read) {
        EXPECT_EQ(std::memcmp(cells.data(), expected.data(), cells.size() * sizeof(float)), 0);
        EXPECT_EQ(read.missing, 5u);
        EXPECT_EQ(read.low, -1e30f);
        EXPECT_EQ(read.high, 1e30f);
    });
}

TEST(NpyReader, DataCutShortSaysHowMuchThereIs) {
    const NpyLayout layout{{NpyType::Kind::Signed, 2, false}, false, 3, 4};
    const std::string data(21, '\1');
    std::vector<float> cells(12);
    MemorySource memory(data.data(), data.data() + data.size());
    const std::string reason = "the file ends after 21 of the 24 bytes of data its .npy header describes";
    EXPECT_EQ(reasonOf([&] { readNpyData(NpyBytes::inOrderFrom(memory), 0, layout, cells.data(), Workers(1)); }), reason);
    TempDir dir;
    dir.write("data", data);
    const int descriptor = ::open(dir.path("data").c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(reasonOf([&] { readNpyData(NpyBytes::atOffsetsOf(descriptor), 0, layout, cells.data(), Workers(2)); }), reason);
    EXPECT_EQ(reasonOf([&] { readNpyData(NpyBytes::atOffsetsOf(descriptor), 30, layout, cells.data(), Workers(2)); }),
              "the file ends after 0 of the 24 bytes of data its .npy header describes");
    ::close(descriptor);
}

TEST(NpyReader, HeaderFromAPipeLeavesTheSourceAtTheData) {
    const std::string header = std::string("\x93NUMPY\x01\x00\x36\x00", 10) +
                               "{'descr': '|u1', 'fortran_order': False, 'shape': (3,)}";
    const std::string bytes = header + std::string(1, '\n') + "\x05\x06\x07";
    std::string fixed = bytes;
    fixed[8] = static_cast<char>(header.size() - 10 + 1);
    MemorySource memory(fixed.data(), fixed.data() + fixed.size());
    const NpyHeader parsed = readNpyHeader(NpyBytes::inOrderFrom(memory), 0);
    EXPECT_EQ(parsed.dataOffset, fixed.size() - 3);
    const NpyLayout layout{{NpyType::Kind::Unsigned, 1, false}, false, 1, 3};
    std::vector<float> cells(3);
    readNpyData(NpyBytes::inOrderFrom(memory), 0, layout, cells.data(), Workers(1));
    expectCells(cells, {5.0f, 6.0f, 7.0f});
}

// The data's size, counted in 64 bits without wrapping round: a product that wrapped would
// pass for a small array, and its data for a file's few bytes.
TEST(NpyReader, DataBytesAreCountedWithoutWrappingRound) {
    struct Size {
        std::uint64_t rows, columns;
        int bytes;
        std::optional<std::uint64_t> expected;
    };
    const Size sizes[] = {
        {2, 3, 4, 24},
        {0, UINT64_MAX, 8, 0},
        {UINT64_MAX, 1, 1, UINT64_MAX},
        {std::uint64_t(1) << 32, std::uint64_t(1) << 32, 1, std::nullopt},
        {std::uint64_t(1) << 31, std::uint64_t(1) << 30, 8, std::nullopt},   // 2^64 exactly
        {std::uint64_t(1) << 31, std::uint64_t(1) << 30, 4, std::uint64_t(1) << 63},
        {1073807362, 2147352580, 8, std::nullopt},   // 2^64 + 64 bytes: the 64 bytes once wrapped
        {1073807362, 2147352580, 4, std::uint64_t(9223372036854775840u)},
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.rows << " x " << size.columns << " x " << size.bytes);
        const NpyLayout layout{NpyType{NpyType::Kind::Float, size.bytes, false}, false, size.rows, size.columns};
        EXPECT_EQ(npyDataBytes(layout), size.expected);
    }
}
