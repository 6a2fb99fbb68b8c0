/*
 * Joins a fixed introduction to the lines optionHelp() builds. An option's own line therefore
 * needs no edit here, but the introduction mentions --format=png, --table and --triplets itself
 * and must be kept in step with them.
 */
#include "app/Help.h"

#include "app/OptionTable.h"

namespace {

// The words before the options, whose lines are the option table's.
const char kIntroduction[] =
    "Turns a matrix of numbers stored as text into a false-colour picture: a 24-bit BMP\n"
    "file, or with --format=png a PNG file. Options may stand before, between or after the\n"
    "two file names, INFILE and OUTFILE. An INFILE of - reads standard input, an OUTFILE\n"
    "of - writes the picture to standard output (the messages then go to standard error);\n"
    "a file named - is ./-.\n"
    "\n"
    "The text holds a row count, a column count, then the values row by row, unless --table\n"
    "or --triplets. NumPy .npy files and Matrix Market files are read as such whatever the\n"
    "options, and gzip and zstd data is decompressed first: the content tells, not the name.\n";

}  // namespace

// The introduction ends in a newline, so the first option starts its own line.
std::string helpText() { return kIntroduction + optionHelp(); }
