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
#include "colormap/FiniteValueRanks.h"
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

// On a logarithmic scale, values not above zero are missing.
void makeNotPositiveMissing(Matrix<float>& values) {
    for (int i = 0; i < values.getRows() && values.getColumns() > 0; ++i) {
        float* row = values.row(i);
        for (int j = 0; j < values.getColumns(); ++j)
            if (row[j] <= 0) row[j] = std::numeric_limits<float>::quiet_NaN();
    }
}

bool anyMissingIn(const Matrix<float>& values) {
    for (int i = 0; i < values.getRows(); ++i)
        for (int j = 0; j < values.getColumns(); ++j)
            if (std::isnan(values.row(i)[j])) return true;
    return false;
}

float placedLogarithm(float value) { return static_cast<float>(std::log10(static_cast<double>(value))); }

// A level of sums on a scale of its own: its bins' range (with --log, of those above zero).
ColorMap ownScale(const ColorMap& range, const ColorMap& colors, bool logarithmic) {
    ColorMap own = colors;
    if (!(range.getMinValue() <= range.getMaxValue())) return own;   // no value: every bin is missing
    if (logarithmic) own.setLogarithmicScale(placedLogarithm(range.getMinValue()), placedLogarithm(range.getMaxValue()));
    else own.setScale(range.getMinValue(), range.getMaxValue());
    return own;
}

// The range of level depth's bins (above zero with --log) in the order the picture shows
// them, row by row. The spool's range, made in the matrix's order, is the same unless an end
// is zero: -0 and 0 are equal, and the range keeps the first that comes, which the order of
// the rows and the columns decides.
ColorMap shownRange(const PyramidSpool& spool, int depth, const Options& options) {
    const bool logarithmic = options.scale.logarithmic;
    const ColorMap& range = spool.rangeAt(depth, logarithmic);
    if (logarithmic || !(range.getMinValue() == 0 || range.getMaxValue() == 0)) return range;
    const Orientation& orientation = options.orientation;
    const std::uint64_t rows = spool.rowsAt(depth), columns = spool.columnsAt(depth);
    ColorMap shown;
    if (!orientation.transposed) {
        std::vector<float> row(static_cast<std::size_t>(columns));
        for (std::uint64_t r = 0; r < rows; ++r) {
            spool.read(depth, orientation.rowZeroAtBottom ? rows - 1 - r : r, 0, columns, row.data());
            shown.boundAll(row.data(), row.size());
        }
        return shown;
    }
    // The picture's rows are the level's columns: a stretch of them at a time, read down the
    // level's rows, then taken one column after another.
    const std::uint64_t stretch = TilePyramid::kTileSize;
    std::vector<float> block(static_cast<std::size_t>(rows * stretch));
    for (std::uint64_t r = 0; r < columns; r += stretch) {
        const std::uint64_t count = std::min(stretch, columns - r);
        // Shown rows r .. r + count - 1 are the level's columns first .. first + count - 1.
        const std::uint64_t first = orientation.rowZeroAtBottom ? columns - r - count : r;
        for (std::uint64_t i = 0; i < rows; ++i) spool.read(depth, i, first, count, block.data() + i * count);
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t column = orientation.rowZeroAtBottom ? count - 1 - k : k;
            for (std::uint64_t i = 0; i < rows; ++i) shown.bound(block[static_cast<std::size_t>(i * count + column)]);
        }
    }
    return shown;
}

// The top level's cells in bands of rows read from the spool, as the scale's passes ask for
// them; with --log, once the scale made them missing, those not above zero as NaN.
class SpooledScaleValues : public ScaleValues {
public:
    explicit SpooledScaleValues(const PyramidSpool& spool) : spool(spool) {}

