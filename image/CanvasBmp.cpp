#include "image/CanvasBmp.h"

#include <cassert>
#include <cstring>

#include "image/BitmapImage.h"
#include "image/PictureMarks.h"

void paintCanvasBmpLines(const Canvas& canvas, const BmpLinePainter& picture, int first, int count, unsigned char* to) {
    // The picture alone: its lines are the canvas's, padding and all, painted in one call.
    if (canvas.isPictureAlone()) {
        picture(first, count, to);
        return;
    }
    const int width = canvas.getWidth(), height = canvas.getHeight();
    const std::size_t lineBytes = paddedRowBytes(width);
    const CanvasBox& box = canvas.picture();
    // The canvas line of the picture's bottom line: the file's lines count from the bottom.
    const int pictureBottom = height - box.top - box.height;
    assert(box.width == 0 || 3 * (std::size_t(box.left) + std::size_t(box.width)) + 4 <= 3 * std::size_t(width));
    for (int line = first; line < first + count; ++line) {
        unsigned char* out = to + static_cast<std::size_t>(line - first) * lineBytes;
        // The picture's line first, straight into its place: its padding and the byte it may
        // write beyond it land right of the picture, where paintRow paints over them next.
        // The margin leaves room for them inside this line.
        const int pictureLine = line - pictureBottom;
        if (box.width > 0 && pictureLine >= 0 && pictureLine < box.height) {
            picture(pictureLine, 1, out + 3 * static_cast<std::size_t>(box.left));
            if (const PictureMarks* marks = canvas.marks())
                marks->paintOver(box.height - 1 - pictureLine, ByteOrder::Bgr, 0, box.width,
                                 out + 3 * static_cast<std::size_t>(box.left));
        }
        canvas.paintRow(height - 1 - line, ByteOrder::Bgr, out);
        const std::size_t pixelBytes = 3 * static_cast<std::size_t>(width);
        std::memset(out + pixelBytes, 0, lineBytes - pixelBytes);
    }
}
