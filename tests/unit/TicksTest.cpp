// The colour bar's ticks: hand-worked choices on linear and logarithmic scales of many spans,
// where each lands on the bar, and over a sweep of spans the rules every choice keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "colormap/Ticks.h"
#include "support/NamedCase.h"

namespace {

// A bar of 256 rows with labels of 12 pixels, two lines apart: the least bar there is.
constexpr TickRoom kShortBar = {255, 24};

float log10f(double value) { return static_cast<float>(std::log10(value)); }

std::string joined(const std::vector<Tick>& ticks) {
    std::string labels;
    for (const Tick& tick : ticks) labels += (labels.empty() ? "" : " ") + tick.label;
    return labels;
}

struct TickCase : NamedCase {
    float low, high;   // the scale's ends: logarithms for the logarithmic cases
    TickRoom room;
    const char* labels;
};

// Worked by hand: the smallest step of 1, 2, 2.5, 5 x 10^k whose multiples between the ends
// are at most nine and 24 rows (of 255) apart, with labels that differ.
const TickCase kLinearCases[] = {
    // 0.1 gives eleven; 0.2 gives six, 51 rows apart.
    {"UnitRange", 0, 1, kShortBar, "0.0 0.2 0.4 0.6 0.8 1.0"},
    // 0.2 would be 20 rows apart on a bar of 101 rows; 0.25 is 25.
    {"UnitRangeOnAShortBar", 0, 1, {100, 24}, "0.00 0.25 0.50 0.75 1.00"},
    // examples/waves.txt: 0.25 gives twelve, 0.5 six.
    {"Waves", -0.66375f, 2.3114f, kShortBar, "\u22120.5 0.0 0.5 1.0 1.5 2.0"},
    // The 8000 x 8000 benchmark: 25 gives thirteen, 50 seven.
    {"SymmetricAboutZero", -154.3f, 154.606f, kShortBar, "\u2212150 \u2212100 \u221250 0 50 100 150"},
    {"OneToTwelve", 1, 12, kShortBar, "2 4 6 8 10 12"},
    {"AllNegative", -50, -10, kShortBar, "\u221250 \u221245 \u221240 \u221235 \u221230 \u221225 \u221220 \u221215 \u221210"},
    {"ByteRange", 0, 255, kShortBar, "0 50 100 150 200 250"},
    // The ends are floats above 0.3 and 0.7 as doubles: 0.3 and 0.7 still count as inside,
    // since they round to those floats, as cells of those values would.
    {"FloatEndsAboveTheirDecimals", 0.3f, 0.7f, kShortBar, "0.30 0.35 0.40 0.45 0.50 0.55 0.60 0.65 0.70"},
    {"Thousandths", 0.001f, 0.0015f, kShortBar, "0.0010 0.0011 0.0012 0.0013 0.0014 0.0015"},
    {"TinyValues", 0, 3e-5f, kShortBar, "0 5e\u221206 1e\u221205 1.5e\u221205 2e\u221205 2.5e\u221205 3e\u221205"},
    {"HugeValues", 0, 3e38f, kShortBar, "0 5e+37 1e+38 1.5e+38 2e+38 2.5e+38 3e+38"},
    // %g's six digits cannot tell 100000.2 from 100000.4: only whole numbers remain apart.
    {"LabelsThatWouldRepeat", 100000, 100001, kShortBar, "100000 100001"},
    {"EqualEnds", 3, 3, kShortBar, "3"},
    {"InfiniteEnd", -1, INFINITY, kShortBar, "\u22121 Infinity"},
    // No value at all: a ColorMap's range before any bound() is crossed.
    {"NoValues", 3.4e38f, -3.4e38f, kShortBar, ""},
};

const TickCase kLogarithmicCases[] = {
    // examples/decades.txt: 7.6 decades, 33 rows a decade.
    {"Decades", log10f(6.2159), log10f(2.685e8), kShortBar, "10 100 1000 10000 100000 1e+06 1e+07 1e+08"},
    // Sixty decades: every tenth power.
    {"SixtyDecades", log10f(1e-30), log10f(1e30), kShortBar, "1e\u221230 1e\u221220 1e\u221210 1 1e+10 1e+20 1e+30"},
    {"ThirtyDecades", log10f(1e-15), log10f(1e15), kShortBar, "1e\u221215 1e\u221210 1e\u221205 1 100000 1e+10 1e+15"},
    {"TwoDecadesOfFractions", log10f(0.001), log10f(0.1), kShortBar, "0.001 0.01 0.1"},
    {"TwoDecadesOfTinyValues", log10f(1e-5), log10f(1e-3), kShortBar, "1e\u221205 0.0001 0.001"},
    // Less than two decades: 2 and 5 times the powers too.
    {"UnderTwoDecades", log10f(1), log10f(50), kShortBar, "1 2 5 10 20 50"},
    // 2.4 decades hold only two powers: 2 and 5 times them too.
    {"TwoPowersOnly", log10f(2), log10f(500), kShortBar, "2 5 10 20 50 100 200 500"},
    // A factor of four holds 1 and 2 alone: the linear steps, spaced on the logarithmic bar,
    // where 3.5 and 4 are the closest, 24.6 rows apart.
    {"FactorOfFour", log10f(1), log10f(4), kShortBar, "1 1.5 2 2.5 3 3.5 4"},
    {"EqualEnds", log10f(5), log10f(5), kShortBar, "5"},
};

class LinearTicks : public ::testing::TestWithParam<TickCase> {};
TEST_P(LinearTicks, AreTheWorkedOnes) {
    const TickCase& c = GetParam();
    EXPECT_EQ(joined(linearTicks(c.low, c.high, c.room)), c.labels);
}
INSTANTIATE_TEST_SUITE_P(Spans, LinearTicks, ::testing::ValuesIn(kLinearCases), CaseName());

class LogarithmicTicks : public ::testing::TestWithParam<TickCase> {};
TEST_P(LogarithmicTicks, AreTheWorkedOnes) {
    const TickCase& c = GetParam();
    EXPECT_EQ(joined(logarithmicTicks(c.low, c.high, c.room)), c.labels);
}
INSTANTIATE_TEST_SUITE_P(Spans, LogarithmicTicks, ::testing::ValuesIn(kLogarithmicCases), CaseName());

}  // namespace

