#ifndef HEATMAP_TEXT_NPYHEADER_H
#define HEATMAP_TEXT_NPYHEADER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The header of a NumPy .npy file: the magic \x93NUMPY, the version's two bytes (1.0, 2.0 or
// 3.0), the length of what follows (two bytes, little-endian, in 1.0; four in 2.0 and 3.0),
// then a Python dict literal such as {'descr': '<f4', 'fortran_order': False, 'shape': (3, 4), }
// padded with spaces to a line feed (UTF-8 in 3.0, Latin-1 before). The data follows it.
// Everything here throws ReadError, naming what is wrong, for a header that is not one.

// Enough of the first bytes to know the header's length in every version.
constexpr std::size_t kNpyPreambleBytes = 12;

// The most header this reads: numpy writes a few hundred bytes, and a length of gigabytes is
// damage, not a header.
constexpr std::uint64_t kMostNpyHeaderBytes = std::uint64_t(1) << 20;

// The offset of the data, from the file's first bytes (at least kNpyPreambleBytes, or all the
// file has): the magic, the version and the length.
std::uint64_t npyDataOffset(std::string_view preamble);

struct NpyHeader {
    std::string descr;         // the dtype as written, such as "<f4"; for a structured one, its list
    bool structured = false;   // descr is a list of fields (or a tuple: a sub-array dtype)
    bool fortranOrder = false;
    std::vector<std::uint64_t> shape;
    std::uint64_t dataOffset = 0;   // from the file's first byte
};

// The whole header, from the magic to the data's first byte.
NpyHeader parseNpyHeader(std::string_view header);

// A dtype heatmap reads: bool, integers of 1 to 8 bytes, floats of 2, 4 or 8, either order.
struct NpyType {
    enum class Kind { Bool, Signed, Unsigned, Float };
    Kind kind;
    int bytes;
    bool bigEndian;
};

// How a matrix lies in the data: the array's shape without its trailing dimensions of length
// 1 beyond the second ((N, 1, 1) is N x 1), one dimension as one row, none as one cell.
struct NpyLayout {
    NpyType type;
    bool fortranOrder;
    std::uint64_t rows, columns;
};

// The layout of the header's array, or what it holds that heatmap does not paint, as the end
// of a line after "FILE holds ": "a 3-dimensional array (4 x 5 x 3); heatmap paints
// 2-dimensional ones", "complex numbers (<c16); heatmap paints real ones".
std::variant<NpyLayout, std::string> npyLayoutOf(const NpyHeader& header);

#endif
