// drawToFit: a text that fits is drawn as it is; one that does not is the longest start of it
// with "…" that fits, found against a search of every length, at rooms from none to wide.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "image/FittedText.h"
#include "image/TextDrawing.h"

namespace {

std::unique_ptr<TextDrawing> sansSerif() {
    const std::optional<FontFile> file = findFontFile("sans-serif");
    return file ? TextDrawing::open(file->path, file->faceIndex) : nullptr;
}

bool sameBitmap(const TextBitmap& a, const TextBitmap& b) {
    return a.width == b.width && a.height == b.height && a.baseline == b.baseline && a.coverage == b.coverage;
}

}  // namespace

TEST(FittedTextTest, IsTheLongestStartThatFitsWithAnEllipsis) {
    const std::unique_ptr<TextDrawing> font = sansSerif();
    if (!font) GTEST_SKIP() << "no sans-serif font through fontconfig";
    // No spaces, so that no start loses any before its ellipsis; two-byte letters, so that a cut
    // inside one would show as U+FFFD.
    std::string text;
    for (int k = 0; k < 12; ++k) text += "Temp\xC3\xA9rature";
    const int size = 15;
    const int whole = font->draw(text, size).width;
    for (const int room : {0, 3, 40, 97, 250, whole - 1, whole, whole + 50}) {
        SCOPED_TRACE(::testing::Message() << "room " << room);
        const FittedText fitted = drawToFit(*font, text, size, room);
        if (room >= whole) {
            EXPECT_FALSE(fitted.cut);
            EXPECT_TRUE(sameBitmap(fitted.bitmap, font->draw(text, size)));
            continue;
        }
        EXPECT_TRUE(fitted.cut);
        // Every start, a code point at a time: the last whose drawing with "…" fits.
        TextBitmap expected = font->draw("", size);
        for (std::size_t end = 0; end < text.size(); ++end) {
            if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
            TextBitmap drawn = font->draw(text.substr(0, end) + "\xE2\x80\xA6", size);
            if (drawn.width > room) break;
            expected = std::move(drawn);
        }
        EXPECT_LE(fitted.bitmap.width, room);
        EXPECT_TRUE(sameBitmap(fitted.bitmap, expected)) << fitted.bitmap.width << " against " << expected.width;
    }
}
