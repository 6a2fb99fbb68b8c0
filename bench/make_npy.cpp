// Writes the counts text on standard input as a float32 .npy file in C order on standard
// output, each value the float the program reads from the text, so that the two convert to the
// same picture: make_npy < m.txt > m.npy. The header is numpy's version 1.0, padded to 64 bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "input/numbers/TextScanner.h"

int main() {
    TextScanner scanner(std::cin);
    const auto rows = scanner.readInteger(), columns = scanner.readInteger();
    if (!rows || !columns || *rows < 0 || *columns < 0) {
        std::fprintf(stderr, "make_npy: standard input does not start with two counts\n");
        return 1;
    }
    std::string dict = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(*rows) + ", " +
                       std::to_string(*columns) + "), }";
    while ((10 + dict.size() + 1) % 64 != 0) dict += ' ';
    dict += '\n';
    std::string header = "\x93NUMPY\x01";
    header += '\0';
    header += static_cast<char>(dict.size() & 0xFF);
    header += static_cast<char>(dict.size() >> 8);
    std::fwrite(header.data(), 1, header.size(), stdout);
    std::fwrite(dict.data(), 1, dict.size(), stdout);
    std::vector<float> row(static_cast<std::size_t>(*columns));
    std::vector<unsigned char> bytes(row.size() * 4);
    for (std::int64_t i = 0; i < *rows; ++i) {
        if (scanner.readFloats(row.data(), row.size()) != row.size()) {
            std::fprintf(stderr, "make_npy: fewer values than the counts ask for\n");
            return 1;
        }
        for (std::size_t j = 0; j < row.size(); ++j) {   // little-endian by arithmetic, on any host
            std::uint32_t bits;
            std::memcpy(&bits, &row[j], sizeof bits);
            for (int k = 0; k < 4; ++k) bytes[4 * j + static_cast<std::size_t>(k)] = static_cast<unsigned char>(bits >> (8 * k));
        }
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
