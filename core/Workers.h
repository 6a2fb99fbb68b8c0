#ifndef HEATMAP_CORE_WORKERS_H
#define HEATMAP_CORE_WORKERS_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

// The threads a conversion runs on. One worker is the calling thread itself: with a count of
// 1 nothing is ever started, and the program runs as a single-threaded one would.
class Workers {
public:
    explicit Workers(int count) : workers(count > 0 ? count : 1) {}

    int count() const { return workers; }

    // Runs work(k) for k = 0 .. count() - 1, each on its own thread (k = 0 on the caller's),
    // and returns when every one has. An exception thrown by one is rethrown here, after all
    // have ended, so a worker must not wait for others without a way to learn that one gave up.
    // Where the system refuses to start a thread, the work is run on fewer: work(k) is then
    // called for the first few k only, so it must take its share of a common pool of work,
    // never a share fixed by k.
    void run(const std::function<void(int)>& work) const;

    // Splits [0, total) into bands of at least minimumBand items (the last may be shorter), as
    // many as there are workers at most, and runs band(begin, end) for each on its own worker.
    void forBands(std::uint64_t total, std::uint64_t minimumBand,
                  const std::function<void(std::uint64_t, std::uint64_t)>& band) const;

    // Runs beside() on one thread more while main() runs on the caller's, and returns true once
    // both have ended: main must see to it that beside ends, since beside's thread is joined
    // after main returns or throws. An exception from main passes on; one from beside, when
    // main threw none, passes on after the join. Where there is no thread to be had (a count
    // of 1, or the system refuses one), returns false at once, running neither: the caller
    // then does the work without one.
    bool runBeside(const std::function<void()>& main, const std::function<void()>& beside) const;

private:
    int workers;
};

// Results of numbered pieces of work (blocks of text, bands of a picture) put together in
// the pieces' order, whatever order the workers finish them in: the one protocol by which
// the output, the messages and the places they name never depend on the number of threads.
// A piece is taken, under the lock, once it and every piece before it are done; take(k) does
// what must happen in order (counting a block's values in, writing a band) and returns false
// to stop the sequence there: piece k and every later one are then never taken.
class InOrder {
public:
    explicit InOrder(std::function<bool(std::uint64_t piece)> take) : take(std::move(take)) {}
    InOrder(const InOrder&) = delete;
    InOrder& operator=(const InOrder&) = delete;

    // Marks piece k done, and takes pieces on as far as those done so far allow. An exception
    // from take fails the sequence (see fail) and passes on to the caller.
    void done(std::uint64_t piece);

    // Waits until piece k is taken (true), or is known never to be: the sequence stopped at
    // or before it, or a worker failed (false). A worker whose piece's result lives in its
    // own buffer waits here before it uses the buffer again.
    bool taken(std::uint64_t piece);

    // Whether taken(piece) would return at once.
    bool decided(std::uint64_t piece);

    // A worker gave up (an exception): every waiter wakes, and no piece is taken any more.
    void fail();

    // The first piece not taken, once the sequence has stopped or every piece done is taken.
    std::uint64_t takenCount();

    // Whether no piece will be taken any more: the sequence stopped, or a worker failed.
    bool stopped();

    // For a caller whose threads also wait for state of its own beside the sequence (a reader
    // handing out pieces, room for more of them): that state is kept under this same lock,
    // taken with hold(), so that no change of either kind slips between a waiter's test and
    // its sleep. Its condition variables, given to alsoWake before the first piece is done and
    // living as long as pieces are done or the sequence may fail, wake with every waiter here
    // when the sequence stops or fails; a caller's own changes it signals itself.
    std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(lock); }
    void alsoWake(std::condition_variable& other) { alsoWoken.push_back(&other); }
    // stopped(), for a caller that holds the lock already: held is hold()'s.
    bool stopped(const std::unique_lock<std::mutex>& held) const;

private:
    bool isDecided(std::uint64_t piece) const { return next > piece || stopAt <= piece || failed; }
    void wakeEveryone();   // with the lock held, once the sequence has stopped or failed

    std::function<bool(std::uint64_t)> take;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::condition_variable*> alsoWoken;
    std::vector<bool> finished;   // by piece, from next on: finished[k - next]
    std::uint64_t next = 0;       // pieces [0, next) are taken
    std::uint64_t stopAt = std::numeric_limits<std::uint64_t>::max();
    bool failed = false;
};

// The CPUs this process may run on: its affinity mask, lowered to the CPU quota of its cgroup
// where one is set (a container given two CPUs' worth of time on a 64-CPU machine runs
// fastest on two threads). At least 1.
int availableCpus();

#endif
