#include "image/IndexTicks.h"

#include <algorithm>

std::uint64_t niceStep(std::uint64_t step) {
    for (std::uint64_t power = 1;; power *= 10)
        for (const std::uint64_t mantissa : {1, 2, 5})
            if (mantissa * power >= step) return mantissa * power;
}

std::vector<IndexTick> indexTicks(const IndexAxis& axis, int cellPixels, int pitch) {
    std::vector<IndexTick> ticks;
    if (axis.count == 0 || axis.binSide == 0 || cellPixels <= 0) return ticks;
    // The rows one pitch spans, rounded up: binSide rows share a bin's cellPixels pixels. The
    // counts are at most 2^31 - 1 and so is the pitch: the product fits 64 bits.
    const auto pixels = static_cast<std::uint64_t>(cellPixels);
    const std::uint64_t rowsAPitch = (std::uint64_t(std::max(pitch, 1)) * axis.binSide + pixels - 1) / pixels;
    const std::uint64_t step = niceStep(rowsAPitch);
    const double rowPixels = static_cast<double>(cellPixels) / static_cast<double>(axis.binSide);
    const std::uint64_t bins = (axis.count + axis.binSide - 1) / axis.binSide;
    const double length = static_cast<double>(bins) * cellPixels;
    const auto place = [&](std::uint64_t index) {
        const double middle = (static_cast<double>(index - axis.first) + 0.5) * rowPixels;
        return IndexTick{index, axis.reversed ? length - middle : middle};
    };
    // The first multiple of step from the first row on, and the last row's index.
    const std::uint64_t multiple = (axis.first + step - 1) / step * step, last = axis.first + axis.count - 1;
    ticks.reserve(static_cast<std::size_t>((axis.count - 1) / step + 2));
    if (multiple != axis.first && (multiple > last || (multiple - axis.first) >= rowsAPitch)) ticks.push_back(place(axis.first));
    for (std::uint64_t index = multiple; index <= last; index += step) ticks.push_back(place(index));
    if (axis.reversed) std::reverse(ticks.begin(), ticks.end());
    return ticks;
}
