/*
 * Forwards to writePicture, adding the output, workers and PNG pieces held by reference, which
 * must outlive this object.
 */
#include "app/FileTarget.h"

#include "stages/PictureStage.h"

bool FileTarget::write(const Matrix<float>& values, const ColorMap& colors, const Options& options, bool anyMissing,
                       const Canvas* canvas) {
    return writePicture(values, colors, options, anyMissing, output, workers, pngPieces, canvas);
}
