#ifndef HEATMAP_TESTS_SUPPORT_PLACEHOLDERS_H
#define HEATMAP_TESTS_SUPPORT_PLACEHOLDERS_H

// Expected messages written once for every run: "{in}" stands for the input file's name, which
// is a fresh temporary path each time, and a test may name other placeholders of its own.
#include <cstddef>
#include <string>

// text with every placeholder replaced by name. Every one: a message may name its file twice,
// and a placeholder left in would then look like part of the message.
inline std::string substituted(std::string text, const std::string& placeholder, const std::string& name) {
    // The search goes on after the name put in, which may hold the placeholder itself.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;) {
        text.replace(at, placeholder.size(), name);
        at = text.find(placeholder, at + name.size());
    }
    return text;
}

inline std::string withInput(const std::string& text, const std::string& inputPath) {
    return substituted(text, "{in}", inputPath);
}

#endif
