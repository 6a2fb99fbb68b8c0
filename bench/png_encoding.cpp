// Times PngWriter on a picture heatmap painted at chosen settings, for choosing the defaults.
// Usage: png_encoding PICTURE.bmp RUNS SETTING...
// PICTURE.bmp is a heat map in the default table (hot) at one pixel a cell: from its colours the
// benchmark recovers each cell's entry, and values that the colour map puts on those entries.
// A SETTING is KIND:FILTER:LEVEL[:rle], KIND one of
//   indexed    the program's path (writePngPicture's without missing cells): a palette of the
//              table's entries, each row's entries looked up from the values as libpng asks
//   indices    an indexed file from indices worked out beforehand: deflate and filters alone
//   truecolor  a true-colour file from the picture's pixels (PngWriter::writeTrueColor)
// and FILTER one of none, sub, up, average, paeth, all; rle or huffman picks zlib's strategy.
// The indexed kinds cannot run on a picture with a colour the table does not have.
// Prints one table row per setting: the median and the fastest of RUNS wall times (on a shared
// machine the fastest is the steadier figure of what the work itself costs), and the file's size.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "colormap/ColorMap.h"
#include "colormap/ColorTables.h"
#include "core/Matrix.h"
#include "image/BitmapImage.h"
#include "support/PngWriter.h"

namespace {

// Takes everything and counts it: the file's size without the cost of storing it.
class CountingBuffer : public std::streambuf {
public:
    std::size_t count = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += std::size_t(n);
        return n;
    }
    int_type overflow(int_type c) override {
        ++count;
        return traits_type::not_eof(c);
    }
};

struct Setting {
    std::string kind;
    std::string filterName;
    PngSettings settings;
};

std::optional<PngFilter> filterNamed(const std::string& name) {
    const struct { const char* name; PngFilter filter; } names[] = {
        {"none", PngFilter::None}, {"sub", PngFilter::Sub},     {"up", PngFilter::Up},
        {"average", PngFilter::Average}, {"paeth", PngFilter::Paeth}, {"all", PngFilter::All}};
    for (const auto& entry : names)
        if (name == entry.name) return entry.filter;
    return std::nullopt;
}

std::optional<Setting> parse(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (fields.size() < 3 || fields.size() > 4) return std::nullopt;
    const std::optional<PngFilter> filter = filterNamed(fields[1]);
    if (!filter || (fields[0] != "indexed" && fields[0] != "indices" && fields[0] != "truecolor")) return std::nullopt;
    Setting setting{fields[0], fields[1], {}};
    setting.settings.compressionLevel = std::atoi(fields[2].c_str());
    setting.settings.filter = *filter;
    setting.settings.strategy = PngStrategy::Automatic;
    if (fields.size() == 4) {
        if (fields[3] != "rle" && fields[3] != "huffman") return std::nullopt;
        setting.settings.strategy = fields[3] == "rle" ? PngStrategy::Rle : PngStrategy::HuffmanOnly;
    }
    return setting;
}

