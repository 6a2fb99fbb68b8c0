// The yardstick: reads a text matrix through a reused 1 MiB buffer, splits it on whitespace and
// converts every token with std::from_chars to double, then float, keeping only the minimum and
// maximum. No matrix, no picture: the least a converter must do. Usage: from_chars_probe FILE
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/Text.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) return 1;
    std::vector<char> buffer(1 << 20);
    std::size_t kept = 0;   // the start of a token cut by the end of the last block
    float lo = 3.4e38f, hi = -3.4e38f;
    unsigned long long count = 0;
    for (;;) {
        const std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file);
        const bool last = got == 0;
        const char* p = buffer.data();
        const char* end = p + kept + got;
        const char* rest = end;
        while (p < end) {
            while (p < end && isSpace(*p)) ++p;
            const char* token = p;
            while (p < end && !isSpace(*p)) ++p;
            if (token == p) break;
            if (p == end && !last) {   // may go on in the next block
                rest = token;
                break;
            }
            double d = 0;
            std::from_chars(token, p, d);
            const float f = static_cast<float>(d);
            if (f < lo) lo = f;
            if (f > hi) hi = f;
            ++count;
        }
        if (last) break;
        kept = static_cast<std::size_t>(end - rest);
        std::memmove(buffer.data(), rest, kept);
    }
    std::fclose(file);
    std::printf("%llu tokens, min %g, max %g\n", count, double(lo), double(hi));
    return 0;
}
