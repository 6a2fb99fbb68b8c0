#ifndef HEATMAP_IMAGE_TEXTDRAWING_H
#define HEATMAP_IMAGE_TEXTDRAWING_H

// Defined only in builds with text (kHasText), which link FreeType and fontconfig; their
// headers stay out of this one, which every build includes.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/TextBitmap.h"

// A font file for family (a fontconfig pattern such as "sans-serif") and its face index, as
// fontconfig matches it; nothing when fontconfig finds no file at all.
struct FontFile {
    std::string path;
    int faceIndex = 0;
};
std::optional<FontFile> findFontFile(const char* family);

// Lines of text drawn anti-aliased through FreeType from a list of scalable fonts: each
// character from the first font that has it, so that a title in Chinese is drawn in a font
// that has its characters while its digits keep the first font's. Not for use on several
// threads at once: the canvas draws all its text before any row is painted.
class TextDrawing {
public:
    // The font in the file at path (face faceIndex of a collection), or nothing when FreeType
    // cannot read it or it has no outlines to draw at any size (a bitmap-only font).
    static std::unique_ptr<TextDrawing> open(const std::string& path, int faceIndex = 0);

    // Adds a font after those the list holds, for the characters they lack. A file FreeType
    // cannot read, or without outlines, is passed over when a character is looked for in it.
    void addFallback(const FontFile& file);
    // Adds, after those, the fonts fontconfig lists for family, best first (its fallback
    // list): the list is asked for, and each font opened, only when a character none before
    // it has is to be drawn, since loading fontconfig's configuration again costs a run that
    // draws only ASCII more than its text.
    void addFallbacksFor(const char* family);

    // The characters drawn so far that no font of the list has, in the order first met: each
    // was drawn as the first font's missing-glyph box.
    const std::vector<char32_t>& missingCharacters() const { return missing; }
    ~TextDrawing();
    TextDrawing(const TextDrawing&) = delete;
    TextDrawing& operator=(const TextDrawing&) = delete;

    // The text, UTF-8 (a malformed sequence becomes U+FFFD), with the font's kerning, at
    // pixelSize pixels to the em. The bitmap spans the font's ascender to its descender (and
    // any ink beyond), and the advances of the glyphs, so that lines of one size share their
    // baseline row (the first font's ascender and descender). A character no font of the list
    // has is drawn as the first font's missing-glyph box.
    TextBitmap draw(std::string_view text, int pixelSize);

private:
    struct Face;
    explicit TextDrawing(std::unique_ptr<Face> face);
    // The font that has point, opening fallbacks in turn as needed; the first font, with
    // glyph 0, where none has it.
    std::pair<Face*, unsigned> faceFor(char32_t point);
    std::vector<std::unique_ptr<Face>> faces;   // opened, in the list's order
    std::vector<FontFile> unopened;             // fallbacks not opened yet, in order
    std::vector<std::string> unlisted;          // families whose fallbacks come after those, not asked for yet
    std::vector<char32_t> missing;
};

#endif
