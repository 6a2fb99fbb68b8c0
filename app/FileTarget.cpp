#include "app/FileTarget.h"

#include "app/PictureStage.h"
#if defined(HEATMAP_TEXT) && HEATMAP_TEXT
#include "app/CanvasStage.h"
#endif

bool FileTarget::write(const Matrix<float>& values, const ColorMap& colors, const Options& options, bool anyMissing,
                       const Canvas* canvas) {
#if defined(HEATMAP_TEXT) && HEATMAP_TEXT
    if (canvas) return writeCanvas(*canvas, values, colors, options, anyMissing, output, workers, pngPieces);
#else
    (void)canvas;   // only a build that draws text lays one out
#endif
    return writePicture(values, colors, options, anyMissing, output, workers, pngPieces);
}
