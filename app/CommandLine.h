#ifndef HEATMAP_APP_COMMANDLINE_H
#define HEATMAP_APP_COMMANDLINE_H

#include <cstdint>
#include <optional>
#include <string>

#include "colormap/ColorTables.h"
#include "core/Bins.h"
#include "core/Color.h"
#include "image/LabelChoice.h"
#include "image/Orientation.h"
#include "image/PictureFormat.h"
#include "input/formats/TableReader.h"

// --fit: the box the picture must fit inside, in pixels.
struct FitBox {
    int width, height;
};

enum class InputMode {
    Counts,   // a row count and a column count, then the values
    Table,    // lines of fields: the shape is found while reading
    Triplets, // lines of ROW COLUMN VALUE, fields as in a table
};

// How values are placed on the colour scale.
struct ScaleOptions {
    std::optional<float> low, high;     // --min, --max: the scale's ends instead of the data's
    std::optional<double> clipPercent;  // --clip: robust ends, the P-th and (100 - P)-th percentiles
    std::optional<float> center;        // --center: ends symmetric about this value
    bool logarithmic = false;           // --log: log10 of the values and of the ends
};

// What the canvas around the picture holds. Without --colorbar and --title there is no canvas:
// the file is the picture alone, as ever.
struct CanvasOptions {
    bool colorbar = false;       // --colorbar: the colour scale as a bar, with ticks
    std::string title;           // --title: centred above the picture; empty for none
    std::string colorbarLabel;   // --colorbar-label: along the bar, reading upwards
    std::string fontFile;        // --font: empty to ask fontconfig for sans-serif
    LabelChoice rowLabels, columnLabels;   // --row-labels, --column-labels, --labels
    std::optional<std::string> annotate;   // --annotate: the printf format of each cell's value
    std::optional<ColorBytes> grid;        // --grid: the colour of the lines between cells
};

// Everything the options say, checked, as the stages take it: made by checkOptions
// (app/OptionChecks.h) from the options as the command line or the library's caller set them
// (heatmap::Options). A stage takes what it needs from here, not from argv.
struct Options {
    const char* input = nullptr;    // "-" is standard input
    const char* output = nullptr;   // "-" is standard output
    InputMode mode = InputMode::Counts;
    TextFormat format;
    ScaleOptions scale;
    ColorTable colors = *findColorTable("hot");
    ColorBytes missingColor = {128, 128, 128};
    int pixelsPerCell = 1;          // --scale: each cell becomes N x N pixels
    bool pixelsPerCellGiven = false;   // --scale given: a canvas then enlarges no small picture
    std::optional<FitBox> fit;      // the picture's cells enlarged, or reduced into bins, to fit
    Reduction reduction = Reduction::Mean;   // --reduce: what a bin shows
    Orientation orientation;        // --transpose, --origin
    bool missingColorGiven = false;   // a PNG's missing cells are then opaque, else transparent
    PictureFormat pictureFormat = PictureFormat::Bmp;
    bool pictureFormatGiven = false;
    int threads = 0;                // --threads: 0 is one for each CPU the process may use
    bool tiles = false;             // --tiles: OUTFILE is a folder of tiles and a page
    bool forceTiles = false;        // --force: that folder's old contents are replaced
    CanvasOptions canvas;
};

// What the command line asks for: a conversion with these options, or to stop at once with
// exitStatus, having printed what was wanted (the help, the version) or what was wrong.
struct CommandLine {
    std::optional<Options> options;
    int exitStatus = 0;
};

// Parses argv with getopt_long over the option table (app/OptionTable.h): options may stand
// before, between or after the two file names, and "--" ends them. Prints "UNIX" first unless
// the help or the version was asked for; a command line that cannot be run gets its one line,
// the usage line and where to read more.
CommandLine parseCommandLine(int argc, char** argv);

#endif
