#ifndef HEATMAP_TESTS_SUPPORT_PIPES_H
#define HEATMAP_TESTS_SUPPORT_PIPES_H

// Pipes and descriptors for runs that read a pipe or write a FIFO: a descriptor swapped for
// another while a run lives, a pipe that holds or is fed a text, a FIFO read as it is written,
// and broken pipes made errors instead of signals. Headers only, without GoogleTest, so that
// the fuzz targets use them as the tests do.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "support/Files.h"

// Descriptor `descriptor` made a copy of `replacement` until this goes away, then what it was
// before; one that was closed before is closed again. Whoever swaps 1 or 2 flushes stdio and
// the C++ streams on either side, or buffered text lands on the wrong side of the swap.
class Redirected {
public:
    Redirected(int descriptor, int replacement)
        : descriptor(descriptor), saved(::fcntl(descriptor, F_DUPFD_CLOEXEC, 3)) {
        if (saved < 0 && errno != EBADF) throw std::runtime_error("could not keep a descriptor to put back");
        if (::dup2(replacement, descriptor) < 0) {
            if (saved >= 0) ::close(saved);
            throw std::runtime_error("could not redirect a descriptor");
        }
    }
    ~Redirected() {
        if (saved >= 0) {
            ::dup2(saved, descriptor);
            ::close(saved);
        } else {
            ::close(descriptor);
        }
    }
    Redirected(const Redirected&) = delete;
    Redirected& operator=(const Redirected&) = delete;

private:
    int descriptor;
    int saved;   // a copy above the standard three, not inherited by programs started meanwhile
};

// How a text goes into a pipe. Beforehand, every byte has arrived before the reader starts,
// so nothing it does can depend on when bytes arrive. The other ways write from a thread of
// their own, so the reader meets text that arrives late and reads cut wherever the writer was.
struct PipeFeed {
    enum class Way { Beforehand, InPieces, AtRandom };
    Way way = Way::Beforehand;
    std::size_t pieceBytes = 0;               // InPieces: bytes a write; 0 is one write of it all
    int pausedPieces = 0;                     // InPieces: the first this many writes are followed by
    std::chrono::microseconds pause{0};       // a pause this long
    std::uint64_t seed = 0;                   // AtRandom: where the lengths and pauses come from

    static PipeFeed beforehand() { return {}; }
    static PipeFeed inPieces(std::size_t pieceBytes, int pausedPieces = 0, std::chrono::microseconds pause = {}) {
        return {Way::InPieces, pieceBytes, pausedPieces, pause, 0};
    }
    // Pieces of 1 to 97 bytes; after about one in 16 a pause of under a millisecond.
    static PipeFeed atRandom(std::uint64_t seed) { return {Way::AtRandom, 0, 0, {}, seed}; }
};

// A pipe that holds text, or is fed it, as feed says. Its reading end is the reader's; the
// writer closes the writing end when the text is all written. The writer can never hang the
// test: once the reading end is closed (closeReadEnd, or a copy of it on descriptor 0 put
// back), its next write fails with EPIPE and it ends. SIGPIPE is blocked on the writer alone,
// never ignored for the whole process, whose children would inherit that; blocked, the
// signal stays pending on the writer and goes with it.
class FedPipe {
public:
    FedPipe(const std::string& text, PipeFeed feed) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("could not make a pipe");
        readEnd = ends[0];
        if (feed.way == PipeFeed::Way::Beforehand) {
            fillBeforehand(ends[1], text);
            return;
        }
        writer = std::thread([text, feed, writeEnd = ends[1]] {
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            std::mt19937_64 random(feed.seed);
            for (std::size_t at = 0, piece = 0; at < text.size(); ++piece) {
                const std::size_t left = text.size() - at;
                std::size_t most = left;
                if (feed.way == PipeFeed::Way::AtRandom) most = std::min<std::size_t>(left, 1 + random() % 97);
                else if (feed.pieceBytes > 0) most = std::min(left, feed.pieceBytes);
                const ssize_t n = ::write(writeEnd, text.data() + at, most);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;   // the reader is gone
                at += static_cast<std::size_t>(n);
                if (feed.way == PipeFeed::Way::AtRandom) {
                    if (random() % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
                } else if (piece < std::size_t(std::max(feed.pausedPieces, 0))) {
                    std::this_thread::sleep_for(feed.pause);
                }
            }
            ::close(writeEnd);
        });
    }
    ~FedPipe() {
        closeReadEnd();
        if (writer.joinable()) writer.join();
    }
    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;

    int descriptor() const { return readEnd; }
    // After the run, or once a copy of the reading end is elsewhere (on descriptor 0): the
    // writer then fails as soon as that copy is closed too.
    void closeReadEnd() {
        if (readEnd >= 0) ::close(readEnd);
        readEnd = -1;
    }

private:
    // The writing end made non-blocking: a text the pipe cannot hold fails here instead of
    // waiting for a reader that has not started.
    void fillBeforehand(int writeEnd, const std::string& text) {
        if (text.size() > 65536) (void)::fcntl(writeEnd, F_SETPIPE_SZ, static_cast<int>(text.size()));
        (void)::fcntl(writeEnd, F_SETFL, O_NONBLOCK);
        std::size_t put = 0;
        while (put < text.size()) {
            const ssize_t n = ::write(writeEnd, text.data() + put, text.size() - put);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            put += static_cast<std::size_t>(n);
        }
        ::close(writeEnd);
        if (put != text.size()) {
            closeReadEnd();
            throw std::runtime_error("a pipe could not hold all " + std::to_string(text.size()) + " bytes");
        }
    }

    int readEnd = -1;
    std::thread writer;
};

// Reads what a run writes to a FIFO, on a thread of its own. A FIFO as the run's output makes
// the picture go out in order, as to a pipe, where a file would be written at any offset.
class FifoReader {
public:
    explicit FifoReader(std::string path) : path(std::move(path)) {
        reader = std::thread([this] {
            received = readFile(this->path);
            done = true;
        });
    }
    // After the run: a reader still waiting for a writer (the run failed before it opened its
    // output) gets one with nothing to say. Opening that writer fails until the reader is in
    // its open, which it may not have reached yet; a reader that has read everything needs none.
    std::string finish() {
        while (!done) {
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
                break;
            }
            if (errno != ENXIO) break;   // ENXIO: no reader yet; anything else, the FIFO is gone
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reader.join();
        return received;
    }
    ~FifoReader() {
        if (reader.joinable()) finish();
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

private:
    std::string path;
    std::string received;
    std::atomic<bool> done{false};
    std::thread reader;
};

// While it lives, writing to a pipe nobody reads fails with EPIPE instead of ending the
// process: a run in this process may write to a FIFO or pipe whose reader is gone. What was
// there before comes back, since the programs the process tests start would inherit an
// ignored SIGPIPE.
class BrokenPipesIgnored {
public:
    BrokenPipesIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &saved);
    }
    ~BrokenPipesIgnored() { ::sigaction(SIGPIPE, &saved, nullptr); }
    BrokenPipesIgnored(const BrokenPipesIgnored&) = delete;
    BrokenPipesIgnored& operator=(const BrokenPipesIgnored&) = delete;

private:
    struct sigaction saved {};
};

#endif
