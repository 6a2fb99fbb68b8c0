#ifndef HEATMAP_TESTS_SUPPORT_LIBRARYRUNS_H
#define HEATMAP_TESTS_SUPPORT_LIBRARYRUNS_H

// What the library's tests share: options given as the command line's words, and a run's
// text as lines, as the library's Report holds them.
#include <sstream>
#include <string>
#include <vector>

#include "heatmap/heatmap.h"

// The library's options from the command line's words, "--name=value" or "--name".
inline heatmap::Options optionsOf(const std::vector<std::string>& words) {
    heatmap::Options options;
    for (const std::string& word : words) {
        const std::size_t equals = word.find('=');
        heatmap::setOption(options, word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2),
                           equals == std::string::npos ? "" : word.substr(equals + 1));
    }
    return options;
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

#endif
