#ifndef HEATMAP_APP_CONVERSION_H
#define HEATMAP_APP_CONVERSION_H

#include "app/CommandLine.h"
#include "stages/PictureShape.h"
#include "app/PictureTarget.h"
#include "colormap/ColorMap.h"
#include "core/Workers.h"
#include "image/PngPieces.h"
#include "input/blocks/BlockSizes.h"   // ReadBlocks

class TextDrawing;

// The whole conversion the options ask for: opens the files, runs the stages, writes the
// picture and prints what it prints. Returns the exit status before standard output and
// standard error are flushed, which the caller checks. pngPieces cuts a PNG file's rows for
// deflating; tests make them tiny too.
int runConversion(const Options& options, const ReadBlocks& blocks = {}, const PngPieces& pngPieces = {});

// The second half of every conversion, from the cells read (their range in colors) to the
// written picture: the range line, the scale, the orientation, the canvas (font is the one
// opened for it, null where none is wanted) and the picture put into target. Returns the exit
// status, having printed what was wrong; inputName names the cells' origin in messages.
int writeCells(PictureCells cells, ColorMap& colors, const Options& options, const char* inputName,
               TextDrawing* font, PictureTarget& target, const Workers& workers);

#endif
