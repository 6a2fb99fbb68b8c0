#ifndef HEATMAP_APP_OPTIONCHECKS_H
#define HEATMAP_APP_OPTIONCHECKS_H

#include <string>

#include "app/CommandLine.h"
#include "app/OptionTable.h"
#include "heatmap/heatmap.h"

// The options a run uses, from the options each checked as it was set (through the option
// table) and what was given: the file names decide what no option did (a table's name, a
// PNG's), and options that do not go together are refused, in the order the command line
// has always checked them, the last problem found being the one said. input is null for a
// matrix in memory, which the reading options do not concern; output is null for a stream
// or pixels in memory, which are BMP unless --format says PNG. Fills checked and returns "",
// or returns the one line that says what is wrong. checked points into input and output.
std::string checkOptions(const heatmap::Options& options, const OptionsGiven& given, const char* input,
                         const char* output, Options& checked);

// The same for options set in C++: each field that is not its default is first set again
// from its words (optionWords), which checks it as its option is checked.
std::string checkOptions(const heatmap::Options& options, const char* input, const char* output, Options& checked);

#endif
