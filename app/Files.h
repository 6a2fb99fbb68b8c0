#ifndef HEATMAP_APP_FILES_H
#define HEATMAP_APP_FILES_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

// The two files of a run, each opened once and used through its descriptor.

// The text, opened for reading; "-" is standard input. A directory does not count as open: on
// some systems it opens like a file and then reads as nothing at all.
class InputFile {
public:
    explicit InputFile(const char* name);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return descriptor >= 0; }
    int getDescriptor() const { return descriptor; }
    // Whether the output path names this very file, which creating the output there would
    // empty; for "-", whether standard output is this file (1<>FILE, >>FILE), which writing
    // the picture there would overwrite or add to.
    bool isAlso(const char* path) const;
    void close();

private:
    int descriptor;
    bool owned;   // not standard input, which stays open
};

// The picture, created (0664 less the umask) or emptied by its one open, and written through
// a buffer of its own; "-" is standard output. Until finish() has succeeded the file holds at
// most part of a picture, which is worse than none: then the destructor, and a SIGINT, SIGTERM
// or SIGHUP, cut a file this run opened back to 0 bytes (it is the one this run created or
// emptied, so nothing of the user's is lost; standard output may be a file opened for
// appending, and is left alone). A signal then ends the program as it would have without this.
class OutputFile {
public:
    explicit OutputFile(const char* name);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return descriptor >= 0; }
    std::ostream& stream();

    // Whether writeAt can place bytes anywhere in the file: a regular file this run opened.
    bool canWriteAt() const { return positional; }

    // Writes count bytes at offset, for a file that canWriteAt; may be called from several
    // threads at once, but not together with the stream. A failed write is remembered, and
    // finish() then fails too.
    bool writeAt(const char* bytes, std::size_t count, std::uint64_t offset);

    // Writes what is buffered and closes the file; returns whether every byte reached it.
    bool finish();

private:
    class Buffer;

    bool positional = false;
    std::atomic<bool> positionalWriteFailed{false};

    int descriptor;
    bool owned;   // not standard output
    std::unique_ptr<Buffer> buffer;
    std::unique_ptr<std::ostream> out;
};

#endif
