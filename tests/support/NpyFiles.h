#ifndef HEATMAP_TESTS_SUPPORT_NPYFILES_H
#define HEATMAP_TESTS_SUPPORT_NPYFILES_H

// .npy files made by hand, byte for byte as numpy lays them out, for tests that need one
// without numpy: the magic, the version, the little-endian length, the dict padded with
// spaces and a line feed to a multiple of 64 bytes, then the data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

inline std::string npyDict(const std::string& descr, bool fortran, const std::string& shape) {
    return "{'descr': '" + descr + "', 'fortran_order': " + (fortran ? "True" : "False") + ", 'shape': " + shape + ", }";
}

inline std::string npyFile(const std::string& dict, const std::string& data, int major = 1) {
    const std::size_t preamble = major == 1 ? 10 : 12;
    std::string body = dict;
    while ((preamble + body.size() + 1) % 64 != 0) body += ' ';
    body += '\n';
    std::string bytes = "\x93NUMPY";
    bytes += static_cast<char>(major);
    bytes += '\0';
    for (std::size_t k = 0; k < preamble - 8; ++k) bytes += static_cast<char>((body.size() >> (8 * k)) & 0xFF);
    return bytes + body + data;
}

// The start of a zip archive, as numpy.savez writes an .npz and a spreadsheet an .xlsx: the
// local header of its first entry (stored, with a CRC whose bytes hold a line feed and a
// carriage return, as a binary header may) and the entry's name.
inline std::string zipStart(const std::string& firstEntry) {
    std::string bytes("PK\x03\x04\x14\x00\x00\x00\x00\x00\x00\x00\x21\x00" "\x0a\x0d\x33\x44", 18);
    bytes += std::string(8, '\x10');   // the sizes
    bytes += static_cast<char>(firstEntry.size() & 0xFF);
    bytes += static_cast<char>((firstEntry.size() >> 8) & 0xFF);
    bytes += std::string(2, '\0');     // no extra field
    return bytes + firstEntry;
}

// The little-endian bytes of float32 values, by arithmetic on their bits.
inline std::string littleEndianFloats(std::initializer_list<float> values) {
    std::string bytes;
    for (const float value : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int k = 0; k < 4; ++k) bytes += static_cast<char>((bits >> (8 * k)) & 0xFF);
    }
    return bytes;
}

#endif
