#ifndef HEATMAP_IMAGE_CANVASBMP_H
#define HEATMAP_IMAGE_CANVASBMP_H

#include "image/BmpLines.h"
#include "image/Canvas.h"

// Lines [first, first + count) of the BMP file of canvas (counted from the bottom, as
// BmpLinePainter's are), with the picture's lines from picture, a painter of the picture alone
// (lines of canvas.picture().width pixels). The picture's bytes come out of it unchanged; for
// Canvas::pictureAlone they are the whole of each line.
void paintCanvasBmpLines(const Canvas& canvas, const BmpLinePainter& picture, int first, int count, unsigned char* to);

#endif
