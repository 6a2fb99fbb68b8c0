// A matrix in the memory of a Python object, handed to the library in place as a MatrixView.
#ifndef HEATMAP_PYTHON_BUFFER_MATRIX_H
#define HEATMAP_PYTHON_BUFFER_MATRIX_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "heatmap/heatmap.h"

struct ElementFormat;

// The exporter's buffer is held from take() to the destructor, so that its memory stays where
// it is (numpy refuses to resize or free an array while a buffer is exported) while the
// library reads it without the GIL. Made, filled and destroyed with the GIL held.
class BufferMatrix {
public:
    BufferMatrix() = default;
    BufferMatrix(const BufferMatrix&) = delete;
    BufferMatrix& operator=(const BufferMatrix&) = delete;
    ~BufferMatrix();

    // data: an object with the buffer protocol, or the tuple heatmap/_data.py makes of an
    // __array_interface__, (address, format, item size, shape, strides), whose owner the caller
    // keeps alive. Returns false with a Python exception set: TypeError for what is no array
    // of numbers, ValueError for an array of a shape heatmap does not paint.
    bool take(PyObject* data);

    const heatmap::MatrixView& view() const { return view_; }

private:
    bool takeBuffer(PyObject* exporter);
    bool takeDescription(PyObject* description);
    // shape and strides are the array's, in elements and bytes; the view gets the first two
    // dimensions left once trailing ones of length 1 are dropped, as the .npy reader drops them.
    bool layOut(const ElementFormat& element, const void* data, const std::vector<Py_ssize_t>& shape,
                const std::vector<Py_ssize_t>& strides);

    Py_buffer buffer_{};
    bool held_ = false;
    heatmap::MatrixView view_;
};

#endif
