#ifndef HEATMAP_APP_PICTURETARGET_H
#define HEATMAP_APP_PICTURETARGET_H

#include "app/CommandLine.h"
#include "colormap/ColorMap.h"
#include "core/Matrix.h"
#include "image/Canvas.h"

// Where the last stage puts the picture: the output file (the program's), or for the library
// a stream or pixels in memory. Each paints the same entries into its own kind of bytes.
class PictureTarget {
public:
    virtual ~PictureTarget() = default;

    // Writes the picture of values, on the scale colors holds, in the format options ask for
    // (their pixelsPerCell the grid's), with canvas around it where there is one. False when
    // the writing failed.
    virtual bool write(const Matrix<float>& values, const ColorMap& colors, const Options& options, bool anyMissing,
                       const Canvas* canvas) = 0;

    // Once written: whether every byte reached the target (a file's last flush and rename).
    virtual bool finish() { return true; }

    // What "Could not write" names.
    virtual const char* name() const = 0;
};

#endif
