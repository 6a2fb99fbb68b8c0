// The element type and byte order a PEP 3118 format string and item size describe, or in plain
// words what the buffer holds instead.
#ifndef HEATMAP_PYTHON_ELEMENT_FORMAT_H
#define HEATMAP_PYTHON_ELEMENT_FORMAT_H

#include <cstddef>
#include <string>
#include <variant>

#include "heatmap/heatmap.h"

struct ElementFormat {
    heatmap::ElementType type = heatmap::ElementType::Float32;
    heatmap::ByteOrder byteOrder = heatmap::ByteOrder::Native;

    // format as a Py_buffer gives it (nullptr means unsigned bytes, as the buffer protocol has
    // it), itemSize its itemsize. Returns the refusal otherwise, to follow "The array holds ",
    // as "complex numbers (complex128); heatmap paints real ones".
    static std::variant<ElementFormat, std::string> parse(const char* format, std::size_t itemSize);
};

#endif
