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

// A run of tiles of one level that lie side by side in its bins, cut from one band of them:
// tiles next to each other along a row of the picture, or down a column of it when the
// picture is transposed, since then its rows are the level's columns. Either way the run's
// tiles share the level's rows and take neighbouring stretches of its columns.
struct TileRun {
    const Level* level;
    std::uint64_t x, y;     // the first tile
    std::uint64_t count;    // tiles from there, across (or down, transposed)
};

// A run's tiles at most: a band holds 256 rows of bins as wide as its tiles (2 MiB a worker,
// however wide the level), and reading a band costs a pread a row where a tile read alone
// costs as many. A level's runs are shorter where it has few tiles, so that every worker
// has some, and the levels' last runs are single tiles, which keeps the end of the work even.
constexpr std::uint64_t kMostTilesInARun = 8;

// Where a tile lies in the level, as the spool holds it: its shown rows [top, top + height)
// and columns [left, left + width), and the level's rows and columns they are.
struct TilePlace {
    std::uint64_t shownRows, top, left;
    int height, width;
    std::uint64_t firstRow, rows, firstColumn, columns;   // of the level's bins

    // The level's row (the column, transposed) that shown row top + i is.
    std::uint64_t unflipped(int i, bool rowZeroAtBottom) const {
        return rowZeroAtBottom ? shownRows - 1 - (top + std::uint64_t(i)) : top + std::uint64_t(i);
    }
};

TilePlace placeOf(const PyramidSpool& spool, int depth, std::uint64_t x, std::uint64_t y, const Orientation& orientation) {
    const std::uint64_t size = TilePyramid::kTileSize;
    TilePlace place{};
    place.shownRows = orientation.transposed ? spool.columnsAt(depth) : spool.rowsAt(depth);
    const std::uint64_t shownColumns = orientation.transposed ? spool.rowsAt(depth) : spool.columnsAt(depth);
    place.top = y * size;
    place.left = x * size;
    place.height = int(std::min(size, place.shownRows - place.top));
    place.width = int(std::min(size, shownColumns - place.left));
    // Upside down, the tile's last shown row is its first in the level.
    const std::uint64_t firstShown = std::min(place.unflipped(0, orientation.rowZeroAtBottom),
                                              place.unflipped(place.height - 1, orientation.rowZeroAtBottom));
    if (!orientation.transposed) {
        place.firstRow = firstShown;
        place.rows = std::uint64_t(place.height);
        place.firstColumn = place.left;
        place.columns = std::uint64_t(place.width);
    } else {
        place.firstRow = place.left;
        place.rows = std::uint64_t(place.width);
        place.firstColumn = firstShown;
        place.columns = std::uint64_t(place.height);
    }
    return place;
}

// A band of the level's bins, rows [firstRow, firstRow + rows) and columns [firstColumn,
// firstColumn + columns), row by row: one read where the band is as wide as the level, whose
// rows then lie one after another in the spool, else one a row.
struct Band {
    std::uint64_t firstRow = 0, firstColumn = 0, columns = 0;
    std::vector<float> bins;
    const float* at(std::uint64_t row, std::uint64_t column) const {
        return bins.data() + (row - firstRow) * columns + (column - firstColumn);
    }
};

void readBand(const PyramidSpool& spool, int depth, std::uint64_t firstRow, std::uint64_t rows, std::uint64_t firstColumn,
              std::uint64_t columns, Band& band) {
    band.firstRow = firstRow;
    band.firstColumn = firstColumn;
    band.columns = columns;
    band.bins.resize(static_cast<std::size_t>(rows * columns));   // kept from run to run: never more than it holds
    if (firstColumn == 0 && columns == spool.columnsAt(depth)) {
        spool.read(depth, firstRow, 0, rows * columns, band.bins.data());
        return;
    }
    for (std::uint64_t i = 0; i < rows; ++i)
        spool.read(depth, firstRow + i, firstColumn, columns, band.bins.data() + i * columns);
}

// The tile at place, its values as shown, from the band that holds it: turned as the picture
// is (transposed first, then upside down, as image/Orientation turns a matrix).
std::unique_ptr<Matrix<float>> cutTile(const Band& band, const TilePlace& place, const Options& options) {
    const Orientation& orientation = options.orientation;
    auto cut = std::make_unique<Matrix<float>>(place.height, place.width);
    Matrix<float>& tile = *cut;
    const auto unflipped = [&](int i) { return place.unflipped(i, orientation.rowZeroAtBottom); };
    if (!orientation.transposed) {
        for (int i = 0; i < place.height; ++i)
            std::copy_n(band.at(unflipped(i), place.left), place.width, tile.row(i));
    } else {
        // The picture's rows are the level's columns: the tile's column j is the level's row
        // left + j, read along and written down.
        for (int j = 0; j < place.width; ++j) {
            const float* row = band.at(place.left + std::uint64_t(j), place.firstColumn);
            for (int i = 0; i < place.height; ++i) tile.get(i, j) = row[unflipped(i) - place.firstColumn];
        }
    }
    // On a logarithmic scale, values not above zero are missing, cells (which the scale
    // counted) and bins alike.
    if (options.scale.logarithmic) makeNotPositiveMissing(tile);
    return cut;
}