const char* strategyName(PngStrategy strategy) {
    return strategy == PngStrategy::Rle ? "rle" : strategy == PngStrategy::HuffmanOnly ? "huffman" : "libpng's";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint32_t keyOf(unsigned char red, unsigned char green, unsigned char blue) {
    return std::uint32_t(red) << 16 | std::uint32_t(green) << 8 | blue;
}

// The cells of a heat map painted with table, found again from its pixels: values whose entries
// are those the pixels' colours have in the table (on the map colors, bounded here), and those
// entries row by row from the top. False when a pixel has a colour the table does not have.
bool recoverCells(const BitmapImage& picture, const ColorTable& table, Matrix<float>& values, ColorMap& colors,
                  std::vector<unsigned char>& entries) {
    std::vector<std::pair<std::uint32_t, int>> entryOfColor;
    for (int k = 0; k < ColorMap::kEntries; ++k) {
        const ColorBytes& color = table.entries[std::size_t(k)];
        entryOfColor.emplace_back(keyOf(color.red, color.green, color.blue), k);
    }
    std::sort(entryOfColor.begin(), entryOfColor.end());
    // On the scale 0 to 255, half a step above entry k is the value of entry k; 255 is at the top.
    colors.bound(0.0f);
    colors.bound(255.0f);
    const auto valueOf = [](int entry) { return entry == 255 ? 255.0f : float(entry) + 0.5f; };
    for (int k = 0; k < ColorMap::kEntries; ++k)
        if (colors.indexOf(valueOf(k)) != k) return false;
    const int rows = values.getRows(), columns = values.getColumns();
    entries.resize(std::size_t(rows) * std::size_t(columns));
    for (int r = 0; r < rows; ++r) {
        const int s = rows - 1 - r;   // plane row 0 is the bottom line
        for (int c = 0; c < columns; ++c) {
            const std::uint32_t key =
                keyOf(picture.redPlane().get(s, c), picture.greenPlane().get(s, c), picture.bluePlane().get(s, c));
            const auto found = std::lower_bound(entryOfColor.begin(), entryOfColor.end(), std::pair{key, 0});
            if (found == entryOfColor.end() || found->first != key) return false;
            values.get(r, c) = valueOf(found->second);
            entries[std::size_t(r) * std::size_t(columns) + std::size_t(c)] = static_cast<unsigned char>(found->second);
        }
    }
    return true;
}

// One file of the kind asked for, of the picture's cells, their entries or their colours.
void writeOnce(const PngWriter& writer, const std::string& kind, const BitmapImage& picture, const Matrix<float>& values,
               const ColorMap& colors, const std::vector<ColorBytes>& palette, const std::vector<unsigned char>& indices,
               std::ostream& out) {
    const int rows = picture.getRows(), columns = picture.getColumns();
    if (kind == "indexed") {
        writer.writeIndexed(out, columns, rows, palette, std::nullopt, [&](int row, unsigned char* to) {
            colors.indicesOf(values.row(row), std::size_t(columns), to);
        });
    } else if (kind == "truecolor") {
        writer.writeTrueColor(out, columns, rows, [&](int row, unsigned char* to) {
            const int s = rows - 1 - row;   // plane row 0 is the bottom line, the last in the file
            const unsigned char* r = picture.redPlane().row(s);
            const unsigned char* g = picture.greenPlane().row(s);
            const unsigned char* b = picture.bluePlane().row(s);
            for (int c = 0; c < columns; ++c, to += 3) {
                to[0] = r[c];
                to[1] = g[c];
                to[2] = b[c];
            }
        });
    } else {
        writer.writeIndexed(out, columns, rows, palette, std::nullopt, [&](int row, unsigned char* to) {
            std::memcpy(to, indices.data() + std::size_t(row) * std::size_t(columns), std::size_t(columns));
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PICTURE.bmp RUNS KIND:FILTER:LEVEL[:rle]...\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    BitmapImage picture(file);
    const int runs = std::atoi(argv[2]);
    const int rows = picture.getRows();
    const int columns = picture.getColumns();

    // The cells and their entries, once; the lookup of every row is timed as what the indexed
    // kind does beyond the indices kind.
    const ColorTable table = *findColorTable("hot");
    const std::vector<ColorBytes> palette(table.entries.begin(), table.entries.end());
    Matrix<float> values(rows, columns);
    ColorMap colors;
    std::vector<unsigned char> indices;
    const bool indexable = recoverCells(picture, table, values, colors, indices);
    double lookupSeconds = 0;
    if (indexable) {
        std::vector<unsigned char> row(static_cast<std::size_t>(columns));
        const auto lookupStart = std::chrono::steady_clock::now();
        for (int r = 0; r < rows; ++r) colors.indicesOf(values.row(r), std::size_t(columns), row.data());
        lookupSeconds = secondsSince(lookupStart);
    }
    // What writing the BMP file costs, for the difference that writing PNG instead makes.
    CountingBuffer bmpCounter;
    std::ostream bmp(&bmpCounter);
    auto start = std::chrono::steady_clock::now();
    picture.output(bmp);
    const double bmpSeconds = secondsSince(start);
    std::printf("%d x %d, %s; lookup %.3f s; BMP output %.3f s, %.1f kB\n", rows, columns,
                indexable ? "the table's colours" : "colours the table does not have", lookupSeconds, bmpSeconds,
                double(bmpCounter.count) / 1e3);
    std::printf("| kind | filter | level | strategy | median s | fastest s | kB |\n|---|---|---|---|---|---|---|\n");

    for (int k = 3; k < argc; ++k) {
        const std::optional<Setting> setting = parse(argv[k]);
        if (!setting || ((setting->kind != "truecolor") && !indexable)) {
            std::fprintf(stderr, "cannot run %s\n", argv[k]);
            return 2;
        }
        const PngWriter writer(setting->settings);
        std::vector<double> times;
        std::size_t bytes = 0;
        for (int run = 0; run < runs; ++run) {
            CountingBuffer counter;
            std::ostream out(&counter);
            start = std::chrono::steady_clock::now();
            writeOnce(writer, setting->kind, picture, values, colors, palette, indices, out);
            times.push_back(secondsSince(start));
            bytes = counter.count;
        }
        std::sort(times.begin(), times.end());
        std::printf("| %s | %s | %d | %s | %.3f | %.3f | %.1f |\n", setting->kind.c_str(), setting->filterName.c_str(),
                    setting->settings.compressionLevel,
                    strategyName(setting->settings.strategy), times[times.size() / 2],
                    times.front(), double(bytes) / 1e3);
        std::fflush(stdout);
    }
    return 0;
}
