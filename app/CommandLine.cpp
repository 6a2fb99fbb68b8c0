#include "app/CommandLine.h"

#include <getopt.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/Messages.h"
#include "app/StandardStreams.h"

#ifndef HEATMAP_VERSION
#define HEATMAP_VERSION "unknown"
#endif

namespace {

enum LongOnly {
    kDecimalComma = 256,
    kCounts,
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
};

#if defined(HEATMAP_PNG) && HEATMAP_PNG
constexpr bool kPngSupport = true;
#else
constexpr bool kPngSupport = false;
#endif

const option kOptions[] = {
    {"table", no_argument, nullptr, 't'},
    {"counts", no_argument, nullptr, kCounts},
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
    {"threads", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// The leading colon makes a missing argument ':' rather than '?'.
const char kShortOptions[] = ":td:c:s:f:j:h";

const char kHelp[] =
    "Turns a matrix of numbers stored as text into a false-colour picture: a 24-bit BMP\n"
    "file, or with --format=png a PNG file. Options may stand before, between or after the\n"
    "two file names, INFILE and OUTFILE. An INFILE of - reads standard input, an OUTFILE\n"
    "of - writes the picture to standard output (the messages then go to standard error);\n"
    "a file named - is ./-.\n"
    "\n"
    "The text holds a row count, a column count, then the values row by row, unless --table\n"
    "or --triplets. NumPy .npy files and Matrix Market files are read as such whatever the\n"
    "options, and gzip and zstd data is decompressed first: the content tells, not the name.\n"
    "  -t, --table            the text is a table: no counts; every data line is a row and\n"
    "                         its fields are the columns; # comments, blank lines and a\n"
    "                         header line are skipped; nan, NA, N/A and empty fields are\n"
    "                         missing values, left out of the range (see --missing-color);\n"
    "                         the default for an INFILE named *.csv or *.tsv\n"
    "      --counts           the text starts with the counts, whatever INFILE's name\n"
    "      --triplets         every data line is ROW COLUMN VALUE, its fields as in a table;\n"
    "                         the distinct rows and columns, sorted, are the picture's,\n"
    "                         and cells no line names are missing\n"
    "  -d, --delimiter=C      the field separator of a table or triplets: , ; | or tab\n"
    "                         (by default the first data line decides: ; then , then\n"
    "                         tab, else blanks)\n"
    "      --skip-rows=N      drop the first N lines of a table\n"
    "      --skip-columns=N   drop the first N fields of every row of a table (labels)\n"
    "      --decimal-comma    read 1,5 as 1.5\n"
    "\n"
    "The colours:\n"
    "      --min=V, --max=V   the ends of the colour scale instead of the data's; values\n"
    "                         beyond an end get its colour\n"
    "      --clip=P           robust ends: the P-th and (100-P)-th percentiles of the\n"
    "                         finite values (0 <= P < 50)\n"
    "      --log              a logarithmic scale; values not above zero are missing\n"
    "      --center=V         ends symmetric about V, for a diverging map\n"
    "  -c, --colormap=NAME    hot (the default), gray, viridis, magma, inferno, plasma,\n"
    "                         cividis or coolwarm\n"
    "      --reverse          the colour map from its other end\n"
    "      --missing-color=RRGGBB  the colour of missing cells, in hex (default 808080)\n"
    "  -s, --scale=N          every cell becomes N x N pixels\n"
    "\n"
    "The picture:\n"
    "  -f, --format=FORMAT    bmp or png: indexed colour, missing cells transparent unless\n"
    "                         --missing-color; by default png for an output name ending\n"
    "                         in .png, else bmp\n"
    "\n"
    "  -j, --threads=N        convert on N threads (by default one for each CPU this\n"
    "                         process may use); the picture is the same whatever N is\n"
    "  -h, --help             print this help and exit\n"
    "      --version          print the version and exit\n";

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
    bool delimiterGiven = false, skipRowsGiven = false, skipColumnsGiven = false;
    bool reverse = false;
    bool modeGiven = false;           // -t or --counts, which a table's name does not override
    const char* lowText = nullptr;    // --min and --max as written, for the message when they cross
    const char* highText = nullptr;
};

// Applies one option that getopt_long returned, as written in argument (for messages).
void applyOption(Parsed& parsed, int code, const char* argument) {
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
        if (const std::optional<ColorTable> table = findColorTable(optarg)) options.colors = *table;
        else parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (one of " + tableNameList() + ")";
        break;
    case kReverse: parsed.reverse = true; break;
    case kMissingColor:
        options.missingColorGiven = true;
        if (!parseColor(optarg, options.missingColor))
            parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (a colour in hex, RRGGBB)";
        break;
    case 's':
        if (!parsePixels(optarg, options.pixelsPerCell))
            parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (a whole number, 1 to 65535)";
        break;
    case 'f':
        options.pictureFormatGiven = true;
        if (std::strcmp(optarg, "bmp") == 0) options.pictureFormat = PictureFormat::Bmp;
        else if (std::strcmp(optarg, "png") == 0) options.pictureFormat = PictureFormat::Png;
        else parsed.problem = "Bad value for " + optionAsWritten(argument, code) + ": " + optarg + " (bmp or png)";
        if (options.pictureFormat == PictureFormat::Png && !kPngSupport)
            parsed.problem = "This build of heatmap has no PNG support (it was built without libpng)";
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
            parsed.problem = std::string("This build of heatmap has no PNG support (it was built without libpng); ") +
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
                                                          : nullptr;
        if (tableOnly) parsed.problem = std::string("Option ") + tableOnly + " is for tables: give --table too";
    }
    if (options.format.decimalComma && options.format.delimiter == ',')
        parsed.problem = "Option --decimal-comma needs a delimiter other than the comma";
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
            printText(kHelp);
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
