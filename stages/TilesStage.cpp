#include "stages/TilesStage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "stages/ScaleStage.h"
#include "app/StandardStreams.h"
#include "stages/TileFolder.h"
#include "stages/TilePage.h"
#include "core/Bins.h"
#include "image/Orientation.h"
#include "stages/PictureStage.h"
#include "heatmap/Features.h"
#include "image/CanvasPng.h"
#include "image/TilePyramid.h"

namespace {

const char* nameOfReduction(Reduction reduction) {
    switch (reduction) {
    case Reduction::Max: return "max";
    case Reduction::Min: return "min";
    case Reduction::Sum: return "sum";
    case Reduction::Mean: break;
    }
    return "mean";
}

// The bins of side x side cells of values, by the reduction: the bins --fit makes with that
// side, bit for bit, since they are made from the cells the same way. Stretches of rows are
// reduced on the workers into parts, added in their order; a chunk of rows at a time, so that
// the parts' runs never take more than a few MiB beside the bins.
std::unique_ptr<Matrix<float>> binsOf(const Matrix<float>& values, std::uint64_t side, Reduction reduction,
                                      const Workers& workers) {
    const std::uint64_t rows = std::uint64_t(values.getRows()), columns = std::uint64_t(values.getColumns());
    Bins bins(rows, columns, side, reduction);
    const std::uint64_t chunkRows = std::max<std::uint64_t>(1, (std::uint64_t(1) << 22) / columns);
    std::vector<Bins::Part> parts(std::size_t(workers.count()));
    for (std::uint64_t first = 0; first < rows; first += chunkRows) {
        const std::uint64_t count = std::min(chunkRows, rows - first);
        // Bands fixed by the chunk alone, so the parts, and so the sums, never depend on the
        // number of workers; each worker takes the next band still to do.
        const std::uint64_t bandCount = std::min<std::uint64_t>(count, parts.size());
        const std::uint64_t bandRows = (count + bandCount - 1) / bandCount;
        std::atomic<std::uint64_t> nextBand{0};
        workers.run([&](int) {
            for (std::uint64_t band; (band = nextBand++) < bandCount;) {
                const std::uint64_t begin = first + band * bandRows;
                const std::uint64_t end = std::min(first + count, begin + bandRows);
                if (begin >= end) {
                    parts[band] = Bins::Part{};
                    continue;
                }
                bins.reduce(values.row(int(begin)), begin * columns, (end - begin) * columns, parts[band]);
            }
        });
        for (std::uint64_t band = 0; band < bandCount; ++band)
            if (parts[band].count > 0) bins.add(parts[band]);
    }
    std::uint64_t missing = 0;
    return bins.finish(missing);
}

// On a logarithmic scale, bins not above zero are missing, as cells are.
void dropNotPositive(Matrix<float>& values) {
    for (int i = 0; i < values.getRows() && values.getColumns() > 0; ++i) {
        float* row = values.row(i);
        for (int j = 0; j < values.getColumns(); ++j)
            if (row[j] <= 0) row[j] = std::numeric_limits<float>::quiet_NaN();
    }
}

float placedLogarithm(float value) { return static_cast<float>(std::log10(static_cast<double>(value))); }

// A level of sums on a scale of its own: its bins' range, or their logarithms'.
ColorMap ownScale(const Matrix<float>& values, const ColorMap& colors, bool logarithmic) {
    ColorMap range;
    for (int i = 0; i < values.getRows() && values.getColumns() > 0; ++i)
        range.boundAll(values.row(i), std::size_t(values.getColumns()));
    ColorMap own = colors;
    if (!(range.getMinValue() <= range.getMaxValue())) return own;   // no value: every bin is missing
    if (logarithmic) own.setLogarithmicScale(placedLogarithm(range.getMinValue()), placedLogarithm(range.getMaxValue()));
    else own.setScale(range.getMinValue(), range.getMaxValue());
    return own;
}

bool anyMissingIn(const Matrix<float>& values) {
    for (int i = 0; i < values.getRows(); ++i)
        for (int j = 0; j < values.getColumns(); ++j)
            if (std::isnan(values.row(i)[j])) return true;
    return false;
}

struct Level {
    int z;
    const Matrix<float>* values;   // the level's picture, one bin a pixel, as shown
    ColorMap colors;
};

// Tile (x, y) of a level: its PNG and its values file.
bool writeTile(const Level& level, std::uint64_t x, std::uint64_t y, const Options& options, TileFolder& folder) {
    const int size = TilePyramid::kTileSize;
    const int top = int(y) * size, left = int(x) * size;
    const int height = std::min(size, level.values->getRows() - top);
    const int width = std::min(size, level.values->getColumns() - left);
    Matrix<float> tile(height, width);
    for (int i = 0; i < height; ++i)
        std::memcpy(tile.row(i), level.values->row(top + i) + left, sizeof(float) * std::size_t(width));
    const std::optional<PngMissing> missing =
        anyMissingIn(tile) ? std::optional(PngMissing{missingColorOf(options), !options.missingColorGiven}) : std::nullopt;
    std::ostringstream png;
    if constexpr (kHasPng) writePngPicture(png, tile, level.colors, options.colors, missing, 1, Workers(1));
    const std::string where = std::to_string(level.z) + "/" + std::to_string(x) + "/" + std::to_string(y);
    return folder.writeFile("tiles/" + where + ".png", png.str()) &&
           folder.writeFile("values/" + where + ".js", valuesScript(level.z, x, y, width, height, tile.row(0)));
}

// Every tile of a level, taken by the workers one after another from a common count.
bool writeLevel(const Level& level, const TilePyramid& pyramid, const Options& options, const Workers& workers,
                TileFolder& folder) {
    const std::uint64_t across = pyramid.tileColumnsAt(level.z), down = pyramid.tileRowsAt(level.z);
    for (std::uint64_t x = 0; x < across; ++x) {
        const std::string column = std::to_string(level.z) + "/" + std::to_string(x);
        if (!folder.makeFolder("tiles/" + column) || !folder.makeFolder("values/" + column)) return false;
    }
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> failed{false};
    workers.run([&](int) {
        for (std::uint64_t k; !failed && (k = next++) < across * down;)
            if (!writeTile(level, k % across, k / across, options, folder)) failed = true;
    });
    return !failed;
}

}  // namespace

