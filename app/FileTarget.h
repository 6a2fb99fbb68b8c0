#ifndef HEATMAP_APP_FILETARGET_H
#define HEATMAP_APP_FILETARGET_H

#include "app/Files.h"
#include "app/PictureTarget.h"
#include "core/Workers.h"
#include "image/PngPieces.h"

// The output file as the last stage's target: the picture, or its canvas, in bands of BMP
// lines or PNG pieces on the workers (PictureStage, CanvasStage), then the file put in place.
class FileTarget : public PictureTarget {
public:
    FileTarget(OutputFile& output, const char* fileName, const Workers& workers, const PngPieces& pngPieces)
        : output(output), fileName(fileName), workers(workers), pngPieces(pngPieces) {}

    bool write(const Matrix<float>& values, const ColorMap& colors, const Options& options, bool anyMissing,
               const Canvas* canvas) override;
    bool finish() override { return output.finish(); }   // output cuts the file back where it fails
    const char* name() const override { return fileName; }

private:
    OutputFile& output;
    const char* fileName;
    const Workers& workers;
    const PngPieces& pngPieces;
};

#endif
