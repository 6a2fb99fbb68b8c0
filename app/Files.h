#ifndef HEATMAP_APP_FILES_H
#define HEATMAP_APP_FILES_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

// The two files of a run, each opened once and used through its descriptor, and what is asked
// of other names before either is touched.

// Whether name is "-", or another name of what descriptor 1 is open on (/dev/stdout,
// /proc/self/fd/1, the pipe, FIFO, socket, terminal or file itself): the messages then go to
// standard error, or they would be mixed into the picture. A device that is no terminal, such
// as /dev/null, does not count: nothing there can be mixed.
bool isStandardOutput(const char* name);

// Whether name is there but is no regular file, symbolic links followed: a FIFO, whose open
// waits for a writer, a directory, a device.
bool isThereButNotARegularFile(const char* name);

// EMFILE or ENFILE when the process can open no more files (ulimit -n), else 0: a library
// that could not open its own files says only that it failed.
int descriptorShortage();

// The text, opened for reading; "-" is standard input. A directory does not count as open: on
// some systems it opens like a file and then reads as nothing at all.
class InputFile {
public:
    explicit InputFile(const char* name);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return descriptor >= 0; }
    int openError() const { return error; }   // the errno of a failed open; EISDIR for a directory
    int getDescriptor() const { return descriptor; }
    // Whether the output path names this very file, which creating the output there would
    // empty; for "-", whether standard output is this file (1<>FILE, >>FILE), which writing
    // the picture there would overwrite or add to.
    bool isAlso(const char* path) const;
    void close();

private:
    int descriptor = -1;
    bool owned = false;   // not standard input, which stays open
    int error = 0;
};

// The picture, written through a buffer of its own; "-" is standard output. A run that fails
// never leaves part of a picture, nor destroys the picture a file held before:
//   - a regular file (or a name not taken yet) is written as a new file beside it, created
//     (0664 less the umask, or the old file's mode and owner) before any input is read, and
//     put in the name's place only when finish() has written it whole; a symbolic link is
//     followed to its target, which is created then if it does not exist. Where the file
//     system can, the new file has no name until then (O_TMPFILE), so that no death of the
//     program, SIGKILL included, leaves it behind; finish() links it in as a hidden
//     ".NAME.XXXXXX" and renames that over the name. Elsewhere it is that hidden file from the
//     start, and a failed run, or any signal that ends the program (see EndingSignals.h),
//     removes it. The hidden name is cut short where the name is near the longest a
//     directory takes;
//   - where that cannot be done (a file with other hard links, or that this user could write
//     but not replace: another's, in a directory closed to new files), the file itself is
//     emptied by its one open and written in place, and cut back to 0 bytes on failure or on
//     those signals: part of a picture is worse than none;
//   - a FIFO, a device and standard output (under any of its names, see isStandardOutput, but
//     a regular file's, which is replaced as any other) are written as they are: standard
//     output may be a file opened for appending, and is left alone.
// A signal then ends the program as it would have without this.
class OutputFile {
public:
    explicit OutputFile(const char* name);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return descriptor >= 0; }
    int openError() const { return error; }   // the errno of the open that failed
    std::ostream& stream();

    // Whether writeAt can place bytes anywhere in the file: a regular file this run opened.
    bool canWriteAt() const { return positional; }

    // Writes count bytes at offset, for a file that canWriteAt; may be called from several
    // threads at once, but not together with the stream. A failed write is remembered, and
    // finish() then fails too.
    bool writeAt(const char* bytes, std::size_t count, std::uint64_t offset);

    // Asks the file system for the blocks of a picture of this many bytes at once, where the
    // file is this run's new one: the writes then find their blocks allocated, which on many
    // threads takes a third less time. Only advice: where it fails, the writes will tell.
    void reserve(std::uint64_t bytes);

    // Writes what is buffered and closes the file, putting a new file in the old one's place;
    // returns whether every byte reached it.
    bool finish();

private:
    class Buffer;

    bool openNewBeside(const std::string& target);   // false: not to be written that way
    bool linkIn();                                     // the unnamed new file, under a hidden name
    void discard();                                    // the unfinished picture, as a failed run leaves it

    bool positional = false;
    std::atomic<bool> positionalWriteFailed{false};

    int descriptor = -1;
    bool owned = false;      // not standard output
    bool inPlace = false;    // the named file itself, emptied
    bool unnamed = false;    // the new file has no name until linkIn
    int error = 0;
    std::string target;      // the file a new one replaces; empty where none does
    std::string hidden;      // the pattern of the new file's hidden name, ".NAME.XXXXXX" beside target
    std::string temporary;   // the new file's name until it is renamed; empty while it has none
    std::unique_ptr<Buffer> buffer;
    std::unique_ptr<std::ostream> out;
};

#endif
