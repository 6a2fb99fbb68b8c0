// heatmap._heatmap.Bins(rows, columns, pairs, window, planes): the bins of a rows x columns
// matrix for the options in pairs, holding the window's bins ((row, column, rows, columns) in
// bins, or None for the whole grid), empty or holding planes (the tuple planes() returns).
// Every call on the bins' cells runs without the GIL; a lock of their own keeps two threads
// from adding into the same bins at once.
#include "BinsObject.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BufferMatrix.h"
#include "ModuleCalls.h"
#include "PixelBuffer.h"
#include "heatmap/bins.h"

namespace {

// A mutex can be neither copied nor moved, so create() builds this whole struct in place on the
// heap and passes around its address. Whoever reads or changes the cells in bins holds lock
// meanwhile.
struct BinsData {
    heatmap::Bins bins;
    std::mutex lock;
};

// The memory comes from tp_alloc, which runs no C++ constructor, so the object holds a plain
// pointer instead of the bins themselves. The object owns data: create() sets it and deallocate()
// deletes it.
struct BinsPyObject {
    PyObject_HEAD
    BinsData* data;
};

// Set by createType() and kept for merge(), which checks its argument against it.
PyObject* binsType = nullptr;

// The shared entry check of the methods. On null the ValueError is already set, so a caller
// returns nullptr at once and raises nothing of its own.
BinsData* dataOf(PyObject* self) {
    BinsData* const data = reinterpret_cast<BinsPyObject*>(self)->data;
    if (!data) PyErr_SetString(PyExc_ValueError, "these Bins were never made");
    return data;
}

// A plane from a buffer of whole bins of T: bytes as planes() gives them, or a numpy array.
template <class T>
bool readPlane(PyObject* source, std::vector<T>& plane) {
    // PyBUF_C_CONTIGUOUS asks for no format, so the bytes are taken as T whatever element type the
    // exporter has; only the length is checked.
    Py_buffer buffer;
    if (PyObject_GetBuffer(source, &buffer, PyBUF_C_CONTIGUOUS) != 0) return false;
    // For float64 sums, 48 bytes are 6 bins, while 20 bytes leave a remainder of 4 and are
    // refused.
    const bool whole = buffer.len % static_cast<Py_ssize_t>(sizeof(T)) == 0;
    if (whole) {
        plane.resize(static_cast<std::size_t>(buffer.len) / sizeof(T));
        // An empty vector may give a null data(), which memcpy must not get even for zero bytes.
        if (!plane.empty()) std::memcpy(plane.data(), buffer.buf, static_cast<std::size_t>(buffer.len));
    } else {
        PyErr_SetString(PyExc_ValueError, "a plane of the bins holds part of a bin");
    }
    PyBuffer_Release(&buffer);
    return whole;
}

// Reads the tuple in the order planes() writes it, so a change to one needs the same change to the
// other. The chain of && stops at the first failure with that step's exception set. The two counts
// pass through locals because K writes an unsigned long long, and the comma expression stores them
// and yields true.
bool readPlanes(PyObject* tuple, heatmap::Bins::Planes& planes) {
    PyObject *sums = nullptr, *counts = nullptr, *minima = nullptr, *maxima = nullptr;
    unsigned long long cells = 0, missing = 0;
    return PyArg_ParseTuple(tuple, "OOOOKKff", &sums, &counts, &minima, &maxima, &cells, &missing, &planes.low,
                            &planes.high) &&
           readPlane(sums, planes.sums) && readPlane(counts, planes.counts) && readPlane(minima, planes.minima) &&
           readPlane(maxima, planes.maxima) && ((planes.cells = cells), (planes.missingCells = missing), true);
}

// The type's tp_new. Arguments are read and checked first, the bins are built next and the Python
// object is allocated last, so no failure leaves an object without its bins.
PyObject* create(PyTypeObject* type, PyObject* args, PyObject* keywords) {
    Py_ssize_t rows = 0, columns = 0;
    PyObject *pairs = nullptr, *windowObject = Py_None, *planesObject = Py_None;
    // PyArg_ParseTuple sees the positional arguments alone, so without this test keywords would be
    // dropped in silence.
    if (keywords && PyDict_Size(keywords) > 0) {
        PyErr_SetString(PyExc_TypeError, "Bins() takes no keyword arguments");
        return nullptr;
    }
    if (!PyArg_ParseTuple(args, "nnO|OO", &rows, &columns, &pairs, &windowObject, &planesObject)) return nullptr;
    // Checked while still signed: as a std::size_t, -1 would turn into the largest count there is.
    if (rows < 0 || columns < 0) {
        PyErr_SetString(PyExc_ValueError, "a matrix has no negative count of rows or columns");
        return nullptr;
    }
    heatmap::Options options;
    if (!applyOptions(pairs, options)) return nullptr;
    std::optional<heatmap::Bins::Window> window;
    if (windowObject != Py_None) {
        Py_ssize_t row = 0, column = 0, binRows = 0, binColumns = 0;
        if (!PyArg_ParseTuple(windowObject, "nnnn", &row, &column, &binRows, &binColumns)) return nullptr;
        if (row < 0 || column < 0 || binRows < 0 || binColumns < 0) {
            PyErr_SetString(PyExc_ValueError, "a window has no negative bin row, column or count");
            return nullptr;
        }
        window = heatmap::Bins::Window{std::size_t(row), std::size_t(column), std::size_t(binRows),
                                       std::size_t(binColumns)};
    }
    std::optional<heatmap::Bins::Planes> planes;
    // emplace() puts an empty Planes into the optional for readPlanes() to fill. With None the
    // optional stays empty, which picks a constructor without planes below.
    if (planesObject != Py_None && !readPlanes(planesObject, planes.emplace())) return nullptr;
    // Window and planes are each optional, hence four constructors. The lambda touches no Python
    // object, since it runs without the GIL; a failure comes back as a value and is raised after
    // the GIL is held again.
    BinsData* data = nullptr;
    const Failure failure = withoutGil([&] {
        const std::size_t r = std::size_t(rows), c = std::size_t(columns);
        if (window && planes)
            data = new BinsData{heatmap::Bins(r, c, options, *window, std::move(*planes)), {}};
        else if (window)
            data = new BinsData{heatmap::Bins(r, c, options, *window), {}};
        else if (planes)
            data = new BinsData{heatmap::Bins(r, c, options, std::move(*planes)), {}};
        else
            data = new BinsData{heatmap::Bins(r, c, options), {}};
    });
    if (failure.type) return failure.raise();
    // The Limited API hides the fields of PyTypeObject, so the allocator is fetched through its
    // slot.
    PyObject* const self = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc))(type, 0);
    if (!self) {
        // No object owns the bins yet, so they are freed here.
        delete data;
        return nullptr;
    }
    reinterpret_cast<BinsPyObject*>(self)->data = data;
    return self;
}

