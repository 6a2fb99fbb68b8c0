#ifndef HEATMAP_CORE_MATRIX_H
#define HEATMAP_CORE_MATRIX_H

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "core/Storage.h"

// The program's one assertion. Its text is part of the program's output, so it is fixed here
// rather than taken from __FILE__ and __LINE__, which would change whenever this file does.
[[noreturn]] inline void failMatrixBoundsCheck() {
    std::fputs("Matrix:122: failed assertion `i < rows && j < columns && i >= 0 && j >= 0'\n", stderr);
    std::fflush(stderr);
    std::abort();
}

// A fixed-size two-dimensional array stored row by row in one heap block. get() is the only
// element accessor and checks its indices on every call.
template <typename T>
class Matrix {
    // The storage is raw memory, neither constructed nor destroyed element by element.
    static_assert(std::is_trivial<T>::value, "Matrix holds plain values only");

public:
    Matrix(int rows, int columns) : rows(rows), columns(columns), storage(storageBytes()) {}

    // Takes over a block that holds rows x columns elements already, row by row.
    Matrix(int rows, int columns, Storage&& elements) : rows(rows), columns(columns), storage(std::move(elements)) {
        if (storage.size() < storageBytes()) throw std::bad_alloc();   // a short block would hand out elements beyond it
    }

    Matrix(int rows, int columns, T init) : Matrix(rows, columns) {
        const std::size_t count = elementCount();
        T* data = elements();
        for (std::size_t k = 0; k < count; ++k) data[k] = init;
    }

    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    int getRows() const { return rows; }
    int getColumns() const { return columns; }

    T& get(int i, int j) { return elements()[checkedIndex(i, j)]; }
    const T& get(int i, int j) const { return elements()[checkedIndex(i, j)]; }

    // The storage of row i, for a loop over a whole row: checked once, as get(i, 0) is, so
    // only for a matrix with at least one column.
    T* row(int i) { return &get(i, 0); }
    const T* row(int i) const { return &get(i, 0); }

private:
    std::size_t checkedIndex(int i, int j) const {
        if (!(i < rows && j < columns && i >= 0 && j >= 0)) failMatrixBoundsCheck();
        // Widen first: i * columns overflows int for matrices beyond 2^31 cells.
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j);
    }

    // A negative dimension gets no storage at all; get() refuses every index of such a matrix
    // (no i satisfies 0 <= i < rows), so nothing outside the allocation is ever handed out.
    std::size_t elementCount() const {
        if (rows <= 0 || columns <= 0) return 0;
        return static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    }

    std::size_t storageBytes() const {
        // A byte count that wraps around would allocate a small block for a huge shape.
        if (elementCount() > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return elementCount() * sizeof(T);
    }

    T* elements() const { return static_cast<T*>(storage.data()); }

    int rows;
    int columns;
    Storage storage;
};

#endif
