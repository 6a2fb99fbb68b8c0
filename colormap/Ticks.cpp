#include "colormap/Ticks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "colormap/PlacedLogarithm.h"

namespace {

// printf's %g, as app/Messages formatValue prints the range line's ends.
std::string labelOf(double value) {
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// 10^exponent: exact up to 10^22 (5^22 still fits a double's 53 bits), built by products that
// are each exact; beyond that the nearest double pow gives.
double powerOfTen(int exponent) {
    if (exponent < 0 || exponent > 22) return std::pow(10.0, exponent);
    double power = 1;
    for (int k = 0; k < exponent; ++k) power *= 10;
    return power;
}

// mantissa * 10^exponent, rounded once: a negative exponent divides by an exact power of ten,
// where multiplying by 0.1 (no binary fraction) would round twice and could miss 0.3.
double decimal(double mantissa, int exponent) {
    if (exponent >= 0) return mantissa * powerOfTen(exponent);
    return mantissa / powerOfTen(-exponent);
}

// The logarithm a cell of that value is placed by: the value as a float, then placed.
float cellLogarithm(double value) { return placedLogarithm(static_cast<float>(value)); }

struct LinearPlacement {
    float low, high;
    bool contains(double value) const {
        const float cell = static_cast<float>(value);
        return low <= cell && cell <= high;
    }
    double fractionOf(double value) const {
        return (value - static_cast<double>(low)) / (static_cast<double>(high) - static_cast<double>(low));
    }
};

struct LogarithmicPlacement {
    float logLow, logHigh;
    bool contains(double value) const {
        const float logarithm = cellLogarithm(value);
        return value > 0 && logLow <= logarithm && logarithm <= logHigh;
    }
    double fractionOf(double value) const {
        return (std::log10(value) - static_cast<double>(logLow)) /
               (static_cast<double>(logHigh) - static_cast<double>(logLow));
    }
};

template <typename Placement>
Tick tickAt(double value, const Placement& placement) {
    double fraction = placement.fractionOf(value);
    // A value that rounds to an end as a float may lie a little beyond it as a double.
    if (fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    return {value, fraction, labelOf(value)};
}

// Whether the ticks can all stand on the bar: some, not too many, far enough apart to read,
// and no two labels alike (%g keeps six digits, so 100000.2 and 100000.4 would both be 100000).
bool fits(const std::vector<Tick>& ticks, TickRoom room) {
    if (ticks.empty() || ticks.size() > static_cast<std::size_t>(kMostTicks)) return false;
    for (std::size_t k = 1; k < ticks.size(); ++k) {
        if ((ticks[k].fraction - ticks[k - 1].fraction) * room.length < room.minimumGap) return false;
        if (ticks[k].label == ticks[k - 1].label) return false;
    }
    return true;
}

// The steps 1, 2, 2.5 and 5 times 10^exponent, by index: step 4 * e + m is kMantissas[m] * 10^e.
constexpr double kMantissas[] = {1, 2, 2.5, 5};

// The multiples of mantissa * 10^exponent between the values low and high that placement holds.
template <typename Placement>
std::vector<Tick> multiples(double lowValue, double highValue, double mantissa, int exponent,
                            const Placement& placement) {
    const double step = decimal(mantissa, exponent);
    std::vector<Tick> ticks;
    // The multiples of the steps tried number a few hundred at most, but as counted from zero
    // they can be large: a float's ends lie at least 2^-24 of their size apart, so a step of a
    // thousandth of the range is at most about 2^34 of them from zero. Far below 2^52, where
    // j * mantissa stays exact; a scale beyond that is left without multiples.
    const double firstMultiple = std::floor(lowValue / step) - 1, lastMultiple = std::ceil(highValue / step) + 1;
    if (!(std::fabs(firstMultiple) < 0x1p52 && std::fabs(lastMultiple) < 0x1p52)) return ticks;
    // One multiple beyond each end as well: the ends are floats, and the division rounds.
    for (auto j = static_cast<std::int64_t>(firstMultiple); j <= static_cast<std::int64_t>(lastMultiple); ++j) {
        const double value = decimal(static_cast<double>(j) * mantissa, exponent);
        if (placement.contains(value)) ticks.push_back(tickAt(value, placement));
    }
    return ticks;
}

// The multiples of the smallest nice step that fit, or nothing. The first step tried is at most
// a hundredth of the range, which gives more ticks than any bar carries; each next one is at
// most 2.5 times the last, so the step chosen leaves at least three ticks whenever a step with
// more than kMostTicks or too little room between them came before it.
template <typename Placement>
std::optional<std::vector<Tick>> niceMultiples(double lowValue, double highValue, const Placement& placement,
                                               TickRoom room) {
    const double range = highValue - lowValue;
    if (!(range > 0) || !std::isfinite(range)) return std::nullopt;
    const int firstExponent = static_cast<int>(std::floor(std::log10(range))) - 2;
    for (int index = 0; index < 4 * 5; ++index) {   // up to 5 x 10^2 times the first step: past the range
        std::vector<Tick> ticks = multiples(lowValue, highValue, kMantissas[index % 4], firstExponent + index / 4,
                                            placement);
        if (fits(ticks, room)) return ticks;
    }
    return std::nullopt;
}

// Under a decade on a short bar, where the multiples of every step crowd towards the high end
// of a logarithmic bar: those of the smallest step that, each kept where it stands
// room.minimumGap beyond the last one kept, leave three or more.
std::optional<std::vector<Tick>> thinnedMultiples(double lowValue, double highValue,
                                                  const LogarithmicPlacement& placement, TickRoom room) {
    const double range = highValue - lowValue;
    if (!(range > 0) || !std::isfinite(range)) return std::nullopt;
    const int firstExponent = static_cast<int>(std::floor(std::log10(range))) - 2;
    for (int index = 0; index < 4 * 5; ++index) {
        std::vector<Tick> thinned;
        for (Tick& tick : multiples(lowValue, highValue, kMantissas[index % 4], firstExponent + index / 4, placement))
            if (thinned.empty() || (tick.fraction - thinned.back().fraction) * room.length >= room.minimumGap)
                thinned.push_back(std::move(tick));
        if (thinned.size() >= 3 && fits(thinned, room)) return thinned;
    }
    return std::nullopt;
}

// The ends themselves, for a scale no step can divide: equal ends, or an infinite one.
std::vector<Tick> endTicks(double lowValue, double highValue) {
    if (!(lowValue <= highValue)) return {};   // no values at all: the ends are still crossed
    if (lowValue == highValue) return {{lowValue, 0, labelOf(lowValue)}};
    return {{lowValue, 0, labelOf(lowValue)}, {highValue, 1, labelOf(highValue)}};
}

// Every stepth power of ten between the ends.
std::vector<Tick> powersOfTen(const LogarithmicPlacement& placement, int step) {
    std::vector<Tick> ticks;
    const int first = static_cast<int>(std::floor(placement.logLow)) - 1;
    const int last = static_cast<int>(std::ceil(placement.logHigh)) + 1;
    for (int exponent = first; exponent <= last; ++exponent) {
        if (exponent % step != 0) continue;   // -10 % 5 is 0 too: negative multiples count
        const double value = decimal(1, exponent);
        if (placement.contains(value)) ticks.push_back(tickAt(value, placement));
    }
    return ticks;
}

// Each of mantissas times each power of ten between the ends: 1, 2 and 5, or 1 and 3.
template <std::size_t count>
std::vector<Tick> timesPowersOfTen(const LogarithmicPlacement& placement, const double (&mantissas)[count]) {
    std::vector<Tick> ticks;
    const int first = static_cast<int>(std::floor(placement.logLow)) - 1;
    const int last = static_cast<int>(std::ceil(placement.logHigh)) + 1;
    for (int exponent = first; exponent <= last; ++exponent)
        for (const double mantissa : mantissas) {
            const double value = decimal(mantissa, exponent);
            if (placement.contains(value)) ticks.push_back(tickAt(value, placement));
        }
    return ticks;
}

// The digits after the point of a %g label; -1 where it has an exponent.
int decimalsOf(const std::string& label) {
    if (label.find_first_of("eE") != std::string::npos) return -1;
    const std::size_t point = label.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(label.size() - point - 1);
}

// The labels of a linear bar with one number of decimals, as many as the most precise needs
// (1.00 0.75 0.50 rather than 1 0.75 0.5): the multiples of one step differ by it, and a
// column of numbers that do not line up reads as a mistake. Labels with an exponent stay.
void shareDecimals(std::vector<Tick>& ticks) {
    int decimals = 0;
    for (const Tick& tick : ticks) {
        const int own = decimalsOf(tick.label);
        if (own < 0) return;
        if (own > decimals) decimals = own;
    }
    for (Tick& tick : ticks) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, tick.value);
        tick.label = text;
    }
}

// The minus sign (U+2212) in place of the hyphen that printf writes, as type sets numbers.
void withMinusSigns(std::vector<Tick>& ticks) {
    for (Tick& tick : ticks)
        for (std::size_t at; (at = tick.label.find('-')) != std::string::npos;) tick.label.replace(at, 1, "\u2212");
}

std::vector<Tick> chosenLinearTicks(float low, float high, TickRoom room) {
    const double lowValue = low, highValue = high;
    if (std::isfinite(low) && std::isfinite(high) && low < high) {
        if (std::optional<std::vector<Tick>> ticks = niceMultiples(lowValue, highValue, LinearPlacement{low, high}, room)) {
            shareDecimals(*ticks);
            return *ticks;
        }
    }
    return endTicks(lowValue, highValue);
}

std::vector<Tick> chosenLogarithmicTicks(float logLow, float logHigh, TickRoom room);

// The ticks choose gives at room.minimumGap, or where those are fewer than three, at
// room.leastGap if it gives more: a bar keeps its spacing wherever that leaves it a scale.
template <typename Choose>
std::vector<Tick> closerWhereFew(Choose choose, TickRoom room) {
    std::vector<Tick> ticks = choose(room);
    if (ticks.size() >= 3 || !(room.leastGap > 0 && room.leastGap < room.minimumGap)) return ticks;
    std::vector<Tick> closer = choose(TickRoom{room.length, room.leastGap, 0});
    return closer.size() > ticks.size() ? closer : ticks;
}

}  // namespace

