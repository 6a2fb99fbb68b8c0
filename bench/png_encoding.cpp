// Times PngWriter on a painted picture at chosen settings, for choosing the defaults.
// Usage: png_encoding PICTURE.bmp RUNS SETTING...
// A SETTING is KIND:FILTER:LEVEL[:rle], KIND one of
//   indexed    the whole simple path: the palette of the picture's colours, then an indexed file
//              whose rows are looked up pixel by pixel (PngWriter::write)
//   indices    an indexed file from indices worked out beforehand: deflate and filters alone
//   truecolor  a true-colour file from the planes (PngWriter::writeTrueColor)
// and FILTER one of none, sub, up, average, paeth, all; rle or huffman picks zlib's strategy.
// Prints one table row per setting: the median and the fastest of RUNS wall times (on a shared
// machine the fastest is the steadier figure of what the work itself costs), and the file's size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "image/BitmapImage.h"
#include "image/PicturePalette.h"
#include "image/PngWriter.h"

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

    // The palette and every index, once, for the "indices" kind; timed as the palette's cost.
    auto start = std::chrono::steady_clock::now();
    const std::optional<PicturePalette> palette = PicturePalette::of(picture);
    const double paletteSeconds = secondsSince(start);
    std::vector<unsigned char> indices;
    double indexSeconds = 0;
    if (palette) {
        indices.resize(std::size_t(rows) * std::size_t(columns));
        start = std::chrono::steady_clock::now();
        for (int r = 0; r < rows; ++r) palette->indicesOfRow(picture, r, indices.data() + std::size_t(r) * std::size_t(columns));
        indexSeconds = secondsSince(start);
    }
    // What writing the BMP file costs, for the difference that writing PNG instead makes.
    CountingBuffer bmpCounter;
    std::ostream bmp(&bmpCounter);
    start = std::chrono::steady_clock::now();
    picture.output(bmp);
    const double bmpSeconds = secondsSince(start);
    std::printf("%d x %d, %zu colours; palette %.3f s, indices %.3f s; BMP output %.3f s, %.1f kB\n", rows, columns,
                palette ? palette->colors().size() : 0, paletteSeconds, indexSeconds, bmpSeconds,
                double(bmpCounter.count) / 1e3);
    std::printf("| kind | filter | level | strategy | median s | fastest s | kB |\n|---|---|---|---|---|---|---|\n");

    for (int k = 3; k < argc; ++k) {
        const std::optional<Setting> setting = parse(argv[k]);
        if (!setting || ((setting->kind != "truecolor") && !palette)) {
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
            if (setting->kind == "indexed") {
                writer.write(out, picture);
            } else if (setting->kind == "truecolor") {
                writer.writeTrueColor(out, picture);
            } else {
                writer.writeIndexed(out, columns, rows, palette->colors(), std::nullopt, [&](int row, unsigned char* to) {
                    std::memcpy(to, indices.data() + std::size_t(row) * std::size_t(columns), std::size_t(columns));
                });
            }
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