// The tile at place, tile (x, y) of a level: its PNG and its values file.
bool writeTile(const Band& band, const TilePlace& place, const Level& level, std::uint64_t x, std::uint64_t y,
               const Options& options, TileFolder& folder) {
    const std::unique_ptr<Matrix<float>> cut = cutTile(band, place, options);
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

// A run's tiles, from one band that spans them all.
bool writeRun(const PyramidSpool& spool, const TileRun& run, const Options& options, TileFolder& folder, Band& band) {
    const Orientation& orientation = options.orientation;
    const int depth = run.level->depth;
    const std::uint64_t lastX = orientation.transposed ? run.x : run.x + run.count - 1;
    const std::uint64_t lastY = orientation.transposed ? run.y + run.count - 1 : run.y;
    const TilePlace first = placeOf(spool, depth, run.x, run.y, orientation);
    const TilePlace last = placeOf(spool, depth, lastX, lastY, orientation);
    // The tiles share the level's rows; their columns run on from one to the next, in the
    // opposite order when the columns are shown upside down.
    const std::uint64_t firstColumn = std::min(first.firstColumn, last.firstColumn);
    const std::uint64_t endColumn = std::max(first.firstColumn + first.columns, last.firstColumn + last.columns);
    readBand(spool, depth, first.firstRow, first.rows, firstColumn, endColumn - firstColumn, band);
    for (std::uint64_t k = 0; k < run.count; ++k) {
        const std::uint64_t x = orientation.transposed ? run.x : run.x + k;
        const std::uint64_t y = orientation.transposed ? run.y + k : run.y;
        if (!writeTile(band, placeOf(spool, depth, x, y, orientation), *run.level, x, y, options, folder)) return false;
    }
    return true;
}

// A level's runs of tiles, appended to runs: along the rows of tiles, or down their columns
// when the picture is transposed.
void addRuns(const Level& level, const TilePyramid& pyramid, const Options& options, int workers,
             std::vector<TileRun>& runs) {
    const std::uint64_t across = pyramid.tileColumnsAt(level.z), down = pyramid.tileRowsAt(level.z);
    const std::uint64_t along = options.orientation.transposed ? down : across;
    const std::uint64_t lines = options.orientation.transposed ? across : down;
    const std::uint64_t tiles = across * down;
    const std::uint64_t wanted = tiles / (std::uint64_t(workers) * 4);   // some four runs a worker
    const std::uint64_t length = std::max<std::uint64_t>(1, std::min(kMostTilesInARun, wanted));
    runs.reserve(runs.size() + static_cast<std::size_t>(lines * ((along + length - 1) / length)));
    for (std::uint64_t line = 0; line < lines; ++line)
        for (std::uint64_t at = 0; at < along; at += length) {
            const std::uint64_t count = std::min(length, along - at);
            runs.push_back(options.orientation.transposed ? TileRun{&level, line, at, count} : TileRun{&level, at, line, count});
        }
}

// Every tile of every level, taken by the workers a run at a time from a common count; the
// levels with most tiles first, whose runs are longest, so that the last to be taken are short.
bool writeLevels(const PyramidSpool& spool, const std::vector<Level>& levels, const TilePyramid& pyramid,
                 const Options& options, const Workers& workers, TileFolder& folder) {
    std::vector<TileRun> runs;
    for (const Level& level : levels) {
        for (std::uint64_t x = 0; x < pyramid.tileColumnsAt(level.z); ++x) {
            const std::string column = std::to_string(level.z) + "/" + std::to_string(x);
            if (!folder.makeFolder("tiles/" + column) || !folder.makeFolder("values/" + column)) return false;
        }
        addRuns(level, pyramid, options, workers.count(), runs);
    }
    // The runs of each level not yet written: the worker that writes a level's last one
    // empties its spool file, while the others still write the levels after it.
    const std::unique_ptr<std::atomic<std::size_t>[]> runsLeft(new std::atomic<std::size_t>[levels.size()]);
    for (std::size_t depth = 0; depth < levels.size(); ++depth) runsLeft[depth] = 0;
    for (const TileRun& run : runs) ++runsLeft[std::size_t(run.level->depth)];
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    workers.run([&](int) {
        Band band;   // the worker's, for every run it takes
        for (std::size_t k; !failed && (k = next++) < runs.size();) {
            if (!writeRun(spool, runs[k], options, folder, band)) failed = true;
            else if (--runsLeft[std::size_t(runs[k].level->depth)] == 0) spool.discard(runs[k].level->depth);
        }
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
    std::vector<Level> levels;
    levels.reserve(std::size_t(pyramid.levels()));
    for (int z = pyramid.top(); z >= 0; --z) {   // the top first: it has the most tiles
        const int depth = pyramid.top() - z;
        const bool own = sums && depth > 0;
        levels.push_back(Level{z, depth, own ? ownScale(shownRange(spool, depth, options), colors,
                                                        options.scale.logarithmic)
                                             : colors});
        levelScales[std::size_t(z)] = {levels.back().colors.getScaleLow(), levels.back().colors.getScaleHigh()};
    }
    bool written = writeLevels(spool, levels, pyramid, options, workers, folder);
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
