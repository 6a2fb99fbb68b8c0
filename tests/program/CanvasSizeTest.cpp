// How large a picture is on its canvas: a small matrix beside a bar, a title or labels is
// enlarged by a whole factor, found pixel for pixel inside the canvas as the picture alone at
// that --scale; --scale given wins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CanvasPixels.h"

namespace {

struct EnlargedCase {
    const char* name;
    int rows, columns;
    std::vector<std::string> options;
    int scale;   // the picture alone at this --scale is the one inside the canvas
};

const EnlargedCase kEnlargedCases[] = {
    {"SpeckBesideABar", 8, 8, {"--colorbar"}, 50},
    {"OneCellBesideABar", 1, 1, {"--colorbar"}, 400},
    {"UnderATitle", 23, 37, {"--title=Small"}, 10},
    {"WithLabels", 12, 30, {"--labels"}, 13},
    {"TallBesideABar", 150, 20, {"--colorbar", "--log"}, 2},
    {"WideOfFewRows", 3, 500, {"--colorbar"}, 1},
    {"JustOver400", 401, 2, {"--colorbar"}, 1},
    {"ScaleGivenWins", 8, 8, {"--colorbar", "-s", "3"}, 3},
    {"ScaleOneGivenWins", 8, 8, {"--colorbar", "--scale=1"}, 1},
};

}  // namespace

TEST(CanvasSizeTest, ASmallMatrixIsEnlargedBesideWhatIsDrawnAround) {
    for (const EnlargedCase& c : kEnlargedCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string text = matrixText(c.rows, c.columns, 1, 50);
        const Converted canvas = convert(text, c.options, dir);
        std::vector<std::string> alone{"-s", std::to_string(c.scale)};
        for (const std::string& option : c.options)
            if (option == "--log") alone.push_back(option);
        const Converted picture = convert(text, alone, dir);
        ASSERT_EQ(picture.pixels.width, c.columns * c.scale);
        const std::vector<std::pair<int, int>> places = placesOf(picture.pixels, canvas.pixels);
        ASSERT_EQ(places.size(), 1u);
        // Not a larger picture that merely holds it: white above and left of it.
        const auto [top, left] = places[0];
        EXPECT_EQ(canvas.pixels.at(top - 1, left), kWhite);
        EXPECT_EQ(canvas.pixels.at(top, left - 1), kWhite);
    }
}
