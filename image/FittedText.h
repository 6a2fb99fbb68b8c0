#ifndef HEATMAP_IMAGE_FITTEDTEXT_H
#define HEATMAP_IMAGE_FITTEDTEXT_H

// Only in builds with text: it draws with TextDrawing.

#include <string_view>

#include "image/TextBitmap.h"
#include "image/TextDrawing.h"

// A line of text drawn no wider than its room. Without a bound, a title of 100,000 characters
// would make a canvas a million and a half pixels wide, whatever the picture.
struct FittedText {
    TextBitmap bitmap;
    bool cut = false;   // the text did not fit: the bitmap shows its start and "…"
};

// text as drawing.draw draws it at pixelSize, where that is at most room pixels wide; else the
// longest start of it, cut between code points, trailing spaces dropped, with "…" behind, that
// is (nothing at all where not even "…" is). Draws the whole text only when it may fit, so
// that a very long one costs about as much as the part that fits.
FittedText drawToFit(TextDrawing& drawing, std::string_view text, int pixelSize, int room);

#endif
