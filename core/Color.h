#ifndef HEATMAP_CORE_COLOR_H
#define HEATMAP_CORE_COLOR_H

// A colour of three single-precision components, each nominally in 0.0 to 1.0.
class Color {
public:
    Color() = default;
    Color(float red, float green, float blue) : red(red), green(green), blue(blue) {}

    // Clamps each component into [lo, hi]: first down to hi, then up to lo. A component that
    // is not a number fails both comparisons and stays as it is.
    void bound(float lo, float hi) {
        if (red > hi) red = hi;
        if (green > hi) green = hi;
        if (blue > hi) blue = hi;
        if (red < lo) red = lo;
        if (green < lo) green = lo;
        if (blue < lo) blue = lo;
    }

    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

#endif
