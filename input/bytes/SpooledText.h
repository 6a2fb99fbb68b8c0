#ifndef HEATMAP_TEXT_SPOOLEDTEXT_H
#define HEATMAP_TEXT_SPOOLEDTEXT_H

#include <stdexcept>
#include <string>

#include "input/bytes/ByteSource.h"

// Why a text could not be kept in a temporary file: what() says in which directory, and the
// system's reason ("in /tmp: No space left on device").
class SpoolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole of a text that cannot be read twice (a pipe, a terminal), copied into an unnamed
// temporary file in $TMPDIR, or /tmp where that is not set: a regular file then, read from its
// start, that takes disk for the text and a buffer of memory. Nothing of it is left behind,
// however the run ends: the file has no name from the first.
class SpooledText {
public:
    // Reads source to its end. Throws SpoolError, or ReadError where the source fails.
    explicit SpooledText(ByteSource& source);
    ~SpooledText();
    SpooledText(const SpooledText&) = delete;
    SpooledText& operator=(const SpooledText&) = delete;

    // The copy's descriptor, at its start.
    int descriptor() const { return file; }

private:
    void create();
    void write(const char* bytes, std::size_t count);
    [[noreturn]] void fail() const;

    std::string directory;
    int file = -1;
};

#endif
