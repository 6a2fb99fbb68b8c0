// Writes a deterministic test matrix as text: make_matrix ROWS COLUMNS STYLE > file.txt
// Styles: smooth ('%.7g' of a smooth field with noise), clean (the same without the noise),
// integers, long ('%.17g'), exponents ('%.6e').
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ROWS COLUMNS smooth|clean|integers|long|exponents\n", argv[0]);
        return 2;
    }
    const long rows = std::atol(argv[1]);
    const long columns = std::atol(argv[2]);
    const std::string style = argv[3];
    const bool clean = style == "clean";
    const char* format = style == "smooth" || clean ? "%.7g" : style == "long" ? "%.17g" : style == "exponents" ? "%.6e" : nullptr;
    if (!format && style != "integers") {
        std::fprintf(stderr, "unknown style %s\n", argv[3]);
        return 2;
    }
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    static char out[1 << 16];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    std::printf("%ld %ld\n", rows, columns);
    for (long i = 0; i < rows; ++i) {
        for (long j = 0; j < columns; ++j) {
            const double x = double(j) / double(columns > 1 ? columns : 1) * 6.283;
            const double y = double(i) / double(rows > 1 ? rows : 1) * 6.283;
            const double field = std::sin(3 * x) * std::cos(2 * y) + 0.5 * std::sin(x * y / 4) + (clean ? 0.0 : noise(random));
            if (j) std::putchar(' ');
            if (!format) std::printf("%ld", std::lround(field * 1000));
            else if (style == "exponents") std::printf(format, field * std::pow(10.0, double(random() % 40) - 20));
            else std::printf(format, field * 100);
        }
        std::putchar('\n');
    }
    return 0;
}
