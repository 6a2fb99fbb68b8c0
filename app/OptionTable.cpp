/*
 * Holds the one table of long options that the command line, the help text and the C++ interface
 * share. An entry's apply checks a written value and stores it in Options, or notes in
 * OptionsGiven that the option was there; it returns "" or the line that refuses the value. Its
 * wordOf goes the other way, from a field that is not its default back to the text apply would
 * take, so that options set in C++ can pass through the same checks. Rules that involve two
 * options are left to checkOptions, since options come in any order.
 */
#include "app/OptionTable.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/OptionValues.h"
#include "heatmap/Features.h"
#include "colormap/ColorTables.h"

namespace {

// Both are plain constants tested at run time, so a build without zlib or FreeType still knows the
// options and can say why it refuses them.
constexpr bool kPngSupport = kHasPng;
constexpr bool kTextSupport = kHasText;

using heatmap::InputMode;
using heatmap::Options;
using Value = const std::string&;

// The names joined by ", " for the refusal of an unknown map; the separator goes before each name
// but the first.
std::string tableNameList() {
    std::string list;
    for (const std::string& name : colorTableNames()) list += (list.empty() ? "" : ", ") + name;
    return list;
}

// --table, --counts and --triplets all write this one field, so the last one given wins.
std::string setMode(Options& options, OptionsGiven& given, InputMode mode) {
    options.mode = mode;
    given.mode = true;
    return "";
}

// Keeps the text as well as the number, because two different texts can round to the same float
// and checkOptions then quotes both. The field changes only if the value parses; a refused one
// leaves it as it was.
std::string setValue(std::optional<double>& field, std::string& text, Value value, Value asWritten) {
    text = value;
    double parsed = 0;
    if (!parseValue(value.c_str(), parsed)) return badValue(asWritten, value, "a finite number");
    field = parsed;
    return "";
}

// Notes that the option was given apart from its number: --skip-rows=0 leaves the field at its
// default, yet checkOptions must still see it to refuse it for input that is no table.
std::string setCount(std::uint64_t& field, bool& given, Value value, Value asWritten) {
    given = true;
    return parseCount(value.c_str(), field) ? "" : badValue(asWritten, value, "a whole number");
}

// The canvas's options need a build that draws text.
// A printf format that writes one double and nothing else from its arguments: text, %%, and
// one conversion (flags, width and precision as digits, then e, f, g or a in either case).
// Anything else (%n, %s, a * width, a second conversion) would read or write memory the
// format has no right to, so it is refused rather than passed to snprintf.
bool isValueFormat(const std::string& format) {
    // For "%5.1f%%" the first % passes the width 5, the precision .1 and the f, which makes one
    // conversion; the %% then counts for nothing, and the format is accepted.
    int conversions = 0;
    for (std::size_t k = 0; k < format.size(); ++k) {
        if (format[k] != '%') continue;
        // Steps onto the character after the %. A % that ends the format leaves k at the size,
        // which the test below refuses.
        if (++k < format.size() && format[k] == '%') continue;
        while (k < format.size() && std::strchr("-+ #0", format[k])) ++k;
        while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) ++k;
        // The digits may be missing, as in "%.f", which printf reads as a precision of 0.
        if (k < format.size() && format[k] == '.')
            for (++k; k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]));) ++k;
        // Length modifiers are refused too: "%lf" stops at the l, which is not in the list.
        if (k >= format.size() || !std::strchr("eEfFgGaA", format[k])) return false;
        ++conversions;
    }
    // Text with no conversion would print the same in every cell, and a second conversion would
    // ask for an argument that is not passed; both fail here.
    return conversions == 1 && format.size() < 64;
}

// none, auto, all, or a whole number of at least 1 (every N-th).
std::string checkLabels(const std::string& mode, const std::string& asWritten) {
    // The words are compared exactly, so "Auto" is not one of them and goes on to the number test.
    if (mode == "none" || mode == "auto" || mode == "all") return "";
    int every = 0;
    // The bound keeps the number within int, which matters later: labelChoiceOf reads the same
    // text again with atoi, which reports no overflow. The second test refuses 0, since every 0th
    // label means nothing.
    if (parseCountUpTo(mode.c_str(), 1 << 30, every) && every >= 1) return "";
    return badValue(asWritten, mode, "auto, all, none or a whole number");
}

