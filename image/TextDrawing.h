#ifndef HEATMAP_IMAGE_TEXTDRAWING_H
#define HEATMAP_IMAGE_TEXTDRAWING_H

// Defined only in builds with text (kHasText), which link FreeType and fontconfig; their
// headers stay out of this one, which every build includes.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "image/TextBitmap.h"

// Lines of text drawn anti-aliased from one scalable font through FreeType. Not for use on
// several threads at once: the canvas draws all its text before any row is painted.
class TextDrawing {
public:
    // The font in the file at path (face faceIndex of a collection), or nothing when FreeType
    // cannot read it or it has no outlines to draw at any size (a bitmap-only font).
    static std::unique_ptr<TextDrawing> open(const std::string& path, int faceIndex = 0);
    ~TextDrawing();
    TextDrawing(const TextDrawing&) = delete;
    TextDrawing& operator=(const TextDrawing&) = delete;

    // The text, UTF-8 (a malformed sequence becomes U+FFFD), with the font's kerning, at
    // pixelSize pixels to the em. The bitmap spans the font's ascender to its descender (and
    // any ink beyond), and the advances of the glyphs, so that lines of one size share their
    // baseline row. A character the font lacks is drawn as the font's missing-glyph box.
    TextBitmap draw(std::string_view text, int pixelSize);

private:
    struct Face;
    explicit TextDrawing(std::unique_ptr<Face> face);
    std::unique_ptr<Face> face;
};

// A font file for family (a fontconfig pattern such as "sans-serif") and its face index, as
// fontconfig matches it; nothing when fontconfig finds no file at all.
struct FontFile {
    std::string path;
    int faceIndex = 0;
};
std::optional<FontFile> findFontFile(const char* family);

#endif