bool canWriteTilesInto(const std::string& directory, bool force) {
    struct stat status;
    if (::stat(directory.c_str(), &status) != 0) return true;   // made by the run
    if (!S_ISDIR(status.st_mode)) {
        printLine("The tiles' folder " + directory + " is not a folder");
        return false;
    }
    if (force) return true;
    DIR* folder = ::opendir(directory.c_str());
    bool empty = folder != nullptr;
    for (const dirent* entry; folder && (entry = ::readdir(folder)) != nullptr;)
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
    if (folder) ::closedir(folder);
    if (!empty) printLine("The tiles' folder " + directory + " is not empty; --force replaces what it holds");
    return empty;
}

bool writeTiles(std::unique_ptr<Matrix<float>> values, AxisLabels labels, ColorMap& colors, std::uint64_t missing,
                const Options& options, const Workers& workers, const char* inputName, const std::string& directory) {
    const Orientation& orientation = options.orientation;
    const bool sums = options.reduction == Reduction::Sum;
    const std::uint64_t shownRows = std::uint64_t(orientation.transposed ? values->getColumns() : values->getRows());
    const std::uint64_t shownColumns = std::uint64_t(orientation.transposed ? values->getRows() : values->getColumns());
    const TilePyramid pyramid(shownRows, shownColumns);
    // The levels below the top from the cells as read, before the scale makes any missing.
    std::vector<std::unique_ptr<Matrix<float>>> below;
    for (int z = pyramid.top() - 1; z >= 0; --z)
        below.push_back(oriented(binsOf(*values, pyramid.side(z), options.reduction, workers), orientation, workers));
    if (!chooseScale(*values, colors, options.scale, inputName, missing, false)) return false;
    values = oriented(std::move(values), orientation, workers);

    TileFolder folder(directory);
    if (!folder.isOpen()) {
        printLine("Could not write the tiles into " + directory + ": " + folder.error());
        return false;
    }
    TilePageFacts facts;
    facts.title = options.canvas.title;
    facts.pictureRows = shownRows;
    facts.pictureColumns = shownColumns;
    facts.levels = pyramid.levels();
    facts.reduction = nameOfReduction(options.reduction);
    facts.colors = options.colors;
    facts.transposed = orientation.transposed;
    facts.rowZeroAtBottom = orientation.rowZeroAtBottom;
    facts.labels = std::move(labels);
    std::vector<std::pair<double, double>> levelScales(std::size_t(pyramid.levels()));
    bool written = true;
    for (int z = pyramid.top(); z >= 0 && written; --z) {
        Matrix<float>& shown = z == pyramid.top() ? *values : *below[std::size_t(pyramid.top() - 1 - z)];
        if (z < pyramid.top() && options.scale.logarithmic) dropNotPositive(shown);
        const Level level{z, &shown, sums && z < pyramid.top() ? ownScale(shown, colors, options.scale.logarithmic) : colors};
        levelScales[std::size_t(z)] = {level.colors.getScaleLow(), level.colors.getScaleHigh()};
        written = writeLevel(level, pyramid, options, workers, folder);
        if (z < pyramid.top()) below[std::size_t(pyramid.top() - 1 - z)].reset();   // done with it
    }
    facts.scales = sums ? levelScales : std::vector<std::pair<double, double>>{levelScales.back()};
    if (options.scale.logarithmic)   // the page shows the ends as values, not as logarithms
        for (auto& [low, high] : facts.scales) low = std::pow(10.0, low), high = std::pow(10.0, high);
    written = written && folder.writeFile("index.html", tilePage(facts)) && folder.makeFolder("leaflet");
    if (isNamed(facts.labels)) written = written && folder.writeFile(kLabelsFile, labelsScript(facts.labels));
    for (const ViewerFile& file : viewerFiles())
        written = written && folder.writeFile(file.path, reinterpret_cast<const char*>(file.bytes), file.size);
    if (!written || !folder.commit(options.forceTiles)) {
        printLine("Could not write the tiles into " + directory + ": " + folder.error());
        return false;
    }
    return true;
}
