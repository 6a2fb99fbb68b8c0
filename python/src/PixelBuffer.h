// The Python type that hands a rendered picture's pixels to numpy without a copy.
#ifndef HEATMAP_PYTHON_PIXEL_BUFFER_H
#define HEATMAP_PYTHON_PIXEL_BUFFER_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "heatmap/heatmap.h"

// heatmap._heatmap.Pixels: an object that owns a heatmap::Image and exports its bytes as a
// writable 1-dimensional buffer of unsigned bytes; numpy.frombuffer on it makes the array that
// heatmap.render returns, which keeps the object (and so the pixels) alive as its base.
class PixelBuffer {
public:
    // Creates the type; nullptr with a Python exception set on failure.
    static PyObject* createType();
    // A new object of type (from createType) that takes image over; nullptr with an exception set.
    static PyObject* wrap(PyObject* type, heatmap::Image&& image);
};

#endif