// An instance of a heap type holds a reference to its type. The type is read before the object's
// memory is freed, and its reference is given back last, because tp_free is still fetched from it.
void deallocate(PyObject* self) {
    delete reinterpret_cast<BinsPyObject*>(self)->data;
    PyTypeObject* const type = Py_TYPE(self);
    reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(self);
    Py_DECREF(type);
}

// The block is described in place by a BufferMatrix, whose destructor runs on return, with the GIL
// held and after the last read of the cells.
PyObject* add(PyObject* self, PyObject* args) {
    PyObject* block = nullptr;
    Py_ssize_t row0 = 0, column0 = 0;
    BinsData* const data = dataOf(self);
    if (!data || !PyArg_ParseTuple(args, "Onn", &block, &row0, &column0)) return nullptr;
    // Both are cast to std::size_t below, where a negative start would become a huge one.
    if (row0 < 0 || column0 < 0) {
        PyErr_SetString(PyExc_ValueError, "a block's first row and column are at 0 or past it");
        return nullptr;
    }
    BufferMatrix matrix;
    if (!matrix.take(block)) return nullptr;
    const Failure failure = withoutGil([&] {
        // Locked inside the lambda, so a thread waiting for another's add() waits without the GIL,
        // and the lock is let go before the GIL is taken back.
        const std::lock_guard<std::mutex> held(data->lock);
        data->bins.add(matrix.view(), std::size_t(row0), std::size_t(column0));
    });
    if (failure.type) return failure.raise();
    Py_RETURN_NONE;
}

