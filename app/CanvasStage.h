#ifndef HEATMAP_APP_CANVASSTAGE_H
#define HEATMAP_APP_CANVASSTAGE_H

// Only in builds with HEATMAP_TEXT=1: the command line refuses the canvas's options elsewhere.

#include <memory>
#include <optional>

#include "app/CommandLine.h"
#include "app/Files.h"
#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "core/Workers.h"
#include "image/Canvas.h"
#include "image/PngPieces.h"
#include "image/TextDrawing.h"

// The stage after the scale when the options ask for a colour bar or a title: the picture on
// a canvas with them, written in the format asked for, as writePicture writes the picture alone.

// Whether the options ask for a canvas: --colorbar, or a title.
bool wantsCanvas(const Options& options);

// Whether a font is to be opened: for a canvas, or to check the one --font names even where no
// text is drawn.
bool wantsFont(const Options& options);

// The font of --font, or fontconfig's sans-serif. When it cannot be found or loaded, prints the
// one line that names it and returns nothing.
std::unique_ptr<TextDrawing> openFont(const CanvasOptions& options);

// The canvas of the picture of values, on the scale colors holds (after chooseScale), with
// triangles on the ends beyond which values lie. When it does not fit the format, prints the
// line that says so, naming fileName, and returns nothing.
std::optional<Canvas> layOutPicture(const Matrix<float>& values, const ColorMap& colors, const Options& options,
                                    TextDrawing& font, const char* fileName);

// Writes canvas with the picture of values in its box, as writePicture writes the picture
// alone: a BMP file in bands of lines on the workers, or a PNG file in pieces (pngPieces) on
// them. False when writing failed.
bool writeCanvas(const Canvas& canvas, const Matrix<float>& values, const ColorMap& colors, const Options& options,
                 bool anyMissing, OutputFile& output, const Workers& workers, const PngPieces& pngPieces = {});

#endif
