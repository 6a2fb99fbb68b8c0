#ifndef HEATMAP_TESTS_SUPPORT_BYTES_H
#define HEATMAP_TESTS_SUPPORT_BYTES_H

// Reading the bytes of a written file back: its little-endian fields, and hex for messages.
#include <cstddef>
#include <string>

// The 32-bit little-endian field at offset in the bytes of a BMP file.
inline unsigned long fieldAt(const std::string& bytes, std::size_t offset) {
    unsigned long value = 0;
    for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes.at(offset + std::size_t(k)));
    return value;
}

// "02 01 00 00": two upper-case digits a byte, one space between bytes.
inline std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

#endif
