#include "app/CommandLine.h"

#include <getopt.h>

#include <cctype>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/Help.h"
#include "app/Messages.h"
#include "app/StandardStreams.h"
#include "heatmap/Features.h"

#ifndef HEATMAP_VERSION
#define HEATMAP_VERSION "unknown"
#endif

namespace {

enum LongOnly {
    kDecimalComma = 256,
    kCounts,
    kKeepLabels,
    kTriplets,
    kSkipRows,
    kSkipColumns,
    kVersion,
    kMin,
    kMax,
    kClip,
    kLog,
    kReverse,
    kCenter,
    kMissingColor,
    kColorbar,
    kColorbarLabel,
    kTitle,
    kFont,
    kFit,
    kReduce,
    kOrigin,
    kTranspose,
};

constexpr bool kPngSupport = kHasPng;
constexpr bool kTextSupport = kHasText;

const option kOptions[] = {
    {"table", no_argument, nullptr, 't'},
    {"counts", no_argument, nullptr, kCounts},
    {"keep-labels", no_argument, nullptr, kKeepLabels},
    {"triplets", no_argument, nullptr, kTriplets},
    {"delimiter", required_argument, nullptr, 'd'},
    {"decimal-comma", no_argument, nullptr, kDecimalComma},
    {"skip-rows", required_argument, nullptr, kSkipRows},
    {"skip-columns", required_argument, nullptr, kSkipColumns},
    {"min", required_argument, nullptr, kMin},
    {"max", required_argument, nullptr, kMax},
    {"clip", required_argument, nullptr, kClip},
    {"log", no_argument, nullptr, kLog},
    {"colormap", required_argument, nullptr, 'c'},
    {"reverse", no_argument, nullptr, kReverse},
    {"center", required_argument, nullptr, kCenter},
    {"missing-color", required_argument, nullptr, kMissingColor},
    {"scale", required_argument, nullptr, 's'},
    {"format", required_argument, nullptr, 'f'},
    {"colorbar", no_argument, nullptr, kColorbar},
    {"colorbar-label", required_argument, nullptr, kColorbarLabel},
    {"title", required_argument, nullptr, kTitle},
    {"font", required_argument, nullptr, kFont},
    {"fit", required_argument, nullptr, kFit},
    {"reduce", required_argument, nullptr, kReduce},
    {"origin", required_argument, nullptr, kOrigin},
    {"transpose", no_argument, nullptr, kTranspose},
    {"threads", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// The leading colon makes a missing argument ':' rather than '?'.
const char kShortOptions[] = ":td:c:s:f:j:h";


std::string usageLine(const char* programName) {
    return std::string("Usage: ") + programName + " <infile.txt> <outfile.bmp>";
}

// The option as the user wrote it, for messages: "--name" without "=value", or "-x".
std::string optionAsWritten(const char* argument, int shortOption) {
    if (argument && std::strncmp(argument, "--", 2) == 0) {
        const char* equals = std::strchr(argument, '=');
        return equals ? std::string(argument, equals) : std::string(argument);
    }
    return std::string("-") + static_cast<char>(shortOption);
}

bool parseCount(const char* text, std::uint64_t& count) {
    if (*text == '\0') return false;
    std::uint64_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9' || value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    count = value;
    return true;
}

// A finite value of the number grammar, to the nearest double and then the nearest float.
bool parseValue(const char* text, float& value) {
    double parsed = 0;
    const char* end = text + std::strlen(text);
    const char* start = *text == '+' ? text + 1 : text;
    const auto result = std::from_chars(start, end, parsed);
    if (result.ec != std::errc() || result.ptr != end || *text == '\0' || !std::isfinite(parsed)) return false;
    if (std::strpbrk(text, "xXpPiInN")) return false;   // from_chars also takes hexadecimal, inf and nan
    value = static_cast<float>(parsed);
    return std::isfinite(value);
}

bool parsePercent(const char* text, double& percent) {
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, percent);
    return result.ec == std::errc() && result.ptr == end && *text != '\0' && !std::strpbrk(text, "xXpPiInN") &&
           percent >= 0 && percent < 50;
}

bool parseColor(const char* text, ColorBytes& color) {
    if (*text == '#') ++text;
    if (std::strlen(text) != 6 || std::strspn(text, "0123456789abcdefABCDEF") != 6) return false;
    const unsigned long rgb = std::strtoul(text, nullptr, 16);
    color = {static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8), static_cast<unsigned char>(rgb)};
    return true;
}

bool parsePixels(const char* text, int& pixels) {
    std::uint64_t count = 0;
    if (!parseCount(text, count) || count < 1 || count > 65535) return false;
    pixels = static_cast<int>(count);
    return true;
}

// WIDTHxHEIGHT, two whole numbers from 1 to 2147483647.
bool parseBox(const char* text, FitBox& box) {
    const char* times = std::strchr(text, 'x');
    if (!times) return false;
    const std::string width(text, times);
    std::uint64_t columns = 0, rows = 0;
    if (!parseCount(width.c_str(), columns) || !parseCount(times + 1, rows)) return false;
    if (columns < 1 || rows < 1 || columns > INT_MAX || rows > INT_MAX) return false;
    box = {static_cast<int>(columns), static_cast<int>(rows)};
    return true;
}

bool parseReduction(const char* text, Reduction& reduction) {
    const char* const names[] = {"mean", "max", "min", "sum"};   // in the order of Reduction's values
    for (int k = 0; k < 4; ++k) {
        if (std::strcmp(text, names[k]) != 0) continue;
        reduction = static_cast<Reduction>(k);
        return true;
    }
    return false;
}

bool parseThreads(const char* text, int& threads) {
    std::uint64_t count = 0;
    if (!parseCount(text, count) || count < 1 || count > 4096) return false;
    threads = static_cast<int>(count);
    return true;
}

std::string tableNameList() {
    std::string list;
    for (const std::string& name : colorTableNames()) list += (list.empty() ? "" : ", ") + name;
    return list;
}

bool parseDelimiter(const char* text, char& delimiter) {
    if (std::strcmp(text, "tab") == 0 || std::strcmp(text, "\t") == 0) {
        delimiter = '\t';
        return true;
    }
    if (std::strlen(text) == 1 && std::strchr(",;|", text[0])) {
        delimiter = text[0];
        return true;
    }
    return false;
}

// What parsing found, before anything is printed.
struct Parsed {
    Options options;
    std::string problem;   // the one line that says what is wrong, if anything is
    bool help = false;
    bool version = false;
    bool delimiterGiven = false, skipRowsGiven = false, skipColumnsGiven = false, keepLabelsGiven = false;
    bool reverse = false;
    bool modeGiven = false;           // -t or --counts, which a table's name does not override
    bool scaleGiven = false, reduceGiven = false;   // which do not go with --fit, and only with it
    const char* lowText = nullptr;    // --min and --max as written, for the message when they cross
    const char* highText = nullptr;
};

// The options of the canvas around the picture, which need a build that draws text.
void applyCanvasOption(Parsed& parsed, int code) {
    CanvasOptions& canvas = parsed.options.canvas;
    if (code == kColorbar) canvas.colorbar = true;
    else (code == kColorbarLabel ? canvas.colorbarLabel : code == kTitle ? canvas.title : canvas.fontFile) = optarg;
    if (!kTextSupport) parsed.problem = "This build of heatmap has no text support (it was built without FreeType and fontconfig)";
}

// Applies one of the options of the picture's size and orientation that getopt_long
// returned, as written in argument; false for any other option.
bool applyLayoutOption(Parsed& parsed, int code, const char* argument) {
    Options& options = parsed.options;
    switch (code) {
    case kFit:
        if (FitBox box; parseBox(optarg, box)) options.fit = box;
        else parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (WIDTHxHEIGHT, each at least 1)";
        return true;
    case kReduce:
        parsed.reduceGiven = true;
        if (!parseReduction(optarg, options.reduction))
            parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (mean, max, min or sum)";
        return true;
    case kOrigin:
        if (std::strcmp(optarg, "upper") == 0 || std::strcmp(optarg, "lower") == 0)
            options.orientation.rowZeroAtBottom = std::strcmp(optarg, "lower") == 0;
        else parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (upper or lower)";
        return true;
    case kTranspose: options.orientation.transposed = true; return true;
    default: return false;
    }
}

// Applies one option that getopt_long returned, as written in argument (for messages).
void applyOption(Parsed& parsed, int code, const char* argument) {
    if (applyLayoutOption(parsed, code, argument)) return;
    Options& options = parsed.options;
    switch (code) {
    case 't':
    case kCounts:
    case kTriplets:
        options.mode = code == 't' ? InputMode::Table : code == kTriplets ? InputMode::Triplets : InputMode::Counts;
        parsed.modeGiven = true;
        break;
    case 'd':
        parsed.delimiterGiven = true;
        if (char c; parseDelimiter(optarg, c)) options.format.delimiter = c;
        else parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (one of , ; | tab)";
        break;
    case kDecimalComma: options.format.decimalComma = true; break;
    case kKeepLabels:
        options.format.keepLabels = true;
        parsed.keepLabelsGiven = true;
        break;
    case kSkipRows:
    case kSkipColumns:
        (code == kSkipRows ? parsed.skipRowsGiven : parsed.skipColumnsGiven) = true;
        if (!parseCount(optarg, code == kSkipRows ? options.format.skipRows : options.format.skipColumns))
            parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (a whole number)";
        break;
    case kMin:
    case kMax:
        (code == kMin ? parsed.lowText : parsed.highText) = optarg;
        if (float v; parseValue(optarg, v)) (code == kMin ? options.scale.low : options.scale.high) = v;
        else parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (a finite number)";
        break;
    case kClip:
        if (double p; parsePercent(optarg, p)) options.scale.clipPercent = p;
        else parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (a percentage, 0 <= P < 50)";
        break;
    case kCenter:
        if (float v; parseValue(optarg, v)) options.scale.center = v;
        else parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (a finite number)";
        break;
    case kLog: options.scale.logarithmic = true; break;
    case 'c':
        if (const std::optional<ColorTable> table = findColorTableAsWritten(optarg)) options.colors = *table;
        else parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (one of " + tableNameList() + ")";
        break;
    case kReverse: parsed.reverse = true; break;
    case kMissingColor:
        options.missingColorGiven = true;
        if (!parseColor(optarg, options.missingColor))
            parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (a colour in hex, RRGGBB)";
        break;
    case 's':
        parsed.scaleGiven = true;
        if (!parsePixels(optarg, options.pixelsPerCell))
            parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (a whole number, 1 to 65535)";
        break;
    case 'f':
        options.pictureFormatGiven = true;
        if (std::strcmp(optarg, "bmp") == 0) options.pictureFormat = PictureFormat::Bmp;
        else if (std::strcmp(optarg, "png") == 0) options.pictureFormat = PictureFormat::Png;
        else parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (bmp or png)";
        if (options.pictureFormat == PictureFormat::Png && !kPngSupport)
            parsed.problem = "This build of heatmap has no PNG support (it was built without zlib)";
        break;
    case kColorbar:
    case kColorbarLabel:
    case kTitle:
    case kFont:
        applyCanvasOption(parsed, code);
        break;
    case 'j':
        if (!parseThreads(optarg, options.threads))
            parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (a whole number, 1 to 4096)";
        break;
    case 'h': parsed.help = true; break;
    case kVersion: parsed.version = true; break;
    case ':': parsed.problem = "Option " + optionAsWritten(argument, optopt) + " needs a value"; break;
    default: parsed.problem = "Unknown option " + optionAsWritten(argument, optopt); break;
    }
}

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

// The two file names, and what their names decide where no option did.
void takeFileNames(Parsed& parsed, const char* input, const char* output) {
    Options& options = parsed.options;
    options.input = input;
    options.output = output;
    if (!parsed.modeGiven && namesTable(input)) options.mode = InputMode::Table;
    // A name that says PNG gets PNG bytes: a viewer or a web page trusts the name, and BMP
    // bytes there would be a failure passed off as success. --format=bmp still writes BMP
    // under any name.
    if (!options.pictureFormatGiven && namesPng(output)) {
        options.pictureFormat = PictureFormat::Png;
        if (!kPngSupport && parsed.problem.empty())
            parsed.problem = std::string("This build of heatmap has no PNG support (it was built without zlib); ") +
                             "--format=bmp writes a BMP file under any name";
    }
}

// What no single option can tell: options that do not go together, ends that cross.
void checkCombinations(Parsed& parsed) {
    Options& options = parsed.options;
    if (options.mode == InputMode::Counts) {   // triplets are read as a table's fields are
        const char* tableOnly = parsed.delimiterGiven    ? "--delimiter"
                                : parsed.skipRowsGiven    ? "--skip-rows"
                                : parsed.skipColumnsGiven ? "--skip-columns"
                                : parsed.keepLabelsGiven  ? "--keep-labels"
                                                          : nullptr;
        if (tableOnly) parsed.problem = std::string("Option ") + tableOnly + " is for tables: give --table too";
    }
    if (!options.canvas.colorbarLabel.empty() && !options.canvas.colorbar)
        parsed.problem = "Option --colorbar-label is for the colour bar: give --colorbar too";
    if (options.format.decimalComma && options.format.delimiter == ',')
        parsed.problem = "Option --decimal-comma needs a delimiter other than the comma";
    if (options.fit && parsed.scaleGiven) parsed.problem = "Option --scale does not go with --fit, which sizes the picture itself";
    if (!options.fit && parsed.reduceGiven) parsed.problem = "Option --reduce is for --fit: give --fit too";
    const ScaleOptions& scale = options.scale;
    if (scale.low && scale.high && !(*scale.low < *scale.high)) {
        parsed.problem = "The scale's low end (--min) must be below its high end (--max)";
        // Ends in order as written may round to one float, such as two values below the
        // smallest: say so, or the message contradicts what the user sees.
        if (std::strtod(parsed.lowText, nullptr) < std::strtod(parsed.highText, nullptr))
            parsed.problem += std::string(": ") + parsed.lowText + " and " + parsed.highText + " are both " +
                              formatValue(*scale.low) + " as floats";
    }
    if (scale.logarithmic && ((scale.low && *scale.low <= 0) || (scale.high && *scale.high <= 0) ||
                              (scale.center && *scale.center <= 0)))
        parsed.problem = "With --log, --min, --max and --center must be above zero";
    if (parsed.reverse) options.colors = reversed(options.colors);
}

Parsed parse(int argc, char** argv) {
    Parsed parsed;
    opterr = 0;   // the messages are this program's own
    optind = 1;
    for (int code; (code = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1;) {
        if (!optarg) optarg = const_cast<char*>("");   // getopt gives every option that takes a value one
        // The option as written: a value given as the next argument has moved optind past it.
        const char* argument = optarg && optarg == argv[optind - 1] && optind >= 2 ? argv[optind - 2] : argv[optind - 1];
        applyOption(parsed, code, argument);
        if (!parsed.problem.empty()) return parsed;
    }
    // The names first: a table's name makes the table-only options right.
    if (argc - optind == 2) takeFileNames(parsed, argv[optind], argv[optind + 1]);
    if (parsed.problem.empty()) checkCombinations(parsed);
    return parsed;
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv) {
    const Parsed parsed = parse(argc, argv);
    CommandLine line;
    if (parsed.help || parsed.version) {
        if (parsed.help) {
            printLine(usageLine(argv[0]));
            printText(helpText());
        } else {
            printLine(std::string("heatmap ") + HEATMAP_VERSION);
        }
        return line;
    }
    line.exitStatus = 1;
    // With the picture on standard output, the messages cannot go there.
    if (parsed.options.output && std::strcmp(parsed.options.output, "-") == 0) sendMessagesToStandardError();
    printLine("UNIX");
    if (!parsed.problem.empty()) printLine(parsed.problem);
    if (!parsed.problem.empty() || !parsed.options.input) {
        printLine(usageLine(argv[0]));
        return line;
    }
    line.options = parsed.options;
    line.exitStatus = 0;
    return line;
}