// The last step of the options that draw on the canvas: they store their value first and return
// this, so a bad value is reported ahead of the missing support.
std::string textOption() {
    return kTextSupport ? "" : "This build of heatmap has no text support (it was built without FreeType and fontconfig)";
}

// Notes the option before looking at its value, so that checkOptions can refuse any --format
// beside --tiles, bmp included.
std::string setFormat(Options& options, OptionsGiven& given, Value value, Value asWritten) {
    given.format = true;
    if (value == "bmp") options.format = heatmap::PictureFormat::Bmp;
    else if (value == "png") options.format = heatmap::PictureFormat::Png;
    else return badValue(asWritten, value, "bmp or png");
    // Refused as the option is read; formatByName makes the same test for a PNG asked for by the
    // output's name alone.
    if (options.format == heatmap::PictureFormat::Png && !kPngSupport)
        return "This build of heatmap has no PNG support (it was built without zlib)";
    return "";
}

// Looks the name up only to check it and stores the text, not the table. copyValues finds the
// table again and dereferences the result without a test, so a name that has not passed here must
// never reach it.
std::string setColormap(Options& options, Value value, Value asWritten) {
    if (!findColorTableAsWritten(value)) return badValue(asWritten, value, "one of " + tableNameList());
    options.colormap = value;
    return "";
}

// Both words are checked first; without that, any text other than "lower" would pass as upper.
std::string setOrigin(Options& options, Value value, Value asWritten) {
    if (value != "upper" && value != "lower") return badValue(asWritten, value, "upper or lower");
    options.originLower = value == "lower";
    return "";
}

using Word = std::optional<std::string>;

// An option's word where its field is not the default: its value ("" for none), or nothing.
Word given(bool isGiven, std::string value = "") { return isGiven ? Word(std::move(value)) : std::nullopt; }

// Tests whether the optional is set, not its number, so an end of 0 still yields a word.
Word wordOf(const std::optional<double>& value) { return value ? Word(shortestText(*value)) : std::nullopt; }

// Indexed by the enum's value, so the names must stay in the enumerators' order: mean, max, min,
// sum. copyValues casts the same enum and relies on the same order.
const char* reductionName(heatmap::Reduction reduction) {
    const char* const names[] = {"mean", "max", "min", "sum"};
    return names[static_cast<int>(reduction)];
}

// Six digits and the closing null need 7 of the 8 bytes. Red 255, green 128 and blue 0 give
// "ff8000", the form --missing-color takes.
std::string hex(const heatmap::Rgb& color) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", color.red, color.green, color.blue);
    return text;
}

