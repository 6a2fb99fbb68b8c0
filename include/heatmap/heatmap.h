// heatmap as a library: a matrix of numbers, in memory or in a file, to a false-colour picture,
// a BMP or PNG file, a stream, or RGB pixels in memory. The program `heatmap` is the first
// caller of this header; what it prints and writes for a run is what these calls report and
// write for the same matrix and options. Nothing here writes to standard output or error.
//
//     const float cells[2][3] = {{1, 2, 3}, {4, 5, 6}};
//     heatmap::Options options;
//     options.colormap = "viridis";
//     heatmap::save(heatmap::viewOf(&cells[0][0], 2, 3), "cells.png", options);
//
// Every call is safe to make from several threads at once, on different outputs. Messages name
// a matrix in memory "the matrix" where the program names its input file.
#ifndef HEATMAP_HEATMAP_H
#define HEATMAP_HEATMAP_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace heatmap {

// The element types a matrix in memory may hold, named as NumPy names them. Each value becomes
// the float its decimal text would (the nearest double, then the nearest float), as the
// program makes the values of a .npy file; NaN is a missing cell.
enum class ElementType { Bool, Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64, Float16, Float32, Float64 };

enum class ByteOrder { Native, Little, Big };

// A matrix in memory, read in place and never copied whole. The strides count bytes from one
// row (or column) to the next and may be negative or zero, so that a transposed, reversed or
// strided view is read as it stands; data points at cell (0, 0).
struct MatrixView {
    const void* data = nullptr;
    ElementType type = ElementType::Float32;
    std::size_t rows = 0, columns = 0;
    std::ptrdiff_t rowStride = 0, columnStride = 0;
    ByteOrder byteOrder = ByteOrder::Native;
};

// A view of rows x columns values in C order (row by row, no gaps).
MatrixView viewOf(const float* data, std::size_t rows, std::size_t columns);
MatrixView viewOf(const double* data, std::size_t rows, std::size_t columns);

enum class PictureFormat {
    ByName,   // PNG for a file name ending in .png (in any case), else BMP; BMP for a stream
    Bmp,
    Png,
};

enum class Reduction { Mean, Max, Min, Sum };

// How a file's text is read; a matrix in memory ignores these.
enum class InputMode {
    ByName,     // a table for names ending in .csv or .tsv (also compressed), else counts
    Counts,     // a row count, a column count, then the values
    Table,      // lines of fields
    Triplets,   // lines of ROW COLUMN VALUE
};

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
};

struct FitBox {
    int width = 0, height = 0;
};

// The options, one field each, named after the program's long options. A default-constructed
// Options is the program run without options. Values are checked by the calls below, with the
// program's words (an OptionError): a field that is not its default is checked as its option
// would be given on the command line (scale = 0 is "Bad value for --scale: 0 (...)"), and the
// options that do not go together are refused as the program refuses them.
struct Options {
    // The colours.
    std::string colormap = "hot";        // --colormap: hot, gray, viridis, ...; NAME_r reversed
    bool reverse = false;                // --reverse
    std::optional<double> min, max;      // --min, --max: the scale's ends instead of the data's
    std::optional<double> clip;          // --clip: robust ends, percentiles P and 100 - P
    std::optional<double> center;        // --center: ends symmetric about this value
    bool log = false;                    // --log
    std::optional<Rgb> missingColor;     // --missing-color; unset: grey, transparent in a PNG
    // The picture.
    int scale = 1;                       // --scale: every cell becomes scale x scale pixels
    std::optional<FitBox> fit;           // --fit
    Reduction reduce = Reduction::Mean;  // --reduce
    bool originLower = false;            // --origin=lower: row 0 at the bottom
    bool transpose = false;              // --transpose
    PictureFormat format = PictureFormat::ByName;   // --format
    bool colorbar = false;               // --colorbar
    std::string colorbarLabel;           // --colorbar-label
    std::string title;                   // --title
    std::string font;                    // --font: a font file; empty for fontconfig's sans-serif
    // --row-labels, --column-labels (--labels sets both): which rows and columns are named beside
    // the picture: "" or "none" for none, "auto" (as many as fit), "all", or "N" (every N-th).
    std::string rowLabels, columnLabels;
    // For a matrix in memory: a name for each of its rows and columns (a DataFrame's index and
    // columns), shown where rowLabels or columnLabels ask; empty for their indices.
    std::vector<std::string> rowNames, columnNames;
    std::optional<std::string> annotate; // --annotate: each cell's value, a printf format for one double ("%.2g")
    std::optional<Rgb> grid;             // --grid: lines of this colour between cells (white by default)
    int threads = 0;                     // --threads: 0 for one on each CPU the process may use
    // Reading a file.
    InputMode mode = InputMode::ByName;  // --counts, --table, --triplets
    char delimiter = 0;                  // --delimiter: ',' ';' '|' '\t', or 0 to let the text decide
    std::uint64_t skipRows = 0;          // --skip-rows
    std::uint64_t skipColumns = 0;       // --skip-columns
    bool keepLabels = false;             // --keep-labels
    bool decimalComma = false;           // --decimal-comma
};

// Sets one option by its long name, as the program spells it without the dashes ("colormap",
// "min", "fit", "missing-color", "table"), from the text the command line would give it (""
// for an option without a value). Throws OptionError, with the program's words, for an unknown
// name (with the program's "did you mean" where a name is close; "help" and "version" are the
// program's alone) or a bad value, and leaves options as they were.
void setOption(Options& options, const std::string& name, const std::string& value = "");

// What a successful call has to say: the lines the program prints on standard output after
// "UNIX" (the range line, "Min: ... Max: ..."), and those it prints on standard error
// (warnings, notes and hints), in order.
struct Report {
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
};

// A failed call: what() is the line the program prints for the same failure (several lines
// joined by line breaks where it prints more), without the range line and the usage lines that
// may come before and after it. No output file is left behind.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bad option value or an unknown option name.
class OptionError : public Error {
public:
    using Error::Error;
};

// A picture in memory: height rows from the top, each width pixels of channels bytes, red,
// green, blue and (with 4 channels) alpha: 0 on a missing cell where options.missingColor is
// unset (the cell's colour bytes are then the grey a BMP file shows), 255 everywhere else.
struct Image {
    int width = 0, height = 0;
    int channels = 3;
    std::vector<std::uint8_t> pixels;
};

// Writes the picture of matrix, with its colour bar and title where options ask for them, to
// the file at path: the same bytes as the program's for the same values and options. The file
// is replaced only when the picture is whole.
Report save(const MatrixView& matrix, const std::string& path, const Options& options = {});

// The same picture written to a stream (BMP unless options.format says PNG), the bytes the file
// would hold. On an Error the stream may hold part of a picture.
Report save(const MatrixView& matrix, std::ostream& out, const Options& options = {});

// The picture's pixels, as the BMP file would hold them, with its canvas where options ask for
// one; with alpha, missing cells are transparent (see Image). report, where given, receives
// what save would return. The picture's size is limited as options.format's file's is (a BMP
// file's 4 GiB unless PNG is asked for).
Image render(const MatrixView& matrix, const Options& options = {}, bool alpha = false, Report* report = nullptr);

// What `heatmap [options] input output` does, input and output being file names ("-" for the
// standard streams, as for the program).
Report convertFile(const std::string& input, const std::string& output, const Options& options = {});

// The library's version, "MAJOR.MINOR.PATCH", as `heatmap --version` prints it.
const char* version();

}  // namespace heatmap

#endif