TEST(TicksTest, StandWhereTheirValuesLieOnTheScale) {
    const std::vector<Tick> linear = linearTicks(-0.66375f, 2.3114f, kShortBar);
    ASSERT_EQ(linear.size(), 6u);
    for (const Tick& tick : linear) {
        SCOPED_TRACE(tick.label);
        EXPECT_NEAR(tick.fraction, (tick.value - -0.66375) / (2.3114 - -0.66375), 1e-6);
    }
    // Powers of ten stand evenly: 10 is 1/3 of the way from 1 to 1000.
    const std::vector<Tick> powers = logarithmicTicks(0, 3, kShortBar);
    ASSERT_EQ(joined(powers), "1 10 100 1000");
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(powers[k].fraction, k / 3.0, 1e-12);
    // Ends: the low one at 0, the high one at 1.
    const std::vector<Tick> ends = linearTicks(-1, INFINITY, kShortBar);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].fraction, 0);
    EXPECT_EQ(ends[1].fraction, 1);
}

// Over many spans, offsets and bars: three to nine ticks, rising, inside the ends, far enough
// apart, labelled apart, each a multiple of a nice step (linear) or a nice multiple of a power
// of ten (logarithmic).
TEST(TicksTest, KeepTheirRulesOverManySpans) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 6000; ++trial) {
        const bool logarithmic = trial % 2 == 1;
        // At least ten gaps long, as the canvas's bars are.
        const double length = 255 + std::floor(unit(random) * 8000);
        const TickRoom withGap{length, std::min(24 + std::floor(unit(random) * 100), length / 10)};
        float low, high;
        if (logarithmic) {   // the logarithms of normal floats, -37.9 to 38.5: denormals hold too few values
            low = static_cast<float>(-37 + unit(random) * 75);
            high = static_cast<float>(low + std::pow(10.0, -3 + unit(random) * 4.9));
            if (high > 38.5f) continue;
        } else {
            const double span = std::pow(10.0, -30 + unit(random) * 60);
            const double offset = (2 * unit(random) - 1) * span * std::pow(10.0, unit(random) * 4);
            low = static_cast<float>(offset);
            high = static_cast<float>(offset + span);
        }
        if (!(low < high) || !std::isfinite(high)) continue;
        const std::vector<Tick> ticks = logarithmic ? logarithmicTicks(low, high, withGap) : linearTicks(low, high, withGap);
        SCOPED_TRACE(::testing::Message() << (logarithmic ? "logarithmic " : "linear ") << std::hexfloat << low << " to "
                                          << high << std::defaultfloat << ", " << withGap.length << " long, gap "
                                          << withGap.minimumGap << ": " << joined(ticks));
        ASSERT_GE(ticks.size(), 3u);
        ASSERT_LE(ticks.size(), static_cast<std::size_t>(kMostTicks));
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            const Tick& tick = ticks[k];
            ASSERT_GE(tick.fraction, 0);
            ASSERT_LE(tick.fraction, 1);
            const float cell = static_cast<float>(tick.value);
            const float placed = logarithmic ? static_cast<float>(std::log10(static_cast<double>(cell))) : cell;
            ASSERT_TRUE(low <= placed && placed <= high);
            if (k == 0) continue;
            ASSERT_GE((tick.fraction - ticks[k - 1].fraction) * withGap.length, withGap.minimumGap);
            ASSERT_GT(tick.value, ticks[k - 1].value);
            ASSERT_NE(tick.label, ticks[k - 1].label);
        }
        // The mantissa of each label, in %g's scientific form, is 1, 2, 2.5 or 5 times a power
        // of ten for one neighbour's difference (linear), or for the value itself (logarithmic),
        // when the ticks are of the chooser's nice kinds; the linear steps a narrow logarithmic
        // scale falls back on are checked as linear ones.
        const double step = ticks[1].value - ticks[0].value;
        const double exponent = std::floor(std::log10(step));
        const double mantissa = step / std::pow(10.0, exponent);
        const bool niceStep = std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 ||
                              std::fabs(mantissa - 2.5) < 1e-6 || std::fabs(mantissa - 5) < 1e-6 ||
                              std::fabs(mantissa - 10) < 1e-5;
        if (!logarithmic) {
            ASSERT_TRUE(niceStep) << "step " << step;
            continue;
        }
        bool powerKinds = true;
        for (const Tick& tick : ticks) {
            const double m = tick.value / std::pow(10.0, std::floor(std::log10(tick.value) + 1e-9));
            powerKinds &= std::fabs(m - 1) < 1e-6 || std::fabs(m - 2) < 1e-6 || std::fabs(m - 5) < 1e-6;
        }
        ASSERT_TRUE(powerKinds || niceStep);
    }
}

