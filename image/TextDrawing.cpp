#include "image/TextDrawing.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/CodePoints.h"

struct TextDrawing::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

TextDrawing::TextDrawing(std::unique_ptr<Face> face) { faces.push_back(std::move(face)); }
TextDrawing::~TextDrawing() = default;

namespace {

// FreeType's face of a font file, or nothing where it cannot be read or has no outlines.
template <class Face>
std::unique_ptr<Face> openFace(const std::string& path, int faceIndex) {
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0) return nullptr;
    if (FT_New_Face(face->library, path.c_str(), faceIndex, &face->face) != 0) return nullptr;
    // A bitmap-only font has a few fixed sizes; the canvas asks for any size.
    if (!FT_IS_SCALABLE(face->face)) return nullptr;
    return face;
}

}  // namespace

std::unique_ptr<TextDrawing> TextDrawing::open(const std::string& path, int faceIndex) {
    std::unique_ptr<Face> face = openFace<Face>(path, faceIndex);
    return face ? std::unique_ptr<TextDrawing>(new TextDrawing(std::move(face))) : nullptr;
}

void TextDrawing::addFallback(const FontFile& file) { unopened.push_back(file); }

void TextDrawing::addFallbacksFor(const char* family) { unlisted.emplace_back(family); }

namespace {

// The fonts fontconfig lists for family, best first.
std::vector<FontFile> fallbacksFor(const char* family) {
    std::vector<FontFile> list;
    FcConfig* config = FcInitLoadConfigAndFonts();   // freed whole below, as in findFontFile
    if (!config) return list;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family))) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // Trimmed: a font that adds no character to those before it is left out of the list.
        if (FcFontSet* sorted = FcFontSort(config, pattern, FcTrue, nullptr, &result)) {
            list.reserve(static_cast<std::size_t>(std::max(0, sorted->nfont)));
            for (int k = 0; k < sorted->nfont; ++k) {
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetString(sorted->fonts[k], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
                if (FcPatternGetInteger(sorted->fonts[k], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
                list.push_back(FontFile{reinterpret_cast<const char*>(file), index});
            }
            FcFontSetDestroy(sorted);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return list;
}

}  // namespace

std::pair<TextDrawing::Face*, unsigned> TextDrawing::faceFor(char32_t point) {
    for (const std::unique_ptr<Face>& face : faces)
        if (const FT_UInt index = FT_Get_Char_Index(face->face, point)) return {face.get(), index};
    // Fonts are opened one at a time, in order, and kept: the next character that the
    // fonts before lack is looked for in this one first.
    while (!unopened.empty() || !unlisted.empty()) {
        if (unopened.empty()) {
            unopened = fallbacksFor(unlisted.front().c_str());
            unlisted.erase(unlisted.begin());
            continue;
        }
        const FontFile file = unopened.front();
        unopened.erase(unopened.begin());
        std::unique_ptr<Face> face = openFace<Face>(file.path, file.faceIndex);
        if (!face) continue;
        faces.push_back(std::move(face));
        if (const FT_UInt index = FT_Get_Char_Index(faces.back()->face, point)) return {faces.back().get(), index};
    }
    if (std::find(missing.begin(), missing.end(), point) == missing.end()) missing.push_back(point);
    return {faces.front().get(), 0};
}

namespace {

// The code points of UTF-8 text, each malformed sequence one U+FFFD (core/CodePoints).
std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> points;
    points.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) points.push_back(nextCodePoint(text, at));
    return points;
}

// One glyph's coverage, placed relative to the pen's start and the baseline.
struct PlacedGlyph {
    int left, top;   // top is negative above the baseline
    int width, height;
    std::vector<unsigned char> coverage;
};

// Rounds 26.6 fixed point to whole pixels, halves up.
int pixels(FT_Pos position) { return static_cast<int>((position + 32) >> 6); }

}  // namespace

TextBitmap TextDrawing::draw(std::string_view text, int pixelSize) {
    FT_Face first = faces.front()->face;
    TextBitmap bitmap;
    if (FT_Set_Pixel_Sizes(first, 0, static_cast<FT_UInt>(pixelSize)) != 0) return bitmap;
    // The ascender and descender of the size in use, already rounded to whole pixels when hinted.
    const int ascent = pixels(first->size->metrics.ascender), descent = -pixels(first->size->metrics.descender);
    std::vector<PlacedGlyph> glyphs;
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    FT_Face previousFont = nullptr;
    for (const char32_t point : codePoints(text)) {
        const auto [face, index] = faceFor(point);
        FT_Face font = face->face;
        if (font != first && FT_Set_Pixel_Sizes(font, 0, static_cast<FT_UInt>(pixelSize)) != 0) continue;
        // Kerning is a pair's within one font: across fonts there is none to look up.
        if (previous != 0 && index != 0 && font == previousFont && FT_HAS_KERNING(font)) {
            FT_Vector kerning{0, 0};
            if (FT_Get_Kerning(font, previous, index, FT_KERNING_DEFAULT, &kerning) == 0) pen += kerning.x;
        }
        previous = index;
        previousFont = font;
        if (FT_Load_Glyph(font, index, FT_LOAD_DEFAULT) != 0) continue;
        FT_GlyphSlot slot = font->glyph;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            const FT_Bitmap& source = slot->bitmap;
            PlacedGlyph glyph{pixels(pen) + slot->bitmap_left, -slot->bitmap_top, static_cast<int>(source.width),
                              static_cast<int>(source.rows), {}};
            glyph.coverage.resize(std::size_t(source.width) * source.rows);
            // The pitch steps down a row, whichever way the rows are stored.
            const unsigned char* row = source.pitch >= 0 ? source.buffer
                                                         : source.buffer - std::ptrdiff_t(source.rows - 1) * source.pitch;
            for (unsigned r = 0; r < source.rows; ++r, row += source.pitch)
                std::copy(row, row + source.width, glyph.coverage.begin() + std::ptrdiff_t(r) * std::ptrdiff_t(source.width));
            if (glyph.width > 0 && glyph.height > 0) glyphs.push_back(std::move(glyph));
        }
        pen += slot->advance.x;
    }
    int left = 0, right = pixels(pen), top = -ascent, bottom = descent;
    for (const PlacedGlyph& glyph : glyphs) {
        left = std::min(left, glyph.left);
        right = std::max(right, glyph.left + glyph.width);
        top = std::min(top, glyph.top);
        bottom = std::max(bottom, glyph.top + glyph.height);
    }
    bitmap.width = right - left;
    bitmap.height = bottom - top;
    bitmap.baseline = -top;
    bitmap.coverage.assign(std::size_t(bitmap.width) * std::size_t(bitmap.height), 0);
    // Where glyphs overlap (kerned pairs, combining marks) the darker coverage wins, so that
    // no pixel is darker than a glyph of its own would make it.
    for (const PlacedGlyph& glyph : glyphs)
        for (int r = 0; r < glyph.height; ++r)
            for (int c = 0; c < glyph.width; ++c) {
                unsigned char& to = bitmap.coverage[std::size_t(glyph.top - top + r) * std::size_t(bitmap.width) +
                                                    std::size_t(glyph.left - left + c)];
                to = std::max(to, glyph.coverage[std::size_t(r) * std::size_t(glyph.width) + std::size_t(c)]);
            }
    return bitmap;
}

std::optional<FontFile> findFontFile(const char* family) {
    // A configuration of its own rather than the library's global one, so that it can be freed
    // whole here and leaves nothing behind for a leak checker.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    std::optional<FontFile> found;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family))) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
                found = FontFile{reinterpret_cast<const char*>(file), index};
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return found;
}
