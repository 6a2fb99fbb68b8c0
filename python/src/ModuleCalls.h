// What the module's calls share (defined in Module.cpp): its exception types, the options from
// (name, value) pairs, the warnings as a list, and running library code without the GIL.
#ifndef HEATMAP_PYTHON_MODULE_CALLS_H
#define HEATMAP_PYTHON_MODULE_CALLS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <new>
#include <string>

#include "heatmap/heatmap.h"

extern PyObject* errorType;         // heatmap.Error, a RuntimeError
extern PyObject* optionErrorType;   // heatmap.OptionError, an Error and a ValueError
extern PyObject* pixelsType;

// A C++ exception caught while the GIL was released, raised once it is held again.
struct Failure {
    PyObject* type = nullptr;
    std::string message;

    PyObject* raise() const {
        if (type == PyExc_MemoryError) return PyErr_NoMemory();
        PyErr_SetString(type, message.c_str());
        return nullptr;
    }
};

// Runs work with the GIL released, so that other Python threads (another conversion among
// them) go on meanwhile. work must touch no Python object.
template <class Work>
Failure withoutGil(Work&& work) {
    Failure failure;
    Py_BEGIN_ALLOW_THREADS
    try {
        work();
    } catch (const heatmap::OptionError& error) {
        failure = {optionErrorType, error.what()};
    } catch (const heatmap::Error& error) {
        failure = {errorType, error.what()};
    } catch (const std::bad_alloc&) {
        failure = {PyExc_MemoryError, ""};
    } catch (const std::exception& error) {   // an exception must never unwind into the interpreter
        failure = {PyExc_RuntimeError, error.what()};
    }
    Py_END_ALLOW_THREADS
    return failure;
}

// A str as UTF-8, or bytes as they are (a file name in the file system's encoding).
bool textOf(PyObject* object, std::string& text);
// pairs: a sequence of (long option name, value text) pairs, applied in order.
bool applyOptions(PyObject* pairs, heatmap::Options& options);
PyObject* warningsOf(const heatmap::Report& report);
// What render returns to Python: (pixels, height, width, channels, warnings), the pixels a
// buffer that owns image's memory; null with an exception set where one cannot be made.
PyObject* renderedTuple(heatmap::Image image, const heatmap::Report& report);

#endif
