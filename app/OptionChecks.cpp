#include "app/OptionChecks.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/Messages.h"
#include "heatmap/Features.h"

namespace {

constexpr bool kPngSupport = kHasPng;

// Whether name ends in suffix, in any case. Neither can be a whole name (".png" is a hidden
// file's name, not a PNG's).
bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    if (name.size() <= suffix.size()) return false;
    for (std::size_t k = 0; k < suffix.size(); ++k) {
        const char c = name[name.size() - suffix.size() + k];
        if (std::tolower(static_cast<unsigned char>(c)) != suffix[k]) return false;
    }
    return true;
}

bool namesPng(std::string_view name) { return endsWithIgnoringCase(name, ".png"); }

// A name such as m.csv, M.TSV or m.csv.gz: a table, as its name says.
bool namesTable(std::string_view name) {
    for (const std::string_view compressed : {".gz", ".zst"})
        if (endsWithIgnoringCase(name, compressed)) name.remove_suffix(compressed.size());
    return endsWithIgnoringCase(name, ".csv") || endsWithIgnoringCase(name, ".tsv");
}

// The format a name asks for that heatmap does not write ("JPEG"), or null.
const char* otherFormatNamed(std::string_view name) {
    const struct {
        const char* suffix;
        const char* format;
    } kOthers[] = {{".jpg", "JPEG"}, {".jpeg", "JPEG"}, {".gif", "GIF"}, {".tif", "TIFF"},
                   {".tiff", "TIFF"}, {".webp", "WebP"}};
    for (const auto& other : kOthers)
        if (endsWithIgnoringCase(name, other.suffix)) return other.format;
    return nullptr;
}

// What the output's name decides where --format did not, and the one problem it may have.
std::string formatByName(const heatmap::Options& options, const char* output, Options& checked) {
    if (options.format != heatmap::PictureFormat::ByName) {
        checked.pictureFormat = options.format == heatmap::PictureFormat::Png ? PictureFormat::Png : PictureFormat::Bmp;
        checked.pictureFormatGiven = true;
        return "";
    }
    if (!output) return "";
    // A name that says PNG gets PNG bytes: a viewer or a web page trusts the name, and BMP
    // bytes there would be a failure passed off as success. --format=bmp still writes BMP
    // under any name. For the same reason a name that says another format is refused.
    if (const char* other = otherFormatNamed(output))
        return std::string("The output ") + output + " is named as a " + other +
               " file; heatmap writes BMP and PNG files (--format=bmp or --format=png writes either under any name)";
    if (!namesPng(output)) return "";
    checked.pictureFormat = PictureFormat::Png;
    if (!kPngSupport)
        return std::string("This build of heatmap has no PNG support (it was built without zlib); ") +
               "--format=bmp writes a BMP file under any name";
    return "";
}

// A mode as the option table has checked it: "" and none, auto, all, or every N-th.
LabelChoice labelChoiceOf(const std::string& mode) {
    LabelChoice choice;
    if (mode.empty() || mode == "none") return choice;
    if (mode == "auto") choice.mode = LabelChoice::Mode::Auto;
    else if (mode == "all") choice.mode = LabelChoice::Mode::All;
    else {
        choice.mode = LabelChoice::Mode::Every;
        choice.every = std::atoi(mode.c_str());
    }
    return choice;
}

void copyValues(const heatmap::Options& o, Options& checked) {
    TextFormat& format = checked.format;
    if (o.delimiter != 0) format.delimiter = o.delimiter;
    format.decimalComma = o.decimalComma;
    format.keepLabels = o.keepLabels;
    format.skipRows = o.skipRows;
    format.skipColumns = o.skipColumns;
    ScaleOptions& scale = checked.scale;
    if (o.min) scale.low = static_cast<float>(*o.min);
    if (o.max) scale.high = static_cast<float>(*o.max);
    scale.clipPercent = o.clip;
    if (o.center) scale.center = static_cast<float>(*o.center);
    scale.logarithmic = o.log;
    checked.colors = *findColorTableAsWritten(o.colormap);   // the table's apply has found it
    if (o.missingColor) checked.missingColor = {o.missingColor->red, o.missingColor->green, o.missingColor->blue};
    checked.missingColorGiven = o.missingColor.has_value();
    checked.pixelsPerCell = o.scale;
    if (o.fit) checked.fit = FitBox{o.fit->width, o.fit->height};
    checked.reduction = static_cast<Reduction>(o.reduce);   // both in the order mean, max, min, sum
    checked.orientation = {o.transpose, o.originLower};
    checked.threads = o.threads;
    checked.canvas = {o.colorbar, o.title, o.colorbarLabel, o.font, labelChoiceOf(o.rowLabels), labelChoiceOf(o.columnLabels),
                      o.annotate, std::nullopt};
    if (o.grid) checked.canvas.grid = ColorBytes{o.grid->red, o.grid->green, o.grid->blue};
}

