// heatmap._heatmap: the calls of include/heatmap/heatmap.h for Python, over the buffer protocol
// and the Limited API (one build for every CPython from 3.11 on, no NumPy headers). The
// keyword options are turned into (long name, text) pairs by heatmap/_options.py and applied
// here by heatmap::setOption, so that every value is checked with the program's words.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <sstream>
#include <string>
#include <vector>
#include <utility>

#include "BinsObject.h"
#include "BufferMatrix.h"
#include "ModuleCalls.h"
#include "PixelBuffer.h"
#include "heatmap/heatmap.h"

// Null until PyInit__heatmap() fills them. They are outside the unnamed namespace, so the
// extension's other sources can refer to them, and each keeps a reference of its own beside the
// module's.
PyObject* errorType = nullptr;
PyObject* optionErrorType = nullptr;
PyObject* pixelsType = nullptr;

// A str as UTF-8, or bytes as they are (a file name in the file system's encoding).
bool textOf(PyObject* object, std::string& text) {
    // The length is taken along with the bytes, so a NUL inside does not cut the text short.
    if (PyBytes_Check(object)) {
        char* bytes = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_AsStringAndSize(object, &bytes, &size) != 0) return false;
        text.assign(bytes, static_cast<std::size_t>(size));
        return true;
    }
    Py_ssize_t size = 0;
    // The UTF-8 text belongs to the str object, so it is copied. Anything but a str gives null
    // with an exception set.
    const char* const utf8 = PyUnicode_AsUTF8AndSize(object, &size);
    if (!utf8) return false;
    text.assign(utf8, static_cast<std::size_t>(size));
    return true;
}

// A sequence of str, into names.
bool namesOf(PyObject* value, std::vector<std::string>& names) {
    PyObject* const items = PySequence_Fast(value, "names must be a sequence of str");
    if (!items) return false;
    // A later list of names replaces an earlier one instead of adding to it.
    names.clear();
    bool read = true;
    for (Py_ssize_t k = 0; read && k < PySequence_Size(items); ++k) {
        PyObject* const item = PySequence_GetItem(items, k);
        std::string text;
        read = item && textOf(item, text);
        // item is null if fetching it failed, hence the X form; the loop then ends through read.
        Py_XDECREF(item);
        if (read) names.push_back(std::move(text));
    }
    Py_DECREF(items);
    return read;
}

// pairs: a sequence of (long option name, value text) pairs, applied in order.
bool applyOptions(PyObject* pairs, heatmap::Options& options) {
    // PySequence_Fast returns a new reference to a list or tuple made from any iterable, and it is
    // released once, after the loop. On failure options keeps the values already applied, so
    // callers give up on it.
    PyObject* const items = PySequence_Fast(pairs, "the options must be a sequence of (name, value) pairs");
    if (!items) return false;
    bool applied = true;
    for (Py_ssize_t k = 0; applied && k < PySequence_Size(items); ++k) {
        PyObject* const pair = PySequence_GetItem(items, k);
        PyObject *name = nullptr, *value = nullptr;
        std::string nameText, valueText;
        // name and value are borrowed from pair, so pair is released only once their contents are
        // copied or read.
        applied = pair && PyArg_ParseTuple(pair, "UO", &name, &value) && textOf(name, nameText);
        // The names of a matrix's rows and columns come as a sequence of str, not as an option.
        if (applied && (nameText == "row-names" || nameText == "column-names")) {
            // If this fails, continue goes back to the loop's condition, which sees applied false
            // and stops.
            applied = namesOf(value, nameText == "row-names" ? options.rowNames : options.columnNames);
            Py_XDECREF(pair);
            continue;
        }
        applied = applied && textOf(value, valueText);
        Py_XDECREF(pair);
        if (!applied) break;
        // A C++ exception must not pass into the interpreter, so a refused value becomes Python's
        // heatmap.OptionError with the same words.
        try {
            heatmap::setOption(options, nameText, valueText);
        } catch (const heatmap::OptionError& error) {
            PyErr_SetString(optionErrorType, error.what());
            applied = false;
        }
    }
    Py_DECREF(items);
    return applied;
}

PyObject* renderedTuple(heatmap::Image image, const heatmap::Report& report) {
    // Read before the image is moved into the pixel object below.
    const int height = image.height, width = image.width, channels = image.channels;
    PyObject* const pixels = PixelBuffer::wrap(pixelsType, std::move(image));
    PyObject* const warnings = pixels ? warningsOf(report) : nullptr;
    if (!warnings) {
        Py_XDECREF(pixels);
        return nullptr;
    }
    // N passes both references to the tuple, which is why only the failure path above releases
    // pixels.
    return Py_BuildValue("(NiiiN)", pixels, height, width, channels, warnings);
}

// Returns a new list, empty when there were no warnings, or null with an exception set.
PyObject* warningsOf(const heatmap::Report& report) {
    PyObject* const list = PyList_New(0);
    for (const std::string& line : report.warnings) {
        // With "replace" a malformed byte in a warning becomes U+FFFD instead of making a call
        // fail whose picture is already done.
        PyObject* const text = list ? PyUnicode_DecodeUTF8(line.data(), static_cast<Py_ssize_t>(line.size()), "replace") : nullptr;
        if (!text || PyList_Append(list, text) != 0) {
            Py_XDECREF(text);
            Py_XDECREF(list);
            return nullptr;
        }
        // PyList_Append took a reference of its own.
        Py_DECREF(text);
    }
    return list;
}

