#ifndef HEATMAP_TESTS_SUPPORT_INPROCESS_H
#define HEATMAP_TESTS_SUPPORT_INPROCESS_H

// The whole conversion run inside the test's own process, as main runs it: what it prints on
// standard output and standard error captured, standard input a pipe where asked, the picture
// read back from its file or from a FIFO as it is written. Headers only, without GoogleTest:
// the thread tests and the fuzz target of the threads share it. Nothing of the caller's may be
// printed while a run is captured, so the runner asserts nothing and throws std::runtime_error
// when the harness itself fails (a pipe, a FIFO, the capture files), after putting the
// descriptors back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Conversion.h"
#include "image/PngPieces.h"
#include "support/Files.h"
#include "support/Pipes.h"

// While it lives, descriptors 1 and 2 go to two files in directory (with or without its last
// '/'). The stages print through stdio and through std::cerr: both are flushed on either side
// of the swap, or text would land on the wrong side of it.
class CapturedOutput {
public:
    explicit CapturedOutput(const std::string& directory)
        : outPath(inDirectory(directory, "standard.out")), errPath(inDirectory(directory, "standard.err")) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || err < 0) {
            if (out >= 0) ::close(out);
            if (err >= 0) ::close(err);
            throw std::runtime_error("could not create the capture files in " + directory);
        }
        flushAll();
        capturedOut.emplace(1, out);
        try {
            capturedErr.emplace(2, err);
        } catch (...) {
            capturedOut.reset();
            ::close(out);
            ::close(err);
            throw;
        }
        ::close(out);
        ::close(err);
    }
    ~CapturedOutput() { restore(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Ends the capture; the text printed on each. A capture file that could not be written
    // would lose what the run printed, and two runs that both lost it would seem to agree.
    void finish(std::string& out, std::string& err) {
        const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.flush() &&
                             std::cerr.flush() && std::fflush(stderr) == 0;
        restore();
        if (!written) throw std::runtime_error("could not write the captured standard output or error");
        out = readFile(outPath);
        err = readFile(errPath);
    }

private:
    static std::string inDirectory(const std::string& directory, const char* name) {
        return directory + (!directory.empty() && directory.back() == '/' ? "" : "/") + name;
    }
    static void flushAll() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }
    void restore() {
        if (!capturedOut) return;
        flushAll();
        capturedErr.reset();
        capturedOut.reset();
    }

    std::string outPath, errPath;
    std::optional<Redirected> capturedOut, capturedErr;
};

// Where a run in this process reads and writes beyond the files its options name.
struct InProcessSetup {
    std::string directory;                        // for the capture files; the caller's, and kept
    const std::string* standardInput = nullptr;   // text for descriptor 0, through a pipe; the input "-" reads it
    PipeFeed feed;                                // how the text goes into the pipe
    bool outputIsFifo = false;                    // the output a FIFO (made where missing), read as it is written
    PngPieces pngPieces;                          // how a PNG file's rows are cut (tests make them tiny)
};

// Everything a run shows the world.
struct InProcessRun {
    int status = -1;              // runConversion's, or parseCommandLine's when it stopped the run
    std::string out, err;         // standard output and standard error
    bool pictureExists = false;   // the output exists afterwards (a FIFO always does)
    std::string picture;          // its bytes
};

namespace in_process_detail {

// The run itself, once the command line is known: commandLine() is called while the output is
// captured, since parsing prints "UNIX" first.
template <class CommandLineOf>
InProcessRun run(const ReadBlocks& blocks, const InProcessSetup& setup, CommandLineOf commandLine) {
    InProcessRun outcome;
    std::optional<FedPipe> pipe;
    if (setup.standardInput) pipe.emplace(*setup.standardInput, setup.feed);
    std::unique_ptr<FifoReader> fifo;
    std::string picturePath;
    {
        std::optional<Redirected> standardInput;
        if (pipe) {
            standardInput.emplace(0, pipe->descriptor());
            // Descriptor 0 is then the only reading end: once it is put back, a writer that is
            // still writing (the run stopped reading early) fails and ends.
            pipe->closeReadEnd();
        }
        CapturedOutput captured(setup.directory);
        const CommandLine line = commandLine();
        outcome.status = line.exitStatus;
        // With the output "-", the picture goes to the captured standard output, and the
        // program sends its messages to standard error from then on, for the whole process.
        if (line.options && line.options->output && std::strcmp(line.options->output, "-") != 0)
            picturePath = line.options->output;
        if (!picturePath.empty() && setup.outputIsFifo) {
            struct stat info {};
            if (::stat(picturePath.c_str(), &info) != 0 && ::mkfifo(picturePath.c_str(), 0600) != 0)
                throw std::runtime_error("could not make the FIFO " + picturePath);
            fifo = std::make_unique<FifoReader>(picturePath);
        } else if (!picturePath.empty()) {
            // A run that stops before it creates the picture must not find the last run's.
            ::unlink(picturePath.c_str());
        }
        if (line.options) outcome.status = runConversion(*line.options, blocks, setup.pngPieces);
        captured.finish(outcome.out, outcome.err);
    }
    if (fifo) {
        outcome.pictureExists = true;
        outcome.picture = fifo->finish();
    } else if (!picturePath.empty() && ::access(picturePath.c_str(), F_OK) == 0) {
        outcome.pictureExists = true;
        outcome.picture = readFile(picturePath);
    }
    return outcome;
}

}  // namespace in_process_detail

// Converts as the options say, their input and output being the caller's to name. Returns
// runConversion's status as it is: main's last step, flushing the standard streams, has
// nothing to add here, where they go to files whose writing is checked.
inline InProcessRun runInProcess(const Options& options, const ReadBlocks& blocks, const InProcessSetup& setup) {
    return in_process_detail::run(blocks, setup, [&options] {
        CommandLine line;
        line.options = options;
        return line;
    });
}

// Converts as main would with these arguments after its name ("heatmap"), parsed by
// parseCommandLine, which prints what it prints into the capture too.
inline InProcessRun runInProcess(const std::vector<std::string>& arguments, const ReadBlocks& blocks,
                                 const InProcessSetup& setup) {
    // The options point into these words: they live until the run is over.
    std::vector<std::string> words{"heatmap"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return in_process_detail::run(blocks, setup, [&] {
        return parseCommandLine(static_cast<int>(words.size()), argv.data());
    });
}

#endif
