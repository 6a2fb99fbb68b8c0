#ifndef HEATMAP_APP_HELP_H
#define HEATMAP_APP_HELP_H

// What --help prints after the usage line: every option, a line or a few each.
const char* helpText();

#endif
