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

// A colour as the three bytes of a 24-bit pixel.
struct ColorBytes {
    unsigned char red, green, blue;
};

// The bytes a picture stores for a colour: each component clamped into [0, 1], multiplied by
// 255 in single precision and truncated toward zero (0.0104 * 255 = 2.652 gives 2).
inline ColorBytes toBytes(Color color) {
    color.bound(0.0f, 1.0f);
    return {static_cast<unsigned char>(color.red * 255.0f), static_cast<unsigned char>(color.green * 255.0f),
            static_cast<unsigned char>(color.blue * 255.0f)};
}

#endif
