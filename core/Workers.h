#ifndef HEATMAP_CORE_WORKERS_H
#define HEATMAP_CORE_WORKERS_H

#include <cstddef>
#include <cstdint>
#include <functional>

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

private:
    int workers;
};

// The CPUs this process may run on: its affinity mask, lowered to the CPU quota of its cgroup
// where one is set (a container given two CPUs' worth of time on a 64-CPU machine runs
// fastest on two threads). At least 1.
int availableCpus();

#endif
