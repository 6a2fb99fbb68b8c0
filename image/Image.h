#ifndef HEATMAP_IMAGE_IMAGE_H
#define HEATMAP_IMAGE_IMAGE_H

#include "core/Color.h"

// A grid of pixels addressed by row (counted from the top) and column, painted one colour at a time.
class Image {
public:
    virtual ~Image() = default;
    virtual void set(int row, int column, Color color) = 0;
    virtual int getRows() = 0;
    virtual int getColumns() = 0;
};

#endif
