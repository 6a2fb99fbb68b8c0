#ifndef HEATMAP_APP_OPTIONHINTS_H
#define HEATMAP_APP_OPTIONHINTS_H

#include <string>

// What the command line says of an option it could not take, where a little more than
// "Unknown option" helps: the option meant by a misspelt name, and a long option written
// with one dash, which getopt reads as a cluster of letters.

// The line for a long option getopt_long refused (argument as written, "--name" or
// "--name=value"): "Option --colorbar takes no value" for a value given to an option without
// one, else "Unknown option --colorbr", with "; did you mean --colorbar?" where a name is
// close (the names it abbreviates, or the nearest within two edits).
std::string unknownLongOption(const char* argument);

// "; did you mean --colorbar?" where argv holds a word of one dash spelling a long option
// ("-colorbar", "-scale=2") that holds letter, the option getopt complained of or took; ""
// otherwise.
std::string oneDashHint(int argc, char** argv, int letter);

#endif
