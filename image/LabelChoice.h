#ifndef HEATMAP_IMAGE_LABELCHOICE_H
#define HEATMAP_IMAGE_LABELCHOICE_H

// Which labels of an axis are drawn: none, as many as fit without overlapping (the first
// always), every one, or every n-th.
struct LabelChoice {
    enum class Mode { None, Auto, All, Every };
    Mode mode = Mode::None;
    int every = 1;   // for Every
    bool shown() const { return mode != Mode::None; }
};

#endif
