#ifndef HEATMAP_TESTS_SUPPORT_FILES_H
#define HEATMAP_TESTS_SUPPORT_FILES_H

// Reading a file whole, for the tests and for the fuzz targets, which have no GoogleTest.
#include <fstream>
#include <sstream>
#include <string>

// The bytes of the file, or nothing when it cannot be opened: a missing picture reads as empty,
// so a check of the bytes fails with a message rather than the test stopping here.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

#endif