std::vector<Tick> linearTicks(float low, float high, TickRoom room) {
    std::vector<Tick> ticks = closerWhereFew([&](TickRoom at) { return chosenLinearTicks(low, high, at); }, room);
    withMinusSigns(ticks);
    return ticks;
}

std::vector<Tick> logarithmicTicks(float logLow, float logHigh, TickRoom room) {
    std::vector<Tick> ticks =
        closerWhereFew([&](TickRoom at) { return chosenLogarithmicTicks(logLow, logHigh, at); }, room);
    withMinusSigns(ticks);
    return ticks;
}

namespace {

constexpr double kOneTwoFive[] = {1, 2, 5};
constexpr double kOneThree[] = {1, 3};

std::vector<Tick> chosenLogarithmicTicks(float logLow, float logHigh, TickRoom room) {
    const double lowValue = std::pow(10.0, static_cast<double>(logLow));
    const double highValue = std::pow(10.0, static_cast<double>(logHigh));
    if (!(std::isfinite(logLow) && std::isfinite(logHigh) && logLow < logHigh) || !std::isfinite(highValue))
        return endTicks(lowValue, highValue);
    const LogarithmicPlacement placement{logLow, logHigh};
    std::vector<Tick> best;   // the most ticks of any way that fits, should none give three
    const auto consider = [&](std::vector<Tick> ticks) {
        if (!fits(ticks, room)) return false;
        if (ticks.size() >= 3) return true;
        if (ticks.size() > best.size()) best = std::move(ticks);
        return false;
    };
    if (logHigh - logLow >= 2) {
        for (const int step : {1, 2, 5, 10, 20, 50}) {
            std::vector<Tick> powers = powersOfTen(placement, step);
            if (!fits(powers, room)) continue;   // a larger step spaces them wider
            if (consider(powers)) return powers;
            break;   // a larger step would give fewer still
        }
    }
    if (std::vector<Tick> ticks = timesPowersOfTen(placement, kOneTwoFive); consider(ticks)) return ticks;
    if (std::optional<std::vector<Tick>> ticks = niceMultiples(lowValue, highValue, placement, room)) {
        if (consider(*ticks)) return *ticks;
    }
    // 1 and 3, about half a decade apart, where 2 and 5 stand too close and the powers are
    // two: two to four decades on a short bar.
    if (std::vector<Tick> ticks = timesPowersOfTen(placement, kOneThree); consider(ticks)) return ticks;
    if (std::optional<std::vector<Tick>> ticks = thinnedMultiples(lowValue, highValue, placement, room)) return *ticks;
    return best.empty() ? endTicks(lowValue, highValue) : best;
}

}  // namespace