// rows and columns: C-contiguous buffers of count uint64 each; values: any 1-D array.
PyObject* addTriplets(PyObject* self, PyObject* args) {
    PyObject *rowsObject = nullptr, *columnsObject = nullptr, *valuesObject = nullptr;
    BinsData* const data = dataOf(self);
    if (!data || !PyArg_ParseTuple(args, "OOO", &rowsObject, &columnsObject, &valuesObject)) return nullptr;
    Py_buffer rows, columns;
    if (PyObject_GetBuffer(rowsObject, &rows, PyBUF_C_CONTIGUOUS) != 0) return nullptr;
    if (PyObject_GetBuffer(columnsObject, &columns, PyBUF_C_CONTIGUOUS) != 0) {
        // From here on two buffers are held by hand, so each way out has to release what was
        // taken: here rows alone, further down both.
        PyBuffer_Release(&rows);
        return nullptr;
    }
    BufferMatrix values;
    // Stays null, with an exception set, until the triplets are added, so that all later paths
    // share the two releases at the end.
    PyObject* result = nullptr;
    if (values.take(valuesObject)) {
        // A 1-D array of n values is viewed as 1 x n, so the product is n. Three values need 24
        // bytes of rows and 24 of columns; the comparison is in bytes, and the element format of
        // the two buffers is not looked at.
        const std::size_t count = values.view().rows * values.view().columns;
        if (rows.len != columns.len || std::size_t(rows.len) != count * sizeof(std::uint64_t)) {
            PyErr_SetString(PyExc_ValueError, "the triplets' rows, columns and values are not of one length");
        } else {
            const Failure failure = withoutGil([&] {
                const std::lock_guard<std::mutex> held(data->lock);
                data->bins.addTriplets(static_cast<const std::uint64_t*>(rows.buf),
                                       static_cast<const std::uint64_t*>(columns.buf), values.view());
            });
            result = failure.type ? failure.raise() : Py_NewRef(Py_None);
        }
    }
    // Released after the lambda has returned, because it reads rows.buf and columns.buf directly.
    PyBuffer_Release(&rows);
    PyBuffer_Release(&columns);
    return result;
}

PyObject* merge(PyObject* self, PyObject* other) {
    BinsData* const data = dataOf(self);
    if (!data) return nullptr;
    // This has to come before dataOf(other), which casts without a check and would read a foreign
    // object's memory as a BinsPyObject.
    if (!PyObject_TypeCheck(other, reinterpret_cast<PyTypeObject*>(binsType))) {
        PyErr_SetString(PyExc_TypeError, "Bins merge with Bins");
        return nullptr;
    }
    BinsData* const theirs = dataOf(other);
    if (!theirs) return nullptr;
    // Besides counting twice, this case would hand the same mutex to scoped_lock twice, which
    // std::mutex does not allow.
    if (theirs == data) {
        PyErr_SetString(PyExc_ValueError, "Bins merged with themselves would count each cell twice");
        return nullptr;
    }
    const Failure failure = withoutGil([&] {
        // scoped_lock takes both locks without deadlock, even when one thread runs a.merge(b)
        // while another runs b.merge(a).
        const std::scoped_lock held(data->lock, theirs->lock);
        data->bins.merge(theirs->bins);
    });
    if (failure.type) return failure.raise();
    Py_RETURN_NONE;
}

// Copies the plane into a new bytes object: 6 float64 bins become 48 bytes. Null on failure, which
// Py_BuildValue in planes() passes on as its own failure.
template <class T>
PyObject* bytesOf(const std::vector<T>& plane) {
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(plane.data()),
                                     static_cast<Py_ssize_t>(plane.size() * sizeof(T)));
}

// (sums, counts, minima, maxima, cells, missing cells, low, high): the planes as bytes of
// float64, uint64, float32 and float32, in the machine's byte order, and the counts and range.
PyObject* planes(PyObject* self, PyObject*) {
    BinsData* const data = dataOf(self);
    if (!data) return nullptr;
    const std::lock_guard<std::mutex> held(data->lock);   // short: a copy of the planes
    const heatmap::Bins::Planes& planes = data->bins.planes();
    // N hands each new bytes object over to the tuple, so none needs a release here.
    return Py_BuildValue("(NNNNKKff)", bytesOf(planes.sums), bytesOf(planes.counts), bytesOf(planes.minima),
                         bytesOf(planes.maxima), static_cast<unsigned long long>(planes.cells),
                         static_cast<unsigned long long>(planes.missingCells), double(planes.low),
                         double(planes.high));
}

// (bin side, bin rows, bin columns, (window row, column, rows, columns)).
PyObject* grid(PyObject* self, PyObject*) {
    BinsData* const data = dataOf(self);
    if (!data) return nullptr;
    const heatmap::Bins& bins = data->bins;
    const heatmap::Bins::Window& window = bins.window();
    // The n format reads a Py_ssize_t from the variable arguments, where nothing is converted,
    // hence the cast of each number.
    return Py_BuildValue("(nnn(nnnn))", Py_ssize_t(bins.side()), Py_ssize_t(bins.binRows()),
                         Py_ssize_t(bins.binColumns()), Py_ssize_t(window.row), Py_ssize_t(window.column),
                         Py_ssize_t(window.rows), Py_ssize_t(window.columns));
}

