#ifndef HEATMAP_TESTS_SUPPORT_THREADCASES_H
#define HEATMAP_TESTS_SUPPORT_THREADCASES_H

// What the tests of runs on many threads share: the thread counts they compare with one
// thread, blocks made tiny so that cuts fall at every place, and the texts they report made
// readable.
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>

#include "app/Conversion.h"

// The text with the bytes a terminal would hide made visible, shortened, for failure messages.
inline std::string shown(const std::string& text, std::size_t most = 600) {
    std::string visible;
    for (const char c : text.substr(0, most)) {
        switch (c) {
        case '\n': visible += "\\n"; break;
        case '\r': visible += "\\r"; break;
        case '\t': visible += "\\t"; break;
        case '\v': visible += "\\v"; break;
        case '\f': visible += "\\f"; break;
        case '\0': visible += "\\0"; break;
        case '\\': visible += "\\\\"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
                visible += hex;
            } else {
                visible += c;
            }
        }
    }
    if (text.size() > most) visible += "... (" + std::to_string(text.size()) + " bytes)";
    return visible;
}

inline std::string blocksText(const BlockSizes& blocks) {
    return "blocks of " + std::to_string(blocks.bytes) + " bytes, reach " + std::to_string(blocks.reach);
}

// Tiny blocks, most often a few bytes: every cut then falls next to some token.
inline BlockSizes tinyBlocks(std::mt19937_64& random) {
    BlockSizes blocks;
    blocks.bytes = random() % 4 == 0 ? 1 + random() % 4 : 1 + random() % 64;
    blocks.reach = random() % 4 == 0 ? 1 + random() % 3 : 1 + random() % 32;
    return blocks;
}

// The thread counts whose runs are compared with the run on one thread.
inline constexpr int kThreadCounts[] = {2, 3, 4, 7};

// Tiny blocks for the values of the counts mode and for a table's rows alike.
inline ReadBlocks tinyReadBlocks(std::mt19937_64& random) {
    ReadBlocks blocks;
    blocks.values = tinyBlocks(random);
    blocks.rows = tinyBlocks(random);
    return blocks;
}

inline std::string blocksText(const ReadBlocks& blocks) {
    return "values in " + blocksText(blocks.values) + "; rows in " + blocksText(blocks.rows);
}

#endif
