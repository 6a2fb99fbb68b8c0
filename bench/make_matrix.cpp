// Writes a deterministic test matrix as text: make_matrix ROWS COLUMNS STYLE > file.txt
// Styles: smooth ('%.7g' of a smooth field with noise), clean (the same without the noise),
// integers, long ('%.17g'), exponents ('%.6e'), numpy ('%.18e' of long's values, what
// numpy.savetxt writes by default) and fixed ('%f' of long's values times 10^6: up to nine
// integer digits and always six after the point, such as 154300123.456789).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// The printf format of a style, or nullptr for integers (and for a style that does not exist).
const char* formatOf(const std::string& style) {
    if (style == "smooth" || style == "clean") return "%.7g";
    if (style == "long") return "%.17g";
    if (style == "exponents") return "%.6e";
    if (style == "numpy") return "%.18e";
    if (style == "fixed") return "%f";
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ROWS COLUMNS smooth|clean|integers|long|exponents|numpy|fixed\n", argv[0]);
        return 2;
    }
    const long rows = std::atol(argv[1]);
    const long columns = std::atol(argv[2]);
    const std::string style = argv[3];
    const bool clean = style == "clean";
    const char* format = formatOf(style);
    if (!format && style != "integers") {
        std::fprintf(stderr, "unknown style %s\n", argv[3]);
        return 2;
    }
    // Every style draws the same noise in the same order (exponents draws its decades from the
    // same generator too), so the styles other than exponents print the same field.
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
            else if (style == "fixed") std::printf(format, field * 100 * 1e6);
            else std::printf(format, field * 100);
        }
        std::putchar('\n');
    }
    return 0;
}
