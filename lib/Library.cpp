// The library's public calls (include/heatmap/heatmap.h), over the program's own stages: the
// options checked by the option table, the cells of a matrix in memory read by ViewStage, and
// the second half of a run (writeCells) into a file, a stream or pixels in memory.
#include "heatmap/heatmap.h"

#include <memory>
#include <new>

#include "app/Conversion.h"
#include "core/AxisLabels.h"
#include "app/FileTarget.h"
#include "app/Files.h"
#include "app/Messages.h"
#include "app/OptionChecks.h"
#include "app/OptionHints.h"
#include "app/OptionTable.h"
#include "app/StandardStreams.h"
#include "lib/FileConversion.h"
#include "lib/LibraryCalls.h"
#include "lib/MemoryPicture.h"
#include "lib/StreamPicture.h"
#include "lib/ViewStage.h"
#include "stages/CanvasStage.h"

#ifndef HEATMAP_VERSION
#define HEATMAP_VERSION "unknown"
#endif

namespace {

// How a matrix in memory is named in messages, where a file's name would stand.
constexpr char kMatrixName[] = "the matrix";

// Refuses a view no stage could read: its pointer and its type are trusted from here on.
void checkView(const heatmap::MatrixView& matrix) {
    if (static_cast<unsigned>(matrix.type) > static_cast<unsigned>(heatmap::ElementType::Float64))
        throw heatmap::Error("The matrix has an element type heatmap does not know");
    if (!matrix.data && matrix.rows > 0 && matrix.columns > 0) throw heatmap::Error("The matrix has no data (a null pointer)");
}

// A conversion from memory once its target is open: the font, the cells and the picture.
// Returns the exit status, having printed why it is not 0.
int convertView(const heatmap::MatrixView& matrix, const Options& options, PictureTarget& target,
                const heatmap::Options& given) {
    const auto namesFit = [](const std::vector<std::string>& names, std::size_t count, const char* what) {
        if (names.empty() || names.size() == count) return true;
        printLine(std::string("The matrix has ") + std::to_string(count) + " " + what + "s but " +
                  std::to_string(names.size()) + " " + what + " names");
        return false;
    };
    if (!namesFit(given.rowNames, matrix.rows, "row") || !namesFit(given.columnNames, matrix.columns, "column")) return 1;
    try {
        const Font font = wantsFont(options) ? openFont(options.canvas) : nullptr;
        if (wantsFont(options) && !font) return 1;
        TextDrawing* const drawing = font.get();
        const Workers workers(options.threads > 0 ? options.threads : availableCpus());
        ColorMap colors;
        PictureCells cells = readViewCells(matrix, workers, colors, kMatrixName, PictureShape(options));
        if (!cells.values) return 1;
        // The names of the picture's cells: with bins, those of each bin's first row and column.
        cells.labels.rows = namesOfBins(given.rowNames, cells.grid.binSide);
        cells.labels.columns = namesOfBins(given.columnNames, cells.grid.binSide);
        return writeCells(std::move(cells), colors, options, kMatrixName, drawing, target, workers);
    } catch (const std::bad_alloc&) {
        printLine(std::string("Not enough memory to convert ") + kMatrixName);
    }
    return 1;
}

}  // namespace

int convertFile(const Options& options, MessageSink& sink) {
    const MessageSink::Scope scope(sink);
    return runConversion(options);
}

namespace heatmap {

MatrixView viewOf(const float* data, std::size_t rows, std::size_t columns) {
    const auto size = static_cast<std::ptrdiff_t>(sizeof(float));
    return {data, ElementType::Float32, rows, columns, static_cast<std::ptrdiff_t>(columns) * size, size, ByteOrder::Native};
}

MatrixView viewOf(const double* data, std::size_t rows, std::size_t columns) {
    const auto size = static_cast<std::ptrdiff_t>(sizeof(double));
    return {data, ElementType::Float64, rows, columns, static_cast<std::ptrdiff_t>(columns) * size, size, ByteOrder::Native};
}

void setOption(Options& options, const std::string& name, const std::string& value) {
    const OptionEntry* entry = findOption(name);
    // --help and --version are the program's: the library has nothing to print them with.
    if (!entry || name == "help" || name == "version" || name == "tiles" || name == "force") throw OptionError(unknownLongOption(("--" + name).c_str()));
    if (!entry->takesValue && !value.empty()) throw OptionError("Option --" + name + " takes no value");
    Options changed = options;
    OptionsGiven given;
    if (std::string problem = entry->apply(changed, given, value, "--" + name); !problem.empty())
        throw OptionError(problem);
    options = changed;
}

Report save(const MatrixView& matrix, const std::string& path, const Options& options) {
    const ::Options checked = checkedOrThrown(options, nullptr, path.c_str());
    checkView(matrix);
    return collected([&] {
        OutputFile output(path.c_str());   // created, empty, before the matrix is read
        if (!output.isOpen()) return couldNotOpen("output", path.c_str(), output.openError());
        const Workers workers = workersFor(checked);
        const PngPieces pieces;
        FileTarget target(output, path.c_str(), workers, pieces);
        return convertView(matrix, checked, target, options);
    });
}

Report save(const MatrixView& matrix, std::ostream& out, const Options& options) {
    const ::Options checked = checkedOrThrown(options, nullptr, nullptr);
    checkView(matrix);
    return collected([&] {
        const Workers workers = workersFor(checked);
        StreamPicture target(out, workers);
        return convertView(matrix, checked, target, options);
    });
}

Image render(const MatrixView& matrix, const Options& options, bool alpha, Report* report) {
    const ::Options checked = checkedOrThrown(options, nullptr, nullptr);
    checkView(matrix);
    Image image;
    const Report said = collected([&] {
        const Workers workers = workersFor(checked);
        MemoryPicture target(image, alpha, workers);
        return convertView(matrix, checked, target, options);
    });
    if (report) *report = said;
    return image;
}

Report convertFile(const std::string& input, const std::string& output, const Options& options) {
    const ::Options checked = checkedOrThrown(options, input.c_str(), output.c_str());
    return collected([&] { return runConversion(checked); });
}

const char* version() { return HEATMAP_VERSION; }

}  // namespace heatmap