// The options come from this call's pairs alone, applied to a fresh Options; those given to
// create() are not looked up here.
PyObject* save(PyObject* self, PyObject* args) {
    PyObject *path = nullptr, *pairs = nullptr;
    BinsData* const data = dataOf(self);
    if (!data || !PyArg_ParseTuple(args, "O&O", PyUnicode_FSConverter, &path, &pairs)) return nullptr;
    std::string pathText;
    textOf(path, pathText);
    // PyUnicode_FSConverter gave a new reference to a bytes object. It can go now, as pathText
    // holds a copy.
    Py_DECREF(path);
    heatmap::Options options;
    if (!applyOptions(pairs, options)) return nullptr;
    heatmap::Report report;
    const Failure failure = withoutGil([&] {
        const std::lock_guard<std::mutex> held(data->lock);
        report = data->bins.save(pathText, options);
    });
    if (failure.type) return failure.raise();
    return warningsOf(report);
}

// Registered as METH_O, so pairs is the argument itself and not a tuple around it.
PyObject* encode(PyObject* self, PyObject* pairs) {
    BinsData* const data = dataOf(self);
    heatmap::Options options;
    if (!data || !applyOptions(pairs, options)) return nullptr;
    heatmap::Report report;
    std::ostringstream out;
    const Failure failure = withoutGil([&] {
        const std::lock_guard<std::mutex> held(data->lock);
        report = data->bins.save(out, options);
    });
    if (failure.type) return failure.raise();
    // The whole file is held in memory: the stream's text is copied here and once more into the
    // bytes object. The warnings are made before the result tuple, so their failure leaves nothing
    // to undo.
    const std::string bytes = out.str();
    PyObject* const warnings = warningsOf(report);
    if (!warnings) return nullptr;
    return Py_BuildValue("(y#N)", bytes.data(), static_cast<Py_ssize_t>(bytes.size()), warnings);
}

PyObject* render(PyObject* self, PyObject* args) {
    PyObject* pairs = nullptr;
    // The p format stores the truth value of any Python object as 0 or 1, which takes an int.
    int alpha = 0;
    BinsData* const data = dataOf(self);
    if (!data || !PyArg_ParseTuple(args, "Op", &pairs, &alpha)) return nullptr;
    heatmap::Options options;
    if (!applyOptions(pairs, options)) return nullptr;
    heatmap::Report report;
    heatmap::Image image;
    const Failure failure = withoutGil([&] {
        const std::lock_guard<std::mutex> held(data->lock);
        image = data->bins.render(options, alpha != 0, &report);
    });
    if (failure.type) return failure.raise();
    // The image is moved on, so its pixels are not copied at this step.
    return renderedTuple(std::move(image), report);
}

// The flag decides what a function gets as its second argument: a tuple to parse for METH_VARARGS,
// the object itself for METH_O, null for METH_NOARGS. A function and its flag must change
// together. The null entry ends the table.
PyMethodDef kMethods[] = {
    {"add", add, METH_VARARGS, "add(block, row0, column0): the block's cells, its cell (0, 0) at (row0, column0)."},
    {"add_triplets", addTriplets, METH_VARARGS,
     "add_triplets(rows, columns, values): cells one by one; rows and columns as uint64 buffers."},
    {"merge", merge, METH_O, "merge(other): other's cells added into these bins."},
    {"planes", planes, METH_NOARGS, "planes() -> (sums, counts, minima, maxima, cells, missing, low, high)."},
    {"grid", grid, METH_NOARGS, "grid() -> (side, bin rows, bin columns, (row, column, rows, columns) of the window)."},
    {"save", save, METH_VARARGS, "save(path, pairs) -> warnings: the picture written to the file at path."},
    {"encode", encode, METH_O, "encode(pairs) -> (bytes, warnings): the file's bytes in memory."},
    {"render", render, METH_VARARGS, "render(pairs, alpha) -> (pixels, height, width, channels, warnings)."},
    {nullptr, nullptr, 0, nullptr},
};

// There is no Py_tp_init: create() does all the work, and object's own __init__ accepts the
// arguments because tp_new is overridden.
PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&create)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate)},
    {Py_tp_methods, kMethods},
    {Py_tp_doc, const_cast<char*>("Partial bins of a matrix (heatmap::Bins); heatmap.Bins is the class to use.")},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE Python code cannot subclass the type. It takes no part in garbage
// collection, as its instances hold no references to Python objects.
PyType_Spec kBinsType = {"heatmap._heatmap.Bins", sizeof(BinsPyObject), 0, Py_TPFLAGS_DEFAULT, kSlots};

}  // namespace

// The new reference stays with binsType; the module's init adds one of its own for the module.
PyObject* BinsObject::createType() {
    binsType = PyType_FromSpec(&kBinsType);
    return binsType;
}