// Each option's lines of --help are its entry's, so that an option and its help are written
// in one place; the headings of the groups stand in the entry they come before.
const std::vector<OptionEntry> kTable = {
    {"table", 't', false,
     "  -t, --table            the text is a table: no counts; every data line is a row and\n"
     "                         its fields are the columns; # comments, blank lines and a\n"
     "                         header line are skipped; nan, NA, N/A and empty fields are\n"
     "                         missing values, left out of the range (see --missing-color);\n"
     "                         the default for an INFILE named *.csv or *.tsv\n",
     [](Options& o, OptionsGiven& g, Value, Value) { return setMode(o, g, InputMode::Table); },
     [](const Options& o) { return given(o.mode == InputMode::Table); }},
    {"counts", 0, false, "      --counts           the text starts with the counts, whatever INFILE's name\n",
     [](Options& o, OptionsGiven& g, Value, Value) { return setMode(o, g, InputMode::Counts); },
     [](const Options& o) { return given(o.mode == InputMode::Counts); }},
    {"triplets", 0, false,
     "      --triplets         every data line is ROW COLUMN VALUE, its fields as in a table;\n"
     "                         the distinct rows and columns are the picture's (numbers\n"
     "                         sorted; names, or numbers among names, in the order they\n"
     "                         come), and cells no line names are missing\n",
     [](Options& o, OptionsGiven& g, Value, Value) { return setMode(o, g, InputMode::Triplets); },
     [](const Options& o) { return given(o.mode == InputMode::Triplets); }},
    {"delimiter", 'd', true,
     "  -d, --delimiter=C      the table's field separator: , ; | or tab (by default the\n"
     "                         first data line decides: ; then , then tab, else blanks)\n",
     [](Options& o, OptionsGiven& g, Value v, Value as) {
         // Set even if the value is then refused; checkOptions uses it to refuse --delimiter for
         // text that starts with its counts.
         g.delimiter = true;
         return parseDelimiter(v.c_str(), o.delimiter) ? "" : badValue(as, v, "one of , ; | tab");
     },
     [](const Options& o) { return given(o.delimiter != 0, o.delimiter == '\t' ? "tab" : std::string(1, o.delimiter)); }},
    {"skip-rows", 0, true, "      --skip-rows=N      drop the first N lines of a table\n",
     [](Options& o, OptionsGiven& g, Value v, Value as) { return setCount(o.skipRows, g.skipRows, v, as); },
     [](const Options& o) { return given(o.skipRows != 0, std::to_string(o.skipRows)); }},
    {"skip-columns", 0, true, "      --skip-columns=N   drop the first N fields of every row of a table (labels)\n",
     [](Options& o, OptionsGiven& g, Value v, Value as) { return setCount(o.skipColumns, g.skipColumns, v, as); },
     [](const Options& o) { return given(o.skipColumns != 0, std::to_string(o.skipColumns)); }},
    {"keep-labels", 0, false,
     "      --keep-labels      read as data what looks like labels: a header over an index\n"
     "                         column (first field empty), quoted row names\n",
     [](Options& o, OptionsGiven& g, Value, Value) {
         // The flag in OptionsGiven goes with the field because checkOptions names the offending
         // option from the flags.
         o.keepLabels = g.keepLabels = true;
         return std::string();
     },
     [](const Options& o) { return given(o.keepLabels); }},
    {"decimal-comma", 0, false, "      --decimal-comma    read 1,5 as 1.5\n",
     [](Options& o, OptionsGiven&, Value, Value) {
         // Needs no flag: checkOptions looks at the field itself, and only there can it be
         // compared with the delimiter, which may come later on the command line.
         o.decimalComma = true;
         return std::string();
     },
     [](const Options& o) { return given(o.decimalComma); }},
    {"min", 0, true,
     "\n"
     "The colours:\n"
     "      --min=V, --max=V   the ends of the colour scale instead of the data's; values\n"
     "                         beyond an end get its colour\n",
     [](Options& o, OptionsGiven& g, Value v, Value as) { return setValue(o.min, g.lowText, v, as); },
     [](const Options& o) { return wordOf(o.min); }},
    {"max", 0, true, "",
     [](Options& o, OptionsGiven& g, Value v, Value as) { return setValue(o.max, g.highText, v, as); },
     [](const Options& o) { return wordOf(o.max); }},
    {"clip", 0, true,
     "      --clip=P           robust ends: the P-th and (100-P)-th percentiles of the\n"
     "                         finite values (0 <= P < 50)\n",
     [](Options& o, OptionsGiven&, Value v, Value as) {
         // Parsed into a local first, so that a refused percentage does not reach the options.
         double percent = 0;
         if (!parsePercent(v.c_str(), percent)) return badValue(as, v, "a percentage, 0 <= P < 50");
         o.clip = percent;
         // A lambda that states no return type needs one type from all its returns; badValue gives
         // a std::string, so a bare "" would not compile here.
         return std::string();
     },
     [](const Options& o) { return wordOf(o.clip); }},
    {"log", 0, false, "      --log              a logarithmic scale; values not above zero are missing\n",
     [](Options& o, OptionsGiven&, Value, Value) {
         // Whether --min, --max and --center are above zero is checked once all options are read,
         // as they may follow --log.
         o.log = true;
         return std::string();
     },
     [](const Options& o) { return given(o.log); }},
    {"center", 0, true, "      --center=V         ends symmetric about V, for a diverging map\n",
     [](Options& o, OptionsGiven&, Value v, Value as) {
         // setValue wants a place for the text, but no message quotes the centre's, so it is
         // dropped here.
         std::string written;
         return setValue(o.center, written, v, as);
     },
     [](const Options& o) { return wordOf(o.center); }},
    {"colormap", 'c', true,
     "  -c, --colormap=NAME    hot (the default), gray, viridis, magma, inferno, plasma,\n"
     "                         cividis or coolwarm, in any case; NAME_r is the map reversed\n",
     [](Options& o, OptionsGiven&, Value v, Value as) { return setColormap(o, v, as); },
     [](const Options& o) { return given(o.colormap != "hot", o.colormap); }},
    {"reverse", 0, false, "      --reverse          the colour map from its other end\n",
     [](Options& o, OptionsGiven&, Value, Value) {
         // Only a flag: checkOptions turns the map round after finding it, so --reverse works
         // before or after --colormap. With a NAME_r map the two reversals cancel out.
         o.reverse = true;
         return std::string();
     },
     [](const Options& o) { return given(o.reverse); }},
    {"missing-color", 0, true, "      --missing-color=RRGGBB  the colour of missing cells, in hex (default 808080)\n",
     [](Options& o, OptionsGiven&, Value v, Value as) {
         heatmap::Rgb color;
         if (!parseColor(v.c_str(), color)) return badValue(as, v, "a colour in hex, RRGGBB");
         // Being set at all matters beyond the colour: checkOptions passes on whether one was
         // given, even if it equals the default.
         o.missingColor = color;
         return std::string();
     },
     [](const Options& o) { return given(o.missingColor.has_value(), o.missingColor ? hex(*o.missingColor) : ""); }},
    {"scale", 's', true, "  -s, --scale=N          every cell becomes N x N pixels\n",
     [](Options& o, OptionsGiven& g, Value v, Value as) {
         // Needed beside the field because --scale=1 equals the default: only this flag lets
         // checkOptions refuse --scale=1 together with --fit.
         g.scale = true;
         return parseCountUpTo(v.c_str(), 65535, o.scale) ? "" : badValue(as, v, "a whole number, 1 to 65535");
     },
     [](const Options& o) { return given(o.scale != 1, std::to_string(o.scale)); }},
    {"format", 'f', true,
     "\n"
     "The picture:\n"
     "  -f, --format=FORMAT    bmp or png: indexed colour, missing cells transparent unless\n"
     "                         --missing-color; by default png for an output name ending\n"
     "                         in .png, else bmp\n",
     [](Options& o, OptionsGiven& g, Value v, Value as) { return setFormat(o, g, v, as); },
     [](const Options& o) {
         // ByName yields no word, so the output's name still decides when the options are applied
         // again.
         return given(o.format != heatmap::PictureFormat::ByName, o.format == heatmap::PictureFormat::Png ? "png" : "bmp");
     }},
    {"colorbar", 0, false, "      --colorbar         a colour bar with labelled ticks right of the picture\n",
     [](Options& o, OptionsGiven&, Value, Value) {
         // The field is set even in a build without text support; the refusal returned next is
         // what ends the run.
         o.colorbar = true;
         return textOption();
     },
     [](const Options& o) { return given(o.colorbar); }},
    {"colorbar-label", 0, true, "      --colorbar-label=TEXT  a label along the bar (with --colorbar)\n",
     [](Options& o, OptionsGiven&, Value v, Value) {
         // Any text is taken. That a label needs --colorbar is checked later, when both can have
         // been read.
         o.colorbarLabel = v;
         return textOption();
     },
     [](const Options& o) { return given(!o.colorbarLabel.empty(), o.colorbarLabel); }},
    {"title", 0, true, "      --title=TEXT       a title centred above the picture\n",
     [](Options& o, OptionsGiven&, Value v, Value) {
         o.title = v;
         return textOption();
     },
     [](const Options& o) { return given(!o.title.empty(), o.title); }},
    {"labels", 0, true,
     "      --labels[=WHICH]   name the rows left of the picture and the columns below it,\n"
     "                         from the table's header and row names, the triplets'\n"
     "                         coordinates, or the indices: auto (as many as fit, the\n"
     "                         default), all, none, or N (every N-th)\n",
     [](Options& o, OptionsGiven&, Value v, Value as) {
         // --labels without a value arrives as an empty string and means auto. A bad value is
         // still reported by the name the user wrote.
         const std::string mode = v.empty() ? "auto" : v;
         if (std::string problem = checkLabels(mode, as); !problem.empty()) return problem;
         // Writes both axes, so order counts: --labels=all --row-labels=none leaves only the
         // column labels, while the other order labels both. It has no word of its own, since the
         // two entries below give one for each axis.
         o.rowLabels = o.columnLabels = mode;
         return textOption();
     },
     [](const Options&) { return Word(); }, true},
    {"row-labels", 0, true, "      --row-labels=WHICH, --column-labels=WHICH  the same for one axis\n",
     [](Options& o, OptionsGiven&, Value v, Value as) {
         // Unlike --labels, this entry does not turn an empty value into auto; the text goes to
         // the check as it is.
         if (std::string problem = checkLabels(v, as); !problem.empty()) return problem;
         o.rowLabels = v;
         return textOption();
     },
     [](const Options& o) { return given(!o.rowLabels.empty() && o.rowLabels != "none", o.rowLabels); }},
    {"column-labels", 0, true, "",
     [](Options& o, OptionsGiven&, Value v, Value as) {
         // The same check as for the rows, kept in a separate field so that the axes can differ,
         // such as all rows and every 10th column.
         if (std::string problem = checkLabels(v, as); !problem.empty()) return problem;
         o.columnLabels = v;
         return textOption();
     },
     [](const Options& o) { return given(!o.columnLabels.empty() && o.columnLabels != "none", o.columnLabels); }},
    {"annotate", 0, true,
     "      --annotate[=FORMAT]  each cell's value at its middle, as printf's FORMAT for one\n"
     "                         number writes it (by default %.2g), in a colour that reads on\n"
     "                         the cell; the cells are enlarged until the widest fits\n",
     [](Options& o, OptionsGiven&, Value v, Value as) {
         // The value may be left out, as the true that ends this entry says; the default then
         // passes through the same check as a user's format.
         const std::string format = v.empty() ? "%.2g" : v;
         // The stored text is later used as a printf format, so nothing may reach the field
         // without this test. A format set in C++ gets it too, through optionWords.
         if (!isValueFormat(format))
             return badValue(as, v, "a printf format with one conversion of a double, such as %.3f");
         o.annotate = format;
         return textOption();
     },
     [](const Options& o) { return given(o.annotate.has_value(), o.annotate ? *o.annotate : ""); }, true},
    {"grid", 0, true, "      --grid[=RRGGBB]    lines between cells of 3 pixels or more (white by default)\n",
     [](Options& o, OptionsGiven&, Value v, Value as) {
         // White stands when no value is written; a value that is written replaces it or is
         // refused.
         heatmap::Rgb color{255, 255, 255};
         if (!v.empty() && !parseColor(v.c_str(), color)) return badValue(as, v, "a colour in hex, RRGGBB");
         o.grid = color;
         return textOption();
     },
     [](const Options& o) {
         // An unset grid must give no word at all, because an empty word would be applied as
         // --grid and turn white lines on.
         if (!o.grid) return Word();
         char hex[8];
         // The local array hides the function hex here. A white grid gives "ffffff", which apply
         // reads back as the same white.
         std::snprintf(hex, sizeof hex, "%02x%02x%02x", o.grid->red, o.grid->green, o.grid->blue);
         return Word(std::string(hex));
     }, true},
    {"font", 0, true, "      --font=FILE        the font of the text (by default fontconfig's sans-serif)\n",
     [](Options& o, OptionsGiven&, Value v, Value) {
         // Only the name is kept; the file is not opened here, so a wrong path is not noticed at
         // this point.
         o.font = v;
         return textOption();
     },
     [](const Options& o) { return given(!o.font.empty(), o.font); }},
    {"fit", 0, true,
     "      --fit=WxH          the picture fits inside W x H pixels: a smaller matrix is\n"
     "                         enlarged by a whole factor, a larger one reduced into\n"
     "                         square bins of cells, as few as fit (not with --scale)\n",
     [](Options& o, OptionsGiven&, Value v, Value as) {
         // Filled by parseBox and copied only on success, so a half-read box never reaches the
         // options.
         heatmap::FitBox box;
         if (!parseBox(v.c_str(), box)) return badValue(as, v, "WIDTHxHEIGHT, each at least 1");
         o.fit = box;
         return std::string();
     },
     [](const Options& o) {
         // The inner test keeps an unset box from being dereferenced, since both arguments are
         // evaluated before given is called. A box of 800 by 600 gives "800x600".
         return given(o.fit.has_value(), o.fit ? std::to_string(o.fit->width) + "x" + std::to_string(o.fit->height) : "");
     }},
    {"reduce", 0, true, "      --reduce=HOW       what a bin shows: mean (the default), max, min or sum\n",
     [](Options& o, OptionsGiven& g, Value v, Value as) {
         // --reduce=mean leaves the field at its default, so this flag is what lets checkOptions
         // refuse it where neither --fit nor --tiles is given.
         g.reduce = true;
         return parseReduction(v.c_str(), o.reduce) ? "" : badValue(as, v, "mean, max, min or sum");
     },
     [](const Options& o) { return given(o.reduce != heatmap::Reduction::Mean, reductionName(o.reduce)); }},
    {"origin", 0, true, "      --origin=ROW0      upper (the default: row 0 on top) or lower (at the bottom)\n",
     [](Options& o, OptionsGiven&, Value v, Value as) { return setOrigin(o, v, as); },
     [](const Options& o) { return given(o.originLower, "lower"); }},
    {"transpose", 0, false, "      --transpose        the matrix's rows become the picture's columns\n",
     [](Options& o, OptionsGiven&, Value, Value) {
         // The matrix is not touched here; checkOptions passes the flag on as part of the
         // orientation.
         o.transpose = true;
         return std::string();
     },
     [](const Options& o) { return given(o.transpose); }},
    {"tiles", 0, false,
     "      --tiles            OUTFILE is a folder: a pyramid of PNG tiles and a page that\n"
     "                         zooms into the matrix in a browser, with the value under the\n"
     "                         pointer\n",
     [](Options&, OptionsGiven& g, Value, Value) {
         // Lives in OptionsGiven alone and leaves Options as it is, so there is no field to turn
         // back into a word.
         g.tiles = true;
         return std::string();
     },
     [](const Options&) { return Word(); }},
    {"force", 0, false, "      --force            with --tiles, replace a folder that holds files\n",
     [](Options&, OptionsGiven& g, Value, Value) {
         // Harmless to note without --tiles: checkOptions refuses the pair that does not fit,
         // whichever was written first.
         g.force = true;
         return std::string();
     },
     [](const Options&) { return Word(); }},
    {"threads", 'j', true,
     "\n"
     "  -j, --threads=N        convert on N threads (by default one for each CPU this\n"
     "                         process may use); the picture is the same whatever N is\n",
     [](Options& o, OptionsGiven&, Value v, Value as) {
         // A field of 0 stands for no number given, and gives no word, so the default is never
         // sent through this range check.
         return parseCountUpTo(v.c_str(), 4096, o.threads) ? "" : badValue(as, v, "a whole number, 1 to 4096");
     },
     [](const Options& o) { return given(o.threads != 0, std::to_string(o.threads)); }},
    {"help", 'h', false, "  -h, --help             print this help and exit\n",
     [](Options&, OptionsGiven& g, Value, Value) {
         // Only noted here, as --version is; nothing is printed while the options are being read.
         g.help = true;
         return std::string();
     },
     [](const Options&) { return Word(); }},
    {"version", 0, false, "      --version          print the version and exit\n",
     [](Options&, OptionsGiven& g, Value, Value) {
         g.version = true;
         return std::string();
     },
     [](const Options&) { return Word(); }},
};

}  // namespace