// The least bar, 100 rows, with 12-pixel labels: two lines apart leave some spans two ticks or
// one, and a digit's height and a gap apart (9 + 3 rows) give every span three or more.
TEST(TicksTest, TheLeastBarShowsThreeOrMore) {
    const TickRoom leastBar{99, 24, 12};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    int closer = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const bool logarithmic = trial % 2 == 1;
        float low, high;
        if (logarithmic) {
            low = static_cast<float>(-30 + unit(random) * 60);
            high = static_cast<float>(low + std::pow(10.0, -1.5 + unit(random) * 3.5));
            if (high > 38.5f) continue;   // beyond the largest float's logarithm
        } else {
            const double span = std::pow(10.0, -20 + unit(random) * 40);
            low = static_cast<float>((2 * unit(random) - 1) * span * std::pow(10.0, unit(random) * 2));
            high = static_cast<float>(low + span);
        }
        if (!(low < high) || !std::isfinite(high)) continue;
        const std::vector<Tick> ticks = logarithmic ? logarithmicTicks(low, high, leastBar) : linearTicks(low, high, leastBar);
        const std::vector<Tick> apart = logarithmic ? logarithmicTicks(low, high, {99, 24}) : linearTicks(low, high, {99, 24});
        SCOPED_TRACE(::testing::Message() << (logarithmic ? "logarithmic " : "linear ") << std::hexfloat << low << " to "
                                          << high << std::defaultfloat << ": " << joined(ticks));
        ASSERT_GE(ticks.size(), 3u);
        for (std::size_t k = 1; k < ticks.size(); ++k)
            ASSERT_GE((ticks[k].fraction - ticks[k - 1].fraction) * leastBar.length, leastBar.leastGap);
        // Where two lines apart already give three, they are kept.
        if (apart.size() >= 3) ASSERT_EQ(joined(ticks), joined(apart));
        else ++closer;
    }
    EXPECT_GT(closer, 0);   // the sweep reaches the spans the closer ticks are for
}
