#ifndef HEATMAP_APP_COMMANDLINE_H
#define HEATMAP_APP_COMMANDLINE_H

#include <cstdint>
#include <optional>
#include <string>

#include "text/TableReader.h"

enum class InputMode {
    Counts,   // a row count and a column count, then the values
    Table,    // lines of fields: the shape is found while reading
};

// Everything the options say, checked. A stage takes what it needs from here, not from argv.
struct Options {
    const char* input = nullptr;    // "-" is standard input
    const char* output = nullptr;   // "-" is standard output
    InputMode mode = InputMode::Counts;
    TextFormat format;
};

// What the command line asks for: a conversion with these options, or to stop at once with
// exitStatus, having printed what was wanted (the help, the version) or what was wrong.
struct CommandLine {
    std::optional<Options> options;
    int exitStatus = 0;
};

// Parses argv with getopt_long: options may stand before, between or after the two file
// names, and "--" ends them. Prints "UNIX" first unless the help or the version was asked for.
CommandLine parseCommandLine(int argc, char** argv);

#endif