const std::vector<OptionEntry>& optionTable() { return kTable; }

// Matches the whole name, without dashes, and returns null for an unknown or abbreviated one. The
// pointer goes into the table and stays good while the program runs.
const OptionEntry* findOption(std::string_view name) {
    for (const OptionEntry& entry : kTable)
        if (name == entry.name) return &entry;
    return nullptr;
}

// asWritten is the option as the user gave it, so the message repeats that form: "Bad value for
// --scale: 0 (a whole number, 1 to 65535)".
std::string badValue(const std::string& asWritten, const std::string& value, const std::string& expected) {
    return "Bad value for " + asWritten + ": " + value + " (" + expected + ")";
}

// The table's order is the order of the help. An entry with empty help, such as max, is described
// in the lines of the entry before it.
std::string optionHelp() {
    std::string help;
    for (const OptionEntry& entry : kTable) help += entry.help;
    return help;
}

// Default options give an empty list. A scale of 4 with transpose set gives ("scale", "4") and
// ("transpose", ""), in the table's order. checkOptions applies each pair to fresh options, so a
// field whose entry gives no word would be lost on the way.
std::vector<std::pair<std::string, std::string>> optionWords(const heatmap::Options& options) {
    std::vector<std::pair<std::string, std::string>> words;
    for (const OptionEntry& entry : kTable)
        if (const Word word = entry.wordOf(options)) words.emplace_back(entry.name, *word);
    return words;
}
