#ifndef HEATMAP_IMAGE_PNGWRITEERROR_H
#define HEATMAP_IMAGE_PNGWRITEERROR_H

#include <stdexcept>

// Why a PNG file could not be written: the stream stopped taking bytes (or, for the tests'
// PngWriter, libpng reported an error); what() says which. By then part of a file may have
// been written.
class PngWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

#endif