namespace {

// Options are checked before the array is looked at, so with both wrong the caller hears of the
// option. The same order holds in encode() and render().
PyObject* save(PyObject*, PyObject* args) {
    PyObject *data = nullptr, *path = nullptr, *pairs = nullptr;
    if (!PyArg_ParseTuple(args, "OO&O", &data, PyUnicode_FSConverter, &path, &pairs)) return nullptr;
    std::string pathText;
    textOf(path, pathText);
    Py_DECREF(path);
    heatmap::Options options;
    BufferMatrix matrix;
    if (!applyOptions(pairs, options) || !matrix.take(data)) return nullptr;
    heatmap::Report report;
    // matrix outlives this call and keeps the exporter's buffer, so the cells stay in place while
    // other Python threads run.
    const Failure failure = withoutGil([&] { report = heatmap::save(matrix.view(), pathText, options); });
    if (failure.type) return failure.raise();
    return warningsOf(report);
}

// The picture in the format the options give, as bytes: what show() keeps for Jupyter.
PyObject* encode(PyObject*, PyObject* args) {
    PyObject *data = nullptr, *pairs = nullptr;
    if (!PyArg_ParseTuple(args, "OO", &data, &pairs)) return nullptr;
    heatmap::Options options;
    BufferMatrix matrix;
    if (!applyOptions(pairs, options) || !matrix.take(data)) return nullptr;
    heatmap::Report report;
    std::ostringstream out;
    const Failure failure = withoutGil([&] { report = heatmap::save(matrix.view(), out, options); });
    if (failure.type) return failure.raise();
    const std::string bytes = out.str();
    // Made before the tuple, which takes it over through N; y# copies the bytes and expects their
    // length as a Py_ssize_t.
    PyObject* const warnings = warningsOf(report);
    if (!warnings) return nullptr;
    return Py_BuildValue("(y#N)", bytes.data(), static_cast<Py_ssize_t>(bytes.size()), warnings);
}

PyObject* render(PyObject*, PyObject* args) {
    PyObject *data = nullptr, *pairs = nullptr;
    int alpha = 0;
    if (!PyArg_ParseTuple(args, "OOp", &data, &pairs, &alpha)) return nullptr;
    heatmap::Options options;
    BufferMatrix matrix;
    if (!applyOptions(pairs, options) || !matrix.take(data)) return nullptr;
    heatmap::Report report;
    heatmap::Image image;
    // alpha arrives as the int 0 or 1 from the p format; the report is filled through the pointer.
    const Failure failure = withoutGil([&] { image = heatmap::render(matrix.view(), options, alpha != 0, &report); });
    if (failure.type) return failure.raise();
    return renderedTuple(std::move(image), report);
}

// Asks whether the type offers buffers without requesting one, so True does not promise that
// BufferMatrix::take() accepts the object.
PyObject* exportsBuffer(PyObject*, PyObject* object) {
    return PyBool_FromLong(PyObject_CheckBuffer(object));
}

PyObject* version(PyObject*, PyObject*) {
    return PyUnicode_FromString(heatmap::version());
}

PyMethodDef kMethods[] = {
    {"save", save, METH_VARARGS, "save(data, path, pairs) -> warnings: the picture written to the file at path."},
    {"encode", encode, METH_VARARGS, "encode(data, pairs) -> (bytes, warnings): the file's bytes in memory."},
    {"render", render, METH_VARARGS,
     "render(data, pairs, alpha) -> (pixels, height, width, channels, warnings): the picture's pixels."},
    {"exports_buffer", exportsBuffer, METH_O, "Whether the object has the buffer protocol."},
    {"version", version, METH_NOARGS, "The library's version, as `heatmap --version` prints it."},
    {nullptr, nullptr, 0, nullptr},
};

// The size -1 says that the module keeps its state in globals, here the type pointers above, and
// so does not support sub-interpreters.
PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "heatmap._heatmap", "The heatmap library's calls for Python.", -1,
                       kMethods, nullptr, nullptr, nullptr, nullptr};

// Adds a new reference under name; false (the reference given back) on failure.
bool addObject(PyObject* module, const char* name, PyObject* object) {
    // A type that could not be created arrives as null with its exception set, so the init can
    // pass results straight in.
    if (!object) return false;
    // PyModule_AddObject takes over a reference on success only. The extra one is for the module,
    // so the caller's pointer stays valid, and on failure it is given back by hand.
    Py_INCREF(object);
    if (PyModule_AddObject(module, name, object) == 0) return true;
    Py_DECREF(object);
    return false;
}

}  // namespace

PyMODINIT_FUNC PyInit__heatmap() {   // NOLINT(bugprone-reserved-identifier): CPython's name for the module's init
    PyObject* const module = PyModule_Create(&kModule);
    if (!module) return nullptr;
    errorType = PyErr_NewExceptionWithDoc("heatmap.Error", "A failed conversion: the line the program prints for it.",
                                          PyExc_RuntimeError, nullptr);
    // OptionError derives from both heatmap.Error and ValueError, so either except clause catches
    // it. Each step is skipped if the one before failed, and the null then reaches addObject()
    // below.
    PyObject* const optionBases = errorType ? Py_BuildValue("(OO)", errorType, PyExc_ValueError) : nullptr;
    optionErrorType = optionBases ? PyErr_NewExceptionWithDoc("heatmap.OptionError",
                                                              "A bad option value, in the program's words.",
                                                              optionBases, nullptr)
                                  : nullptr;
    Py_XDECREF(optionBases);
    pixelsType = PixelBuffer::createType();
    if (!addObject(module, "Error", errorType) || !addObject(module, "OptionError", optionErrorType) ||
        !addObject(module, "Pixels", pixelsType) || !addObject(module, "Bins", BinsObject::createType())) {
        // Releasing the module also drops the references it took for the types already added;
        // returning null makes the import raise the exception that is set.
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
