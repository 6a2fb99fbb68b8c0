// The library's pictures against the program's: for a matrix in memory, of every element type,
// byte order and layout, what render() paints and save() writes to a file or a stream are the
// program's picture and bytes for the same elements written as a .npy file, with its lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "heatmap/heatmap.h"
#include "image/BitmapImage.h"
#include "support/Files.h"
#include "support/LibraryRuns.h"
#include "support/NamedCase.h"
#include "support/NpyFiles.h"
#include "support/RunConverter.h"
#if defined(HEATMAP_PNG) && HEATMAP_PNG
#include "support/PngFiles.h"
#endif

namespace {

using heatmap::ByteOrder;
using heatmap::ElementType;

struct TypeInfo {
    ElementType type;
    const char* code;   // numpy's kind and size, after the byte order: "f4"
    int size;
};

const TypeInfo kTypes[] = {
    {ElementType::Bool, "b1", 1},    {ElementType::Int8, "i1", 1},    {ElementType::Int16, "i2", 2},
    {ElementType::Int32, "i4", 4},   {ElementType::Int64, "i8", 8},   {ElementType::UInt8, "u1", 1},
    {ElementType::UInt16, "u2", 2},  {ElementType::UInt32, "u4", 4},  {ElementType::UInt64, "u8", 8},
    {ElementType::Float16, "f2", 2}, {ElementType::Float32, "f4", 4}, {ElementType::Float64, "f8", 8},
};

const TypeInfo& infoOf(ElementType type) {
    for (const TypeInfo& info : kTypes)
        if (info.type == type) return info;
    throw std::logic_error("no such type");
}

bool isFloat(ElementType type) { return type == ElementType::Float16 || type == ElementType::Float32 || type == ElementType::Float64; }

// The bits of an element of value k, a small whole number that differs by row and column;
// integers of 64 bits are moved beyond 2^53, where they round twice, and every seventh
// element of a float type is NaN, a missing cell.
std::uint64_t elementBits(ElementType type, std::uint64_t index, int k) {
    const bool missing = isFloat(type) && index % 7 == 3;
    switch (type) {
    case ElementType::Bool: return k % 3 == 0 ? 1 : 0;
    case ElementType::Int64: return static_cast<std::uint64_t>((std::int64_t(1) << 60) + std::int64_t(k) * 1025);
    case ElementType::UInt64: return (std::uint64_t(1) << 63) + std::uint64_t(k) * 4097;
    case ElementType::Float16: {   // a whole number below 2048 is exact: 1.m x 2^e
        if (missing) return 0x7E00;
        if (k == 0) return 0;
        int exponent = 0;
        while ((k >> (exponent + 1)) != 0) ++exponent;
        const std::uint64_t fraction = (std::uint64_t(k) << (10 - exponent)) & 0x3FF;
        return std::uint64_t(exponent + 15) << 10 | fraction;
    }
    case ElementType::Float32: {
        const float value = missing ? std::nanf("") : static_cast<float>(k) * 0.75f - 3.0f;
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    case ElementType::Float64: {
        const double value = missing ? std::nan("") : static_cast<double>(k) * 0.1 - 1.0;
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    default: return static_cast<std::uint64_t>(static_cast<std::int64_t>(k) - 9);   // signed ones negative too
    }
}

void putBits(std::uint64_t bits, int size, bool big, unsigned char* to) {
    for (int b = 0; b < size; ++b) to[big ? size - 1 - b : b] = static_cast<unsigned char>(bits >> (8 * b));
}

// How the matrix lies in memory.
enum class Layout { C, Fortran, ReversedRows, ReversedColumns, PaddedRows, RepeatedColumn };

// Storage for a matrix of rows x columns elements laid out as asked, and the view of it.
struct Laid {
    std::vector<unsigned char> storage;
    heatmap::MatrixView view;
};

Laid lay(ElementType type, ByteOrder order, Layout layout, std::size_t rows, std::size_t columns) {
    const TypeInfo& info = infoOf(type);
    const auto size = static_cast<std::ptrdiff_t>(info.size);
    const bool big = order == ByteOrder::Big ||
                     (order == ByteOrder::Native && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
    const std::size_t stride = layout == Layout::PaddedRows ? columns + 3 : columns;
    Laid laid;
    laid.storage.resize(rows * stride * std::size_t(size));
    for (std::size_t e = 0; e < rows * stride; ++e)
        putBits(elementBits(type, e, static_cast<int>((e * 5 + e / stride * 3) % 29)), info.size, big,
                laid.storage.data() + e * std::size_t(size));
    const auto r = static_cast<std::ptrdiff_t>(rows), c = static_cast<std::ptrdiff_t>(stride);
    std::ptrdiff_t first = 0, rowStride = c * size, columnStride = size;
    if (layout == Layout::Fortran) rowStride = size, columnStride = r * size;
    if (layout == Layout::ReversedRows) first = (r - 1) * c * size, rowStride = -c * size;
    if (layout == Layout::ReversedColumns) first = (c - 1) * size, columnStride = -size;
    if (layout == Layout::RepeatedColumn) columnStride = 0;
    laid.view = {laid.storage.data() + first, type, rows, columns, rowStride, columnStride, order};
    return laid;
}

// The .npy file of what the view shows, in C order, or in Fortran order, element by element
// as the view reads them.
std::string npyOf(const heatmap::MatrixView& view, bool fortran) {
    const TypeInfo& info = infoOf(view.type);
    const bool big = view.byteOrder == ByteOrder::Big ||
                     (view.byteOrder == ByteOrder::Native && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
    std::string data;
    const auto at = [&](std::size_t i, std::size_t j) {
        const auto* p = static_cast<const char*>(view.data) + std::ptrdiff_t(i) * view.rowStride +
                        std::ptrdiff_t(j) * view.columnStride;
        data.append(p, std::size_t(info.size));
    };
    for (std::size_t outer = 0; outer < (fortran ? view.columns : view.rows); ++outer)
        for (std::size_t inner = 0; inner < (fortran ? view.rows : view.columns); ++inner)
            fortran ? at(inner, outer) : at(outer, inner);
    const std::string descr = std::string(info.size == 1 ? "|" : big ? ">" : "<") + info.code;
    const std::string shape = "(" + std::to_string(view.rows) + ", " + std::to_string(view.columns) + ")";
    return npyFile(npyDict(descr, fortran, shape), data);
}

// The RGB rows from the top of a BMP file's bytes.
std::vector<std::uint8_t> pixelsOfBmp(const std::string& bytes, int& width, int& height) {
    std::istringstream in(bytes);
    BitmapImage picture(in);
    height = picture.redPlane().getRows();
    width = picture.redPlane().getColumns();
    std::vector<std::uint8_t> pixels;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            for (Matrix<unsigned char>* plane : {&picture.redPlane(), &picture.greenPlane(), &picture.bluePlane()})
                pixels.push_back(plane->get(height - 1 - row, column));
    return pixels;
}

}  // namespace

namespace {

struct PictureCase : NamedCase {
    ElementType type;
    ByteOrder order;
    Layout layout;
    std::vector<std::string> options;   // the command line's words, the library's through setOption
    std::size_t rows = 13, columns = 17;
    bool fortranFile = false;           // the .npy file in Fortran order
    bool needsText = false;
};

// A case's name made at run time, kept for as long as the test names point to it.
const char* kept(const std::string& name) {
    static std::vector<std::unique_ptr<std::string>> names;
    names.push_back(std::make_unique<std::string>(name));
    return names.back()->c_str();
}

std::vector<PictureCase> pictureCases() {
    std::vector<PictureCase> cases;
    for (const TypeInfo& info : kTypes)   // every type, in C order, as the host holds it
        cases.push_back({{kept(std::string("Each") + info.code)}, info.type, ByteOrder::Native, Layout::C, {}});
    for (const ElementType type : {ElementType::Int16, ElementType::UInt64, ElementType::Float16, ElementType::Float32,
                                   ElementType::Float64}) {
        const std::string code = infoOf(type).code;
        cases.push_back({{kept("Big" + code)}, type, ByteOrder::Big, Layout::C, {}});
        cases.push_back({{kept("LittleFortran" + code)}, type, ByteOrder::Little, Layout::Fortran, {}});
    }
    const auto add = [&](const char* name, ElementType type, Layout layout, std::vector<std::string> options,
                         std::size_t rows = 13, std::size_t columns = 17) {
        PictureCase c{{name}, type, ByteOrder::Native, layout, std::move(options), rows, columns};
        cases.push_back(c);
        return &cases.back();
    };
    add("Fortran", ElementType::Float32, Layout::Fortran, {});
    add("FortranFile", ElementType::Int32, Layout::Fortran, {})->fortranFile = true;
    add("ReversedRows", ElementType::Float32, Layout::ReversedRows, {});
    add("ReversedColumns", ElementType::Float64, Layout::ReversedColumns, {});
    add("PaddedRows", ElementType::UInt16, Layout::PaddedRows, {});
    add("RepeatedColumn", ElementType::Float32, Layout::RepeatedColumn, {});
    add("MissingColour", ElementType::Float32, Layout::C, {"--missing-color=00ff80"});
    add("ScaleAndColours", ElementType::Float64, Layout::Fortran, {"--scale=3", "--colormap=viridis", "--reverse"});
    add("Log", ElementType::Float32, Layout::C, {"--log"});
    add("ClipAndCentre", ElementType::Float64, Layout::C, {"--clip=10", "--center=0"});
    add("MinAndMax", ElementType::Int16, Layout::ReversedRows, {"--min=-2", "--max=5"});
    add("Oriented", ElementType::Float32, Layout::ReversedColumns, {"--transpose", "--origin=lower"});
    add("FitIntoBins", ElementType::Float32, Layout::C, {"--fit=5x4"}, 40, 37);
    add("FitFortranSum", ElementType::Float64, Layout::Fortran, {"--fit=6x6", "--reduce=sum"}, 40, 37);
    add("FitReversedMax", ElementType::Int8, Layout::ReversedRows, {"--fit=4x9", "--reduce=max", "--transpose"}, 40, 37);
    add("FitEnlarges", ElementType::Float16, Layout::C, {"--fit=60x50"});
    add("Empty", ElementType::Float32, Layout::C, {}, 0, 5);
    add("Colorbar", ElementType::Float32, Layout::C, {"--colorbar", "--colorbar-label=Height"})->needsText = true;
    add("TitleAndFit", ElementType::Float64, Layout::Fortran, {"--title=Waves", "--fit=9x8"}, 40, 37)->needsText = true;
    return cases;
}

class PictureOfMemory : public ::testing::TestWithParam<PictureCase> {};

// The program's run on the .npy file, to the output named name (its format by that name).
RunResult programRun(const PictureCase& c, const heatmap::MatrixView& view, TempDir& dir, const std::string& name) {
    dir.write("m.npy", npyOf(view, c.fortranFile));
    std::vector<std::string> args = c.options;
    args.push_back(dir.path("m.npy"));
    args.push_back(dir.path(name));
    return runProgram(args, dir.path(name));
}

TEST_P(PictureOfMemory, IsTheProgramsForTheSameNpyFile) {
    const PictureCase& c = GetParam();
#if !(defined(HEATMAP_TEXT) && HEATMAP_TEXT)
    if (c.needsText) GTEST_SKIP() << "a build without text draws no canvas";
#endif
    const Laid laid = lay(c.type, c.order, c.layout, c.rows, c.columns);
    const heatmap::Options options = optionsOf(c.options);
    TempDir dir;
    const RunResult program = programRun(c, laid.view, dir, "program.bmp");
    ASSERT_EQ(program.exitCode, 0) << program.out;
    std::vector<std::string> lines = linesOf(program.out);
    lines.erase(lines.begin());   // "UNIX", the program's alone
    // A file written by save, a stream and rendered pixels: all the program's.
    const heatmap::Report saved = heatmap::save(laid.view, dir.path("library.bmp"), options);
    EXPECT_EQ(readFile(dir.path("library.bmp")), program.outputBytes);
    EXPECT_EQ(saved.lines, lines);
    EXPECT_EQ(saved.warnings, linesOf(program.err));
    std::ostringstream stream;
    EXPECT_EQ(heatmap::save(laid.view, stream, options).lines, lines);
    EXPECT_EQ(stream.str(), program.outputBytes);
    heatmap::Report rendered;
    const heatmap::Image image = heatmap::render(laid.view, options, false, &rendered);
    int width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = pixelsOfBmp(program.outputBytes, width, height);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.channels, 3);
    EXPECT_TRUE(image.pixels == pixels);
    EXPECT_EQ(rendered.lines, lines);
}

#if defined(HEATMAP_PNG) && HEATMAP_PNG
// With alpha, the pixels are the program's PNG file's, its transparent ones transparent.
TEST_P(PictureOfMemory, WithAlphaIsTheProgramsPng) {
    const PictureCase& c = GetParam();
#if !(defined(HEATMAP_TEXT) && HEATMAP_TEXT)
    if (c.needsText) GTEST_SKIP() << "a build without text draws no canvas";
#endif
    if (c.rows == 0 || c.columns == 0) GTEST_SKIP() << "a PNG file has no empty pictures";
    const Laid laid = lay(c.type, c.order, c.layout, c.rows, c.columns);
    const heatmap::Options options = optionsOf(c.options);
    TempDir dir;
    const RunResult program = programRun(c, laid.view, dir, "program.png");
    ASSERT_EQ(program.exitCode, 0) << program.out;
    heatmap::save(laid.view, dir.path("library.png"), options);
    EXPECT_EQ(readFile(dir.path("library.png")), program.outputBytes);
    DecodedPng png;
    ASSERT_TRUE(decodePng(program.outputBytes, png));
    const heatmap::Image image = heatmap::render(laid.view, options, true);
    ASSERT_EQ(image.width, png.width);
    ASSERT_EQ(image.height, png.height);
    ASSERT_EQ(image.channels, 4);
    for (std::size_t k = 0; k < png.pixels.size(); ++k) {
        const std::uint8_t* pixel = &image.pixels[k * 4];
        // Indexed: tRNS gives the entries' alpha, those past its end are opaque. True colour:
        // tRNS holds the key (16 bits a channel), the colour of exactly the transparent pixels,
        // which the image shows in the missing colour: there only the alpha is compared.
        const std::size_t index = png.colorType == 3 ? std::size_t(png.indices[k]) : 0;
        const auto channel = [&](std::size_t at) { return static_cast<unsigned char>(png.transparency[2 * at + 1]); };
        const bool keyed = png.colorType == 2 && png.transparency.size() == 6 && png.pixels[k].red == channel(0) &&
                           png.pixels[k].green == channel(1) && png.pixels[k].blue == channel(2);
        if (keyed) {
            ASSERT_EQ(pixel[3], 0) << "pixel " << k;
            continue;
        }
        const int alpha = png.colorType != 3                  ? 255
                          : index < png.transparency.size() ? static_cast<unsigned char>(png.transparency[index])
                                                            : 255;
        ASSERT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}),
                  (std::vector<int>{png.pixels[k].red, png.pixels[k].green, png.pixels[k].blue, alpha}))
            << "pixel " << k;
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(Library, PictureOfMemory, ::testing::ValuesIn(pictureCases()), CaseName());

}  // namespace
