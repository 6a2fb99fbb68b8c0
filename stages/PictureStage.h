#ifndef HEATMAP_STAGES_PICTURESTAGE_H
#define HEATMAP_STAGES_PICTURESTAGE_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "app/CommandLine.h"
#include "app/Files.h"
#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "core/Workers.h"
#include "image/BmpLines.h"
#include "image/Canvas.h"
#include "image/PictureFormat.h"
#include "image/PngPieces.h"

// The last stage: the picture of the values, on its canvas or alone, in the format the options
// ask for, written to the output file.

// The shapes of cells the format asked for can hold (image/PictureFormat says which), and the
// line that refuses one, for the stages that read the input: they refuse a shape as soon as
// they know it, without knowing which format it is.
class PictureLimits {
public:
    PictureLimits(PictureFormat format, int pixelsPerCell) : format(format), pixelsPerCell(pixelsPerCell) {}

    // Whether a picture of rows x columns cells can be made.
    bool fits(std::uint64_t rows, std::uint64_t columns) const {
        return cellsFitFormat(format, rows, columns, pixelsPerCell);
    }

    // The line that refuses a shape that does not fit, naming the file it comes from.
    std::string refusal(std::uint64_t rows, std::uint64_t columns, const char* fileName) const;

private:
    PictureFormat format;
    int pixelsPerCell;
};

// "A picture of R rows and C columns from FILE" + how + " is too large for a BMP file" (or PNG):
// the one wording of a picture too large, whatever made it so (how says what: the enlargement,
// the colour bar, the title).
std::string pictureTooLarge(std::uint64_t rows, std::uint64_t columns, const char* fileName, const std::string& how,
                            PictureFormat format);

// The colour of missing cells: --missing-color's, or one that no entry of the colour map has.
ColorBytes missingColorOf(const Options& options);

// How a BMP file's lines reach their target: lines x width pixels, painted by paintLines.
using BmpWriter = std::function<void(int lines, int width, const BmpLinePainter& paintLines)>;

// The picture of values on canvas (or alone), in options' format: a PNG file into pngOut, a BMP
// file's lines through writeBmp. The one path of a file and of the library's stream. False
// where writing a PNG failed.
bool writePictureThrough(const Matrix<float>& values, const ColorMap& colors, const Options& options, bool anyMissing,
                         const Canvas* canvas, std::ostream& pngOut, const Workers& workers, const PngPieces& pngPieces,
                         const BmpWriter& writeBmp);

// Paints the picture of values (a shape PictureLimits let through) on canvas, or alone where
// canvas is null, and writes it to output: a BMP file in bands of lines on the workers, or a
// PNG file in pieces (pngPieces) on them, by one path for both. Missing cells (NaN) get the
// missing colour, or in a PNG without --missing-color are transparent. False when writing
// failed; output then holds part of a picture at most, which it cuts back.
bool writePicture(const Matrix<float>& values, const ColorMap& colors, const Options& options, bool anyMissing,
                  OutputFile& output, const Workers& workers, const PngPieces& pngPieces = {},
                  const Canvas* canvas = nullptr);

// Writes a BMP file of lines x width pixels, painted by paintLines a band of lines on each
// worker at a time, each band to its place in a file this run created, or in order to anything
// else. A write that fails is remembered by output, whose finish() then fails.
void writeBmpInBands(int lines, int width, const BmpLinePainter& paintLines, OutputFile& output,
                     const Workers& workers);

#endif
