// Long checks of the number reader against independent conversions, too long for CI:
//   exactness_check shapes SCALE   generated tokens of every shape the fast path takes, and
//                                   their edges (about 1.1 million per unit of SCALE), against
//                                   (float)strtod
//   exactness_check floats          every finite float printed with %.9g must read back to itself
//   exactness_check doubles MILLIONS random doubles printed with %.17g, against (float)strtod
// Prints how many were checked and how many differed; exits 1 if any did.
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Floats.h"
#include "support/GeneratedTokens.h"
#include "colormap/ColorMap.h"
#include "input/numbers/TextScanner.h"

namespace {

std::atomic<std::uint64_t> checked{0};
std::atomic<std::uint64_t> differed{0};
std::mutex reportLock;

void report(const std::string& token, float read, float expected) {
    std::lock_guard<std::mutex> lock(reportLock);
    if (differed++ < 20) std::printf("DIFFERS: %s read as %a, expected %a\n", token.c_str(), double(read), double(expected));
}

// Reads the tokens as one text and compares each value with its expected float.
void checkBatch(const std::vector<std::string>& tokens, const std::vector<float>& expected) {
    std::string text;
    for (const std::string& token : tokens) {
        text += token;
        text += ' ';
    }
    std::istringstream in(text);
    TextScanner scanner(in);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        float value = 0;
        if (!scanner.readFloat(value)) {
            report(tokens[k] + " (not read)", 0, expected[k]);
            return;
        }
        if (!sameFloat(value, expected[k])) report(tokens[k], value, expected[k]);
    }
    checked += tokens.size();
}

void inParallel(std::uint64_t units, const std::function<void(std::uint64_t)>& work) {
    std::atomic<std::uint64_t> next{0};
    std::vector<std::thread> threads;
    const unsigned count = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 2;
    for (unsigned t = 0; t < count; ++t)
        threads.emplace_back([&] {
            for (std::uint64_t unit; (unit = next++) < units;) work(unit);
        });
    for (std::thread& thread : threads) thread.join();
}

void checkShapes(int scale) {
    inParallel(static_cast<std::uint64_t>(scale), [](std::uint64_t unit) {
        const std::vector<std::string> tokens = generatedTokens(1000 + unit, 1);
        std::vector<float> expected;
        for (const std::string& token : tokens) expected.push_back(static_cast<float>(std::strtod(token.c_str(), nullptr)));
        checkBatch(tokens, expected);
    });
}

void checkAllFloats() {
    constexpr std::uint64_t kBatch = 1 << 20;
    inParallel((std::uint64_t(1) << 32) / kBatch, [](std::uint64_t unit) {
        std::vector<std::string> tokens;
        std::vector<float> expected;
        for (std::uint64_t bits = unit * kBatch; bits < (unit + 1) * kBatch; ++bits) {
            const std::uint32_t pattern = static_cast<std::uint32_t>(bits);
            float f;
            std::memcpy(&f, &pattern, sizeof f);
            if (!std::isfinite(f)) continue;
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", double(f));
            tokens.emplace_back(text);
            expected.push_back(f);
        }
        checkBatch(tokens, expected);
    });
}

void checkDoubles(int millions) {
    inParallel(static_cast<std::uint64_t>(millions), [](std::uint64_t unit) {
        std::mt19937_64 random(77 + unit);
        std::vector<std::string> tokens;
        std::vector<float> expected;
        while (tokens.size() < 1000000) {
            const std::uint64_t bits = random();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            if (!std::isfinite(d)) continue;
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", d);
            tokens.emplace_back(text);
            expected.push_back(static_cast<float>(std::strtod(text, nullptr)));
        }
        checkBatch(tokens, expected);
    });
}

}  // namespace

// The logarithmic scale's lookup against the plain way, log10 in double rounded to float and
// the linear lookup of that, on every positive float, for scales over a few spans of decades.
void checkLogarithmicScale() {
    const float ends[][2] = {{-3, 5}, {0, 1}, {-40, 38}, {2.5f, 2.5000002f}, {-45, -44}};
    for (const auto& end : ends) {
        ColorMap logarithmic;
        logarithmic.setLogarithmicScale(end[0], end[1]);
        ColorMap linear;
        linear.setScale(end[0], end[1]);
        inParallel(1u << 15, [&](std::uint64_t high) {   // the floats whose bits start with high
            std::uint64_t wrong = 0;
            for (std::uint32_t low = 0; low < (1u << 16); ++low) {
                const std::uint32_t bits = static_cast<std::uint32_t>(high) << 16 | low;
                float value;
                std::memcpy(&value, &bits, sizeof value);
                if (!(value > 0.0f) || std::isnan(value)) continue;
                const int plain = linear.indexOf(static_cast<float>(std::log10(static_cast<double>(value))));
                if (logarithmic.indexOf(value) != plain && wrong++ == 0)
                    std::fprintf(stderr, "%a: %d instead of %d on the scale %g to %g\n", static_cast<double>(value),
                                 logarithmic.indexOf(value), plain, static_cast<double>(end[0]), static_cast<double>(end[1]));
            }
            differed += wrong;
            checked += 1u << 16;
        });
    }
}

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int amount = argc > 2 ? std::atoi(argv[2]) : 10;
    if (mode == "shapes") checkShapes(amount);
    else if (mode == "floats") checkAllFloats();
    else if (mode == "doubles") checkDoubles(amount);
    else if (mode == "log") checkLogarithmicScale();
    else {
        std::fprintf(stderr, "usage: %s shapes SCALE | floats | doubles MILLIONS | log\n", argv[0]);
        return 2;
    }
    std::printf("%s: %" PRIu64 " checked, %" PRIu64 " differed\n", mode.c_str(), checked.load(), differed.load());
    return differed == 0 ? 0 : 1;
}
