#include "app/CommandLine.h"

#include <getopt.h>

#include <cstring>
#include <string>

#include "app/StandardStreams.h"

#ifndef HEATMAP_VERSION
#define HEATMAP_VERSION "unknown"
#endif

namespace {

enum LongOnly { kDecimalComma = 256, kSkipRows, kSkipColumns, kVersion };

const option kOptions[] = {
    {"table", no_argument, nullptr, 't'},
    {"delimiter", required_argument, nullptr, 'd'},
    {"decimal-comma", no_argument, nullptr, kDecimalComma},
    {"skip-rows", required_argument, nullptr, kSkipRows},
    {"skip-columns", required_argument, nullptr, kSkipColumns},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// The leading colon makes a missing argument ':' rather than '?'.
const char kShortOptions[] = ":td:h";

const char kHelp[] =
    "Turns a matrix of numbers stored as text into a false-colour picture, a 24-bit BMP file.\n"
    "INFILE - reads standard input; OUTFILE - writes the picture to standard output (the\n"
    "messages then go to standard error). A file named - is ./-.\n"
    "\n"
    "The text holds a row count, a column count, then the values row by row, unless --table.\n"
    "  -t, --table            the text is a table: no counts; every data line is a row and\n"
    "                         its fields are the columns; # comments, blank lines and a\n"
    "                         header line are skipped; nan, NA, N/A and empty fields are\n"
    "                         missing values, painted grey\n"
    "  -d, --delimiter=C      the table's field separator: , ; | or tab (by default the\n"
    "                         first data line decides: ; then , then tab, else blanks)\n"
    "      --skip-rows=N      drop the first N lines of a table\n"
    "      --skip-columns=N   drop the first N fields of every row of a table (labels)\n"
    "      --decimal-comma    read 1,5 as 1.5\n"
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
};

Parsed parse(int argc, char** argv) {
    Parsed parsed;
    Options& options = parsed.options;
    opterr = 0;   // the messages are this program's own
    optind = 1;
    for (int code; (code = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1;) {
        // The option as written: a value given as the next argument has moved optind past it.
        const char* argument = optarg && optarg == argv[optind - 1] && optind >= 2 ? argv[optind - 2] : argv[optind - 1];
        switch (code) {
        case 't': options.mode = InputMode::Table; break;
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
        case 'h': parsed.help = true; break;
        case kVersion: parsed.version = true; break;
        case ':': parsed.problem = "Option " + optionAsWritten(argument, optopt) + " needs a value"; break;
        default: parsed.problem = "Unknown option " + optionAsWritten(argument, optopt); break;
        }
        if (!parsed.problem.empty()) return parsed;
    }
    if (options.mode != InputMode::Table) {
        const char* tableOnly = parsed.delimiterGiven    ? "--delimiter"
                                : parsed.skipRowsGiven    ? "--skip-rows"
                                : parsed.skipColumnsGiven ? "--skip-columns"
                                                          : nullptr;
        if (tableOnly) parsed.problem = std::string("Option ") + tableOnly + " is for tables: give --table too";
    }
    if (options.format.decimalComma && options.format.delimiter == ',')
        parsed.problem = "Option --decimal-comma needs a delimiter other than the comma";
    if (argc - optind == 2) {
        options.input = argv[optind];
        options.output = argv[optind + 1];
    }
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
