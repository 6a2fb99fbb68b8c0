#ifndef HEATMAP_APP_CONVERSION_H
#define HEATMAP_APP_CONVERSION_H

#include "app/CommandLine.h"
#include "image/PngPieces.h"
#include "input/blocks/BlockSizes.h"   // ReadBlocks

// The whole conversion the options ask for: opens the files, runs the stages, writes the
// picture and prints what it prints. Returns the exit status before standard output and
// standard error are flushed, which the caller checks. pngPieces cuts a PNG file's rows for
// deflating; tests make them tiny too.
int runConversion(const Options& options, const ReadBlocks& blocks = {}, const PngPieces& pngPieces = {});

#endif
