// The fonts text is drawn from: each character from the first font of the list that has it,
// fontconfig's fallbacks opened as needed, and the characters no font has named.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "image/TextDrawing.h"
#include "support/RunConverter.h"

namespace {

const char kLatinFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kChineseFont[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";   // fonts-wqy-microhei

bool exists(const char* path) {
    struct stat status;
    return ::stat(path, &status) == 0;
}

// The ink of a bitmap, whatever rows and columns of blank surround it.
std::string inkOf(const TextBitmap& text) {
    int top = text.height, bottom = -1, left = text.width, right = -1;
    for (int r = 0; r < text.height; ++r)
        for (int c = 0; c < text.width; ++c)
            if (text.at(r, c) != 0) {
                top = std::min(top, r), bottom = std::max(bottom, r);
                left = std::min(left, c), right = std::max(right, c);
            }
    std::string ink;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) ink += static_cast<char>(text.at(r, c));
    return ink + "/" + std::to_string(right - left + 1);
}

TEST(TextDrawing, TakesACharacterTheFirstFontLacksFromAFallback) {
    if (!exists(kLatinFont) || !exists(kChineseFont)) GTEST_SKIP() << "DejaVu Sans or WenQuanYi Micro Hei is missing";
    const char kHeat[] = "\xe7\x83\xad";   // U+70ED
    std::unique_ptr<TextDrawing> alone = TextDrawing::open(kLatinFont);
    std::unique_ptr<TextDrawing> withFallback = TextDrawing::open(kLatinFont);
    std::unique_ptr<TextDrawing> chinese = TextDrawing::open(kChineseFont);
    ASSERT_TRUE(alone && withFallback && chinese);
    withFallback->addFallback(FontFile{kChineseFont, 0});
    const TextBitmap box = alone->draw(kHeat, 20);
    EXPECT_EQ(alone->missingCharacters(), std::vector<char32_t>{0x70ED});
    const TextBitmap drawn = withFallback->draw(kHeat, 20);
    EXPECT_TRUE(withFallback->missingCharacters().empty());
    EXPECT_EQ(inkOf(drawn), inkOf(chinese->draw(kHeat, 20)));
    EXPECT_NE(inkOf(drawn), inkOf(box));
    // Characters the first font has keep its glyphs: the fallback changes nothing for them.
    EXPECT_EQ(inkOf(withFallback->draw("Heat 0.25", 20)), inkOf(alone->draw("Heat 0.25", 20)));
}

TEST(TextDrawing, ListsFontconfigsFallbacksAfterTheFirstFont) {
    if (!exists(kLatinFont) || !exists(kChineseFont)) GTEST_SKIP() << "DejaVu Sans or WenQuanYi Micro Hei is missing";
    std::unique_ptr<TextDrawing> font = TextDrawing::open(kLatinFont);
    ASSERT_TRUE(font);
    font->addFallbacksFor("sans-serif");
    font->draw("\xe7\x83\xad\xe5\x9b\xbe", 16);   // U+70ED U+56FE, in fontconfig's CJK fallback
    EXPECT_TRUE(font->missingCharacters().empty());
}

TEST(TextDrawing, ATitleWithACharacterNoFontHasIsDrawnWithOneWarning) {
    if (!exists(kLatinFont)) GTEST_SKIP() << "DejaVu Sans is missing";
    TempDir dir;
    dir.write("m.txt", "2 2 1 2 3 4");
    // U+10FFFD, the last private-use character, which no font assigns.
    const RunResult run = runProgram({"--title=a\xf4\x8f\xbf\xbd b", dir.path("m.txt"), dir.path("out.bmp")});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.err, "Warning: no installed font has the character U+10FFFD, drawn as a box\n");
}

}  // namespace
