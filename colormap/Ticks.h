#ifndef HEATMAP_COLORMAP_TICKS_H
#define HEATMAP_COLORMAP_TICKS_H

#include <string>
#include <vector>

// The values a colour bar marks, chosen from the scale's ends and the room the bar has.

// One marked value.
struct Tick {
    double value;
    double fraction;     // where the value lies on the scale: 0 at the low end, 1 at the high end
    // printf's %g of the value (on a linear bar, every label with the decimals the most
    // precise needs, %.Nf, where none has an exponent), with U+2212 for the minus sign
    std::string label;
};

// The room for ticks: the bar's length and the least distance between two neighbours, in the
// same unit (pixels); the ticks are placed at fraction * length. Where minimumGap leaves fewer
// than three ticks, they may stand as close as leastGap (one label's height and a little, where
// minimumGap is two lines): a short bar with only its two ends marked reads as no scale at all.
// 0 keeps minimumGap for every bar.
struct TickRoom {
    double length;
    double minimumGap;
    double leastGap = 0;
};

// The most ticks a bar carries, however long it is: more would only repeat the scale. Where
// room.length is at least ten times room.minimumGap, or eight times room.leastGap, both
// choosers below give three or more, unless %g cannot tell three values of the scale apart (a
// range of 1 around 100000).
constexpr int kMostTicks = 9;

// Ticks on a linear scale from low to high (a ColorMap's getScaleLow and getScaleHigh): the
// multiples of the smallest step 1, 2, 2.5 or 5 times a power of ten that leaves room.minimumGap
// between neighbours and gives at most kMostTicks, with labels that all differ. A value counts
// as inside when it rounds to a float between the ends, as a cell of that value would. When the
// ends are equal or not both finite, the ticks are the ends themselves.
std::vector<Tick> linearTicks(float low, float high, TickRoom room);

// Ticks on a logarithmic scale whose ends are logLow and logHigh, the base-10 logarithms a
// ColorMap holds: powers of ten (every second, fifth, tenth ... power over many decades), or
// with 2 and 5 times them where the powers give fewer than three ticks or the scale spans less
// than two decades, or failing those the ticks of a linear scale between the ends' values; where
// all those give fewer than three, 1 and 3 times the powers, or the linear ticks thinned from
// the low end where they crowd towards the high one.
// A value counts as inside when its logarithm, taken as a cell's is, lies between the ends.
std::vector<Tick> logarithmicTicks(float logLow, float logHigh, TickRoom room);

#endif
