#ifndef HEATMAP_APP_HELP_H
#define HEATMAP_APP_HELP_H

#include <string>

// What --help prints after the usage line: every option, a line or a few each.
std::string helpText();

#endif
