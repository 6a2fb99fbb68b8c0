#ifndef HEATMAP_APP_OPTIONTABLE_H
#define HEATMAP_APP_OPTIONTABLE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "heatmap/heatmap.h"

// Every option once: its names, whether it takes a value, its lines in --help, the one function
// that checks its value and sets it, and the one that words a field set in C++ back as its value. getopt_long's table, --help and the library's
// setOption are all made from it, so that the program and the library word a bad value alike.

// What the options given say beyond the values they set: which were given at all (a value
// equal to the default given still counts, as --scale=1 with --fit does), and --min and --max
// as written, for the message when they round to one float.
struct OptionsGiven {
    bool mode = false, delimiter = false, skipRows = false, skipColumns = false, keepLabels = false;
    bool scale = false, reduce = false, format = false;
    bool help = false, version = false;
    bool tiles = false, force = false;   // the program's alone: the library writes no folder
    std::string lowText, highText;
};

struct OptionEntry {
    const char* name;     // the long name, without its dashes
    char letter;          // the short option, or 0 for none
    bool takesValue;
    const char* help;     // its lines of --help, any heading before them included ("" for none)
    // Sets the option from value, checked; the one line that says what is wrong with it, or
    // "" when nothing is. asWritten names the option in that line: "--min", "-c".
    std::string (*apply)(heatmap::Options& options, OptionsGiven& given, const std::string& value,
                         const std::string& asWritten);
    // The value that gives options' field as it is ("" for an option without one), or nothing
    // where the field holds its default.
    std::optional<std::string> (*wordOf)(const heatmap::Options& options);
    // A value that may be left out (--labels, --labels=all): given only after '='.
    bool valueOptional = false;
};

// The options, in the order --help lists them.
const std::vector<OptionEntry>& optionTable();

// The entry of a long name (exactly as written, without dashes), or null.
const OptionEntry* findOption(std::string_view name);

// "Bad value for --scale: 0 (a whole number, 1 to 65535)": the one line for every bad value.
std::string badValue(const std::string& asWritten, const std::string& value, const std::string& expected);

// What --help prints after the usage line.
std::string optionHelp();

// The options as the command-line words that give them (name and value), for every field of
// options that is not its default, in the table's order: the library's options are checked by
// applying these, so that a field set in C++ is refused with the words its option gets.
std::vector<std::pair<std::string, std::string>> optionWords(const heatmap::Options& options);

#endif