    std::uint64_t dropNotPositive() override {
        dropped = true;   // the tiles are cut with them missing
        return spool.notPositiveCells();
    }
    ColorMap range() const override {
        if (dropped) return spool.positiveCells();
        ColorMap all;
        passOverBands([&all](const Matrix<float>& band) {
            all.boundAll(band.row(0), std::size_t(band.getRows()) * std::size_t(band.getColumns()));
        });
        return all;
    }
    std::optional<std::pair<float, float>> clippedEnds(double percent) const override {
        return ::clippedEnds([this](const FiniteValueRanks::BandVisit& visit) { passOverBands(visit); }, percent);
    }

private:
    void passOverBands(const FiniteValueRanks::BandVisit& visit) const {
        const std::uint64_t rows = spool.rows(), columns = spool.columns();
        if (rows == 0 || columns == 0) return;
        const std::uint64_t bandRows = std::max<std::uint64_t>(1, (std::uint64_t(1) << 20) / columns);
        for (std::uint64_t first = 0; first < rows; first += bandRows) {
            const std::uint64_t count = std::min(bandRows, rows - first);
            Matrix<float> band(static_cast<int>(count), static_cast<int>(columns));
            for (std::uint64_t i = 0; i < count; ++i) spool.read(0, first + i, 0, columns, band.row(int(i)));
            if (dropped) makeNotPositiveMissing(band);
            visit(band);
        }
    }

    const PyramidSpool& spool;
    bool dropped = false;
};

struct Level {
    int z;
    int depth;         // below the top: the spool's level
    ColorMap colors;
};

// Tile (x, y) of a level, its values as shown: cut from the level's bins in the spool, which
// lie as in the matrix, and turned as the picture is (transposed first, then upside down, as
// image/Orientation turns a matrix).
std::unique_ptr<Matrix<float>> cutTile(const PyramidSpool& spool, const Level& level, std::uint64_t x, std::uint64_t y,
                      const Options& options) {
    const Orientation& orientation = options.orientation;
    const int size = TilePyramid::kTileSize;
    const std::uint64_t shownRows = orientation.transposed ? spool.columnsAt(level.depth) : spool.rowsAt(level.depth);
    const std::uint64_t shownColumns = orientation.transposed ? spool.rowsAt(level.depth) : spool.columnsAt(level.depth);
    const std::uint64_t top = y * std::uint64_t(size), left = x * std::uint64_t(size);
    const int height = int(std::min<std::uint64_t>(std::uint64_t(size), shownRows - top));
    const int width = int(std::min<std::uint64_t>(std::uint64_t(size), shownColumns - left));
    auto cut = std::make_unique<Matrix<float>>(height, width);
    Matrix<float>& tile = *cut;
    // The row of the unflipped picture that shown row top + i is.
    const auto unflipped = [&](int i) {
        return orientation.rowZeroAtBottom ? shownRows - 1 - (top + std::uint64_t(i)) : top + std::uint64_t(i);
    };
    if (!orientation.transposed) {
        for (int i = 0; i < height; ++i) spool.read(level.depth, unflipped(i), left, std::uint64_t(width), tile.row(i));
    } else {
        // The picture's rows are the matrix's columns: the tile's columns are stretches of the
        // level's rows, read one after another and written across.
        const std::uint64_t firstColumn = std::min(unflipped(0), unflipped(height - 1));
        std::vector<float> stretch(static_cast<std::size_t>(height));
        for (int j = 0; j < width; ++j) {
            spool.read(level.depth, left + std::uint64_t(j), firstColumn, std::uint64_t(height), stretch.data());
            for (int i = 0; i < height; ++i) tile.get(i, j) = stretch[std::size_t(unflipped(i) - firstColumn)];
        }
    }
    // On a logarithmic scale, values not above zero are missing, cells (which the scale
    // counted) and bins alike.
    if (options.scale.logarithmic) makeNotPositiveMissing(tile);
    return cut;
}

