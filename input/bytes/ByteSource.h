#ifndef HEATMAP_TEXT_BYTESOURCE_H
#define HEATMAP_TEXT_BYTESOURCE_H

#include <cstddef>
#include <istream>
#include <stdexcept>

// Why the text could not be read; what() is the system's reason, such as "Input/output error".
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the text comes from, a block at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads at most `most` bytes into to; returns how many, 0 only at the end of the text.
    // Throws ReadError when the system fails to read.
    virtual std::size_t read(char* to, std::size_t most) = 0;

    // Whether a read may wait for a writer (a pipe, a terminal) rather than only for a disk.
    virtual bool mayWait() const { return false; }
};

// An open file descriptor. A regular file fills each block; anything else (a pipe, a
// terminal, a socket) returns what one read() brings, so that the reader sees the last
// number needed as soon as it arrives instead of waiting for a whole block or for the writer
// to close.
class DescriptorSource : public ByteSource {
public:
    explicit DescriptorSource(int descriptor);
    std::size_t read(char* to, std::size_t most) override;
    bool mayWait() const override { return !regularFile; }

private:
    int descriptor;
    bool regularFile;
};

// Another source with every comma turned into a point, for text written with decimal commas:
// once no comma can separate fields, every comma in the text is one.
class CommaToPointSource : public ByteSource {
public:
    explicit CommaToPointSource(ByteSource& source) : source(source) {}
    std::size_t read(char* to, std::size_t most) override;
    bool mayWait() const override { return source.mayWait(); }

private:
    ByteSource& source;
};

// A standard stream, for reading text held in memory.
class StreamSource : public ByteSource {
public:
    explicit StreamSource(std::istream& in) : in(in) {}
    std::size_t read(char* to, std::size_t most) override;

private:
    std::istream& in;
};

#endif
