/*
 * Turns a Python object into a MatrixView over its own memory, without copying cells. take() picks
 * one of two ways in, a live buffer or a description tuple; both parse the element format, gather
 * shape and strides, and end in layOut(), which checks the shape and fills the view. Call take()
 * once per object, and use the view only if it returned true.
 */
#include "BufferMatrix.h"

#include <string>
#include <variant>

#include "ElementFormat.h"

namespace {

// Lengths joined for messages, so {2, 3, 4} reads "2 x 3 x 4"; an empty shape gives an empty text.
std::string shapeText(const std::vector<Py_ssize_t>& shape) {
    std::string text;
    for (const Py_ssize_t length : shape) text += (text.empty() ? "" : " x ") + std::to_string(length);
    return text;
}

// A tuple of whole numbers as a vector; false with TypeError set for anything else.
bool readNumbers(PyObject* tuple, std::vector<Py_ssize_t>& numbers) {
    if (!PyTuple_Check(tuple)) {
        PyErr_SetString(PyExc_TypeError, "an array description's shape and strides must be tuples");
        return false;
    }
    for (Py_ssize_t k = 0; k < PyTuple_Size(tuple); ++k) {
        const Py_ssize_t number = PyLong_AsSsize_t(PyTuple_GetItem(tuple, k));
        // -1 is also a real stride, that of a reversed int8 array for example, so the error flag
        // decides.
        if (number == -1 && PyErr_Occurred()) return false;
        numbers.push_back(number);
    }
    return true;
}

}  // namespace

// A description tuple exports no buffer, so there is nothing to release for it.
BufferMatrix::~BufferMatrix() {
    if (held_) PyBuffer_Release(&buffer_);
}

bool BufferMatrix::take(PyObject* data) {
    if (PyTuple_Check(data)) return takeDescription(data);
    if (PyObject_CheckBuffer(data)) return takeBuffer(data);
    PyErr_SetString(PyExc_TypeError, "heatmap paints arrays: an object with the buffer protocol or __array_interface__");
    return false;
}

bool BufferMatrix::takeBuffer(PyObject* exporter) {
    // Strides and no more: any layout is read as it lies, so no exporter is asked for a copy.
    if (PyObject_GetBuffer(exporter, &buffer_, PyBUF_RECORDS_RO) != 0) return false;
    // Set before the checks below, so that the destructor releases the buffer of a refused array
    // too.
    held_ = true;
    const auto element = ElementFormat::parse(buffer_.format, static_cast<std::size_t>(buffer_.itemsize));
    if (const std::string* holds = std::get_if<std::string>(&element)) {
        PyErr_SetString(PyExc_TypeError, ("The array holds " + *holds).c_str());
        return false;
    }
    if (buffer_.suboffsets) {   // PIL-style arrays of pointers: no MatrixView describes them
        PyErr_SetString(PyExc_TypeError, "heatmap reads strided buffers, not buffers with suboffsets");
        return false;
    }
    // PyBUF_STRIDES makes the exporter give the shape; a 0-dimensional buffer has neither.
    const std::vector<Py_ssize_t> shape(buffer_.shape, buffer_.shape + buffer_.ndim);
    // Starts with the item size in each place, which is right for the last dimension. Without
    // strides from the exporter the loop works backwards: 3 x 4 items of 8 bytes give strides[1] =
    // 8, then strides[0] = 8 * 4 = 32.
    std::vector<Py_ssize_t> strides(shape.size(), buffer_.itemsize);
    if (buffer_.strides)
        strides.assign(buffer_.strides, buffer_.strides + buffer_.ndim);
    else   // C order, which an exporter may leave unsaid
        for (std::size_t k = shape.size(); k-- > 1;) strides[k - 1] = strides[k] * shape[k];
    return layOut(std::get<ElementFormat>(element), buffer_.buf, shape, strides);
}

bool BufferMatrix::takeDescription(PyObject* description) {
    PyObject *address = nullptr, *format = nullptr, *itemSize = nullptr, *shapeTuple = nullptr, *stridesTuple = nullptr;
    // These are borrowed references, valid while the caller's tuple lives.
    if (!PyArg_ParseTuple(description, "OUOOO", &address, &format, &itemSize, &shapeTuple, &stridesTuple)) return false;
    void* const data = PyLong_AsVoidPtr(address);
    // Address 0 converts to null without an error, so null alone does not mean failure.
    if (!data && PyErr_Occurred()) return false;
    const Py_ssize_t size = PyLong_AsSsize_t(itemSize);
    if (size == -1 && PyErr_Occurred()) return false;
    const char* const formatText = PyUnicode_AsUTF8AndSize(format, nullptr);
    if (!formatText) return false;
    std::vector<Py_ssize_t> shape, strides;
    if (!readNumbers(shapeTuple, shape) || !readNumbers(stridesTuple, strides)) return false;
    if (shape.size() != strides.size()) {
        PyErr_SetString(PyExc_ValueError, "an array description needs as many strides as dimensions");
        return false;
    }
    const auto element = ElementFormat::parse(formatText, static_cast<std::size_t>(size));
    if (const std::string* holds = std::get_if<std::string>(&element)) {
        PyErr_SetString(PyExc_TypeError, ("The array holds " + *holds).c_str());
        return false;
    }
    return layOut(std::get<ElementFormat>(element), data, shape, strides);
}

bool BufferMatrix::layOut(const ElementFormat& element, const void* data, const std::vector<Py_ssize_t>& shape,
                          const std::vector<Py_ssize_t>& strides) {
    for (const Py_ssize_t length : shape)
        if (length < 0) {
            PyErr_SetString(PyExc_ValueError, "an array description has a negative length");
            return false;
        }
    // Shape (5, 4, 1) is read as 5 x 4, while (1, 5, 4) is refused, since its last length is not
    // 1.
    std::size_t dimensions = shape.size();
    while (dimensions > 2 && shape[dimensions - 1] == 1) --dimensions;   // (N, 1) stays a column, as numpy has it
    if (dimensions > 2) {
        PyErr_SetString(PyExc_ValueError, ("The array is " + std::to_string(dimensions) + "-dimensional (" +
                                           shapeText(shape) + "); heatmap paints 2-dimensional ones, or a "
                                           "1-dimensional one as a row").c_str());
        return false;
    }
    view_.data = data;
    view_.type = element.type;
    view_.byteOrder = element.byteOrder;
    // A 1-D array of n items becomes 1 row of n columns and a 0-dimensional one a single cell. A
    // stride is 0 where there is one row or one cell, as no step is ever taken.
    view_.rows = dimensions == 2 ? static_cast<std::size_t>(shape[0]) : 1;
    view_.columns = dimensions >= 1 ? static_cast<std::size_t>(shape[dimensions - 1]) : 1;
    view_.rowStride = dimensions == 2 ? strides[0] : 0;
    view_.columnStride = dimensions >= 1 ? strides[dimensions - 1] : 0;
    // Reached with the view already filled in, so a false return does not mean an empty view.
    if (view_.rows == 0 || view_.columns == 0) {
        PyErr_SetString(PyExc_ValueError,
                        ("The array has no cells (" + shapeText(shape) + "); heatmap paints at least one").c_str());
        return false;
    }
    return true;
}