// Tile (x, y) of a level: its PNG and its values file.
bool writeTile(const PyramidSpool& spool, const Level& level, std::uint64_t x, std::uint64_t y, const Options& options,
               TileFolder& folder) {
    const std::unique_ptr<Matrix<float>> cut = cutTile(spool, level, x, y, options);
    const Matrix<float>& tile = *cut;
    const int width = tile.getColumns(), height = tile.getRows();
    const std::optional<PngMissing> missing =
        anyMissingIn(tile) ? std::optional(PngMissing{missingColorOf(options), !options.missingColorGiven}) : std::nullopt;
    std::ostringstream png;
    if constexpr (kHasPng) writePngPicture(png, tile, level.colors, options.colors, missing, 1, Workers(1));
    const std::string where = std::to_string(level.z) + "/" + std::to_string(x) + "/" + std::to_string(y);
    return folder.writeFile("tiles/" + where + ".png", png.str()) &&
           folder.writeFile("values/" + where + ".js", valuesScript(level.z, x, y, width, height, tile.row(0)));
}

// Every tile of a level, taken by the workers one after another from a common count.
bool writeLevel(const PyramidSpool& spool, const Level& level, const TilePyramid& pyramid, const Options& options,
                const Workers& workers, TileFolder& folder) {
    const std::uint64_t across = pyramid.tileColumnsAt(level.z), down = pyramid.tileRowsAt(level.z);
    for (std::uint64_t x = 0; x < across; ++x) {
        const std::string column = std::to_string(level.z) + "/" + std::to_string(x);
        if (!folder.makeFolder("tiles/" + column) || !folder.makeFolder("values/" + column)) return false;
    }
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> failed{false};
    workers.run([&](int) {
        for (std::uint64_t k; !failed && (k = next++) < across * down;)
            if (!writeTile(spool, level, k % across, k / across, options, folder)) failed = true;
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

bool writeTiles(PyramidCells& cells, const Options& options, const Workers& workers, const char* inputName,
                TileFolder& folder) {
    const PyramidSpool& spool = *cells.spool;
    const Orientation& orientation = options.orientation;
    const bool sums = options.reduction == Reduction::Sum;
    const std::uint64_t shownRows = orientation.transposed ? spool.columns() : spool.rows();
    const std::uint64_t shownColumns = orientation.transposed ? spool.rows() : spool.columns();
    const TilePyramid pyramid(shownRows, shownColumns);
    SpooledScaleValues top(spool);
    ColorMap& colors = cells.colors;
    if (!chooseScale(top, colors, options.scale, inputName, cells.missing)) return false;

    TilePageFacts facts;
    facts.title = options.canvas.title;
    facts.pictureRows = shownRows;
    facts.pictureColumns = shownColumns;
    facts.levels = pyramid.levels();
    facts.reduction = nameOfReduction(options.reduction);
    facts.colors = options.colors;
    facts.transposed = orientation.transposed;
    facts.rowZeroAtBottom = orientation.rowZeroAtBottom;
    facts.labels = std::move(cells.labels);
    std::vector<std::pair<double, double>> levelScales(std::size_t(pyramid.levels()));
    bool written = true;
    for (int z = pyramid.top(); z >= 0 && written; --z) {
        const int depth = pyramid.top() - z;
        const bool own = sums && depth > 0;
        const Level level{z, depth, own ? ownScale(shownRange(spool, depth, options), colors,
                                                   options.scale.logarithmic)
                                        : colors};
        levelScales[std::size_t(z)] = {level.colors.getScaleLow(), level.colors.getScaleHigh()};
        written = writeLevel(spool, level, pyramid, options, workers, folder);
    }
    facts.scales = sums ? levelScales : std::vector<std::pair<double, double>>{levelScales.back()};
    if (options.scale.logarithmic)   // the page shows the ends as values, not as logarithms
        for (auto& [low, high] : facts.scales) low = std::pow(10.0, low), high = std::pow(10.0, high);
    written = written && folder.writeFile("index.html", tilePage(facts)) && folder.makeFolder("leaflet");
    if (isNamed(facts.labels)) written = written && folder.writeFile(kLabelsFile, labelsScript(facts.labels));
    for (const ViewerFile& file : viewerFiles())
        written = written && folder.writeFile(file.path, reinterpret_cast<const char*>(file.bytes), file.size);
    if (!written || !folder.commit(options.forceTiles)) {
        printLine(std::string("Could not write the tiles into ") + options.output + ": " + folder.error());
        return false;
    }
    return true;
}
