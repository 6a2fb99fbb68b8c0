#include "app/CommandLine.h"

#include <getopt.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/Files.h"
#include "app/Help.h"
#include "app/OptionChecks.h"
#include "app/OptionHints.h"
#include "app/OptionTable.h"
#include "app/StandardStreams.h"

#ifndef HEATMAP_VERSION
#define HEATMAP_VERSION "unknown"
#endif

namespace {

// getopt_long's code for an option without a letter: its place in the table, past the letters.
constexpr int kFirstLongCode = 256;

// getopt_long's tables, made from the option table.
struct GetoptTables {
    std::vector<option> longOptions;
    std::string shortOptions = ":";   // the leading colon makes a missing argument ':' rather than '?'
};

GetoptTables getoptTables() {
    GetoptTables tables;
    const std::vector<OptionEntry>& table = optionTable();
    for (std::size_t k = 0; k < table.size(); ++k) {
        const OptionEntry& entry = table[k];
        const int code = entry.letter ? entry.letter : kFirstLongCode + static_cast<int>(k);
        const int argument = entry.valueOptional ? optional_argument : entry.takesValue ? required_argument : no_argument;
        tables.longOptions.push_back({entry.name, argument, nullptr, code});
        if (entry.letter) tables.shortOptions += std::string(1, entry.letter) + (entry.takesValue ? ":" : "");
    }
    tables.longOptions.push_back({nullptr, 0, nullptr, 0});
    return tables;
}

const OptionEntry* entryOf(int code) {
    const std::vector<OptionEntry>& table = optionTable();
    if (code >= kFirstLongCode) return &table[static_cast<std::size_t>(code - kFirstLongCode)];
    for (const OptionEntry& entry : table)
        if (entry.letter == code) return &entry;
    return nullptr;
}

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

// What parsing found, before anything is printed.
struct Parsed {
    heatmap::Options options;
    OptionsGiven given;
    Options checked;
    std::string problem;   // the one line that says what is wrong, if anything is
    const char* input = nullptr;
    const char* output = nullptr;
};

// The line for an option getopt_long did not take: unknown, or short of its value.
std::string refusal(int code, const char* argument) {
    if (code == ':') return "Option " + optionAsWritten(argument, optopt) + " needs a value";
    if (argument && std::strncmp(argument, "--", 2) == 0) return unknownLongOption(argument);
    return "Unknown option " + optionAsWritten(argument, optopt);
}

Parsed parse(int argc, char** argv) {
    Parsed parsed;
    const GetoptTables tables = getoptTables();
    opterr = 0;   // the messages are this program's own
    optind = 1;
    for (int code; (code = getopt_long(argc, argv, tables.shortOptions.c_str(), tables.longOptions.data(), nullptr)) != -1;) {
        const char* value = optarg ? optarg : "";   // getopt gives every option that takes a value one
        // The option as written: a value given as the next argument has moved optind past it.
        const char* argument = value == argv[optind - 1] && optind >= 2 ? argv[optind - 2] : argv[optind - 1];
        const OptionEntry* entry = code == '?' || code == ':' ? nullptr : entryOf(code);
        parsed.problem = entry ? entry->apply(parsed.options, parsed.given, value, optionAsWritten(argument, code))
                               : refusal(code, argument);
        if (!parsed.problem.empty()) {
            // A long option written with one dash reads as letters: say what was meant.
            if (std::strncmp(argument, "--", 2) != 0)
                parsed.problem += oneDashHint(argc, argv, code == '?' || code == ':' ? optopt : code);
            return parsed;
        }
    }
    // The names first: a table's name makes the table-only options right.
    const bool named = argc - optind == 2;
    if (named) {
        parsed.input = argv[optind];
        parsed.output = argv[optind + 1];
    }
    parsed.problem = checkOptions(parsed.options, parsed.given, named ? parsed.input : "", named ? parsed.output : "",
                                  parsed.checked);
    return parsed;
}

// The usage line, and where to read more, after a command line that could not be run.
void printUsage(const char* programName) {
    printLine(usageLine(programName));
    printLine(std::string("Try '") + programName + " --help' for more information.");
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv) {
    const Parsed parsed = parse(argc, argv);
    CommandLine line;
    if (parsed.given.help || parsed.given.version) {
        if (parsed.given.help) {
            printLine(usageLine(argv[0]));
            printText(helpText());
        } else {
            printLine(std::string("heatmap ") + HEATMAP_VERSION);
        }
        return line;
    }
    line.exitStatus = 1;
    // With the picture on standard output (under any of its names), the messages cannot go there.
    if (parsed.output && isStandardOutput(parsed.output)) sendMessagesToStandardError();
    printLine("UNIX");
    if (!parsed.problem.empty()) printLine(parsed.problem);
    if (!parsed.problem.empty() || !parsed.input) {
        printUsage(argv[0]);
        return line;
    }
    line.options = parsed.checked;
    line.exitStatus = 0;
    return line;
}
