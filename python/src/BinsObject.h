// heatmap._heatmap.Bins: heatmap::Bins (include/heatmap/bins.h) for Python, the partial bins
// heatmap/_bins.py builds heatmap.Bins on.
#ifndef HEATMAP_PYTHON_BINS_OBJECT_H
#define HEATMAP_PYTHON_BINS_OBJECT_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

class BinsObject {
public:
    // Creates the type; nullptr with a Python exception set on failure.
    static PyObject* createType();
};

#endif
