#ifndef HEATMAP_APP_PICTURESTAGE_H
#define HEATMAP_APP_PICTURESTAGE_H

#include <cstdint>
#include <string>

#include "app/CommandLine.h"
#include "app/Files.h"
#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "core/Workers.h"
#include "image/BmpLines.h"
#include "image/PngPieces.h"

// The last stage: the picture of the values in the format the options ask for, written to
// the output file. Each format states here what it can hold, so that the stages that read
// the text can refuse a shape as soon as they know it, without knowing which format it is.

// The shapes a picture format can hold, with every cell pixelsPerCell x pixelsPerCell pixels:
// a BMP file at most 4 GiB (its sizes are 32-bit fields), a PNG file at least one pixel and
// at most 2^31 - 1 pixels a side.
class PictureLimits {
public:
    PictureLimits(PictureFormat format, int pixelsPerCell) : format(format), pixelsPerCell(pixelsPerCell) {}

    // Whether a picture of rows x columns cells can be made.
    bool fits(std::uint64_t rows, std::uint64_t columns) const;

    // The line that refuses a shape that does not fit, naming the file it comes from.
    std::string refusal(std::uint64_t rows, std::uint64_t columns, const char* fileName) const;

private:
    PictureFormat format;
    int pixelsPerCell;
};

// Paints the picture of values (a shape PictureLimits let through) and writes it to output:
// a BMP file in bands of lines on the workers, or a PNG file in pieces on them. Missing cells
// (NaN) get the options' missing colour, or in a PNG without --missing-color are transparent.
// False when writing failed; output then holds part of a picture at most, which it cuts back.
bool writePicture(const Matrix<float>& values, const ColorMap& colors, const Options& options, bool anyMissing,
                  OutputFile& output, const Workers& workers, const PngPieces& pngPieces = {});

// The colour of missing cells: --missing-color's, or one that no entry of the colour map has.
ColorBytes missingColorOf(const Options& options);

// Writes a BMP file of lines x width pixels, painted by paintLines a band of lines on each
// worker at a time, each band to its place in a file this run created, or in order to anything
// else. A write that fails is remembered by output, whose finish() then fails.
void writeBmpInBands(int lines, int width, const BmpLinePainter& paintLines, OutputFile& output,
                     const Workers& workers);

#endif