// What no single option can tell: options that do not go together, ends that cross. The
// last problem found is the one said.
std::string combinationProblem(const heatmap::Options& o, const OptionsGiven& given, const Options& checked,
                               bool fromFile) {
    std::string problem;
    if (fromFile && checked.mode == InputMode::Counts) {   // triplets are read as a table's fields are
        const char* tableOnly = given.delimiter     ? "--delimiter"
                                : given.skipRows    ? "--skip-rows"
                                : given.skipColumns ? "--skip-columns"
                                : given.keepLabels  ? "--keep-labels"
                                                    : nullptr;
        if (tableOnly) problem = std::string("Option ") + tableOnly + " is for tables: give --table too";
    }
    if (!o.colorbarLabel.empty() && !o.colorbar) problem = "Option --colorbar-label is for the colour bar: give --colorbar too";
    if (fromFile && o.decimalComma && o.delimiter == ',')
        problem = "Option --decimal-comma needs a delimiter other than the comma";
    if (o.fit && given.scale) problem = "Option --scale does not go with --fit, which sizes the picture itself";
    if (!o.fit && !given.tiles && given.reduce) problem = "Option --reduce is for --fit: give --fit too";
    const ScaleOptions& scale = checked.scale;
    if (scale.low && scale.high && !(*scale.low < *scale.high)) {
        problem = "The scale's low end (--min) must be below its high end (--max)";
        // Ends in order as written may round to one float, such as two values below the
        // smallest: say so, or the message contradicts what the user sees.
        if (std::strtod(given.lowText.c_str(), nullptr) < std::strtod(given.highText.c_str(), nullptr))
            problem += ": " + given.lowText + " and " + given.highText + " are both " + formatValue(*scale.low) +
                       " as floats";
    }
    if (scale.logarithmic && ((scale.low && *scale.low <= 0) || (scale.high && *scale.high <= 0) ||
                              (scale.center && *scale.center <= 0)))
        problem = "With --log, --min, --max and --center must be above zero";
    return problem;
}

// --tiles writes a folder of tiles and a page: the options of one picture file make no sense
// there, and the page draws the colour bar itself; --title names the page.
std::string tilesProblem(const heatmap::Options& o, const OptionsGiven& given, Options& checked) {
    checked.tiles = given.tiles;
    checked.forceTiles = given.force;
    if (!given.tiles) return given.force ? "Option --force is for --tiles: give --tiles too" : "";
    const char* single = o.fit              ? "--fit"
                         : given.scale      ? "--scale"
                         : given.format     ? "--format"
                         : o.colorbar       ? "--colorbar"
                         : !o.font.empty()  ? "--font"
                                            : nullptr;
    if (single)
        return std::string("Option ") + single +
               " does not go with --tiles, which writes a folder of tiles and a page with its own colour bar"
               " (--title names the page)";
    if (checked.output && std::strcmp(checked.output, "-") == 0) return "With --tiles, OUTFILE is a folder to write: not -";
    if (!kPngSupport) return "This build of heatmap has no PNG support (it was built without zlib), which --tiles needs";
    checked.pictureFormat = PictureFormat::Png;   // the tiles', whose limits the matrix must meet
    return "";
}

}  // namespace

std::string checkOptions(const heatmap::Options& options, const OptionsGiven& given, const char* input,
                         const char* output, Options& checked) {
    checked = Options();
    checked.input = input;
    checked.output = output;
    copyValues(options, checked);
    checked.pixelsPerCellGiven = given.scale;
    if (options.mode == heatmap::InputMode::ByName)
        checked.mode = input && namesTable(input) ? InputMode::Table : InputMode::Counts;
    else checked.mode = options.mode == heatmap::InputMode::Table    ? InputMode::Table
                        : options.mode == heatmap::InputMode::Counts ? InputMode::Counts
                                                                     : InputMode::Triplets;
    // A folder of tiles is no picture file: its name says nothing of a format.
    if (std::string problem = given.tiles ? "" : formatByName(options, output, checked); !problem.empty())
        return problem;
    if (std::string problem = combinationProblem(options, given, checked, input != nullptr); !problem.empty())
        return problem;
    if (std::string problem = tilesProblem(options, given, checked); !problem.empty()) return problem;
    if (options.reverse) checked.colors = reversed(checked.colors);
    return "";
}

std::string checkOptions(const heatmap::Options& options, const char* input, const char* output, Options& checked) {
    heatmap::Options set;
    OptionsGiven given;
    for (const auto& [name, value] : optionWords(options))
        if (std::string problem = findOption(name)->apply(set, given, value, "--" + name); !problem.empty())
            return problem;
    return checkOptions(set, given, input, output, checked);
}
