#ifndef HEATMAP_LIB_MEMORYPICTURE_H
#define HEATMAP_LIB_MEMORYPICTURE_H

#include "app/PictureTarget.h"
#include "core/Workers.h"
#include "heatmap/heatmap.h"

// Pixels in memory as the last stage's target (render): the picture, or its canvas, painted
// by the BMP file's painters, so that each pixel is the one the BMP file holds, in bands on
// the workers, into rows from the top of red, green, blue and, with alpha, an alpha byte:
// 0 on a missing cell where the PNG file would show it transparent (no --missing-color), 255
// everywhere else.
class MemoryPicture : public PictureTarget {
public:
    MemoryPicture(heatmap::Image& image, bool alpha, const Workers& workers)
        : image(image), alpha(alpha), workers(workers) {}

    bool write(const Matrix<float>& values, const ColorMap& colors, const Options& options, bool anyMissing,
               const Canvas* canvas) override;
    const char* name() const override { return "the image"; }

private:
    // Alpha 0 on the pixels of missing cells, inside the picture's box.
    void clearMissing(const Matrix<float>& values, int pixelsPerCell, const CanvasBox& box);

    heatmap::Image& image;
    const bool alpha;
    const Workers& workers;
};

#endif
