#ifndef HEATMAP_LIB_STREAMPICTURE_H
#define HEATMAP_LIB_STREAMPICTURE_H

#include <ostream>

#include "app/PictureTarget.h"
#include "core/Workers.h"
#include "image/BmpLines.h"

// A stream as the last stage's target: the bytes the file would hold, in order. A PNG file is
// made in pieces on the workers as for a file; a BMP file's bands are painted a round of one
// band a worker at a time, and written in order.
class StreamPicture : public PictureTarget {
public:
    StreamPicture(std::ostream& out, const Workers& workers) : out(out), workers(workers) {}

    bool write(const Matrix<float>& values, const ColorMap& colors, const Options& options, bool anyMissing,
               const Canvas* canvas) override;
    bool finish() override { return static_cast<bool>(out.flush()); }
    const char* name() const override { return "the stream"; }

private:
    void writeBmp(int lines, int width, const BmpLinePainter& paintLines);

    std::ostream& out;
    const Workers& workers;
};

#endif
