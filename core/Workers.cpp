#include "core/Workers.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/Storage.h"

namespace {

// A thread started for a worker. Normally a std::thread. Under a limit on the address space,
// a thread on a stack of 1 MiB that is this program's own mapping, unmapped at the join: the
// C library keeps the stacks of ended threads mapped for reuse (up to 40 MiB of them, each as
// large as ulimit -s says), which would leave the one thread that may have to read on less
// room than a run on one thread has, and fail a run that fits on one. The workers' deepest
// calls take a small part of 1 MiB: every test passes with stacks of 256 KiB.
class WorkerThread {
public:
    // Starts work; throws std::system_error where no thread is to be had.
    explicit WorkerThread(std::function<void()> work) : work(std::move(work)) {
        if (!addressSpaceIsLimited()) {
            thread = std::thread(this->work);
            return;
        }
        startOnOwnStack();
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { join(); }

    void join() {
        if (thread.joinable()) thread.join();
        if (!stack) return;
        ::pthread_join(own, nullptr);
        ::munmap(stack, kStackBytes + kGuardBytes);
        stack = nullptr;
    }

private:
    static constexpr std::size_t kStackBytes = std::size_t(1) << 20;
    static constexpr std::size_t kGuardBytes = std::size_t(64) << 10;   // below the stack, never mapped to memory

    static void* body(void* self) {
        static_cast<WorkerThread*>(self)->work();
        return nullptr;
    }

    void startOnOwnStack() {
        void* const mapped = ::mmap(nullptr, kStackBytes + kGuardBytes, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (mapped == MAP_FAILED) throw std::system_error(ENOMEM, std::generic_category());
        char* const base = static_cast<char*>(mapped);
        pthread_attr_t attributes;
        int error = ::mprotect(base, kGuardBytes, PROT_NONE) == 0 ? ::pthread_attr_init(&attributes) : errno;
        if (error == 0) {
            error = ::pthread_attr_setstack(&attributes, base + kGuardBytes, kStackBytes);
            if (error == 0) error = ::pthread_create(&own, &attributes, &body, this);
            ::pthread_attr_destroy(&attributes);
        }
        if (error != 0) {
            ::munmap(mapped, kStackBytes + kGuardBytes);
            throw std::system_error(error, std::generic_category());
        }
        stack = mapped;
    }

    std::function<void()> work;
    std::thread thread;
    pthread_t own{};
    void* stack = nullptr;   // where the thread runs on its own stack
};

}  // namespace

void Workers::run(const std::function<void(int)>& work) const {
    if (workers == 1) {
        work(0);
        return;
    }
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto guarded = [&](int k) {
        try {
            work(k);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::unique_ptr<WorkerThread>> started;
    started.reserve(static_cast<std::size_t>(workers - 1));
    for (int k = 1; k < workers; ++k) {
        try {
            started.push_back(std::make_unique<WorkerThread>([&guarded, k] { guarded(k); }));
        } catch (const std::system_error&) {
            break;   // no more threads to be had: the ones started share the work
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    guarded(0);
    for (const std::unique_ptr<WorkerThread>& thread : started) thread->join();
    if (failure) std::rethrow_exception(failure);
}

void Workers::forBands(std::uint64_t total, std::uint64_t minimumBand,
                       const std::function<void(std::uint64_t, std::uint64_t)>& band) const {
    if (total == 0) return;
    if (minimumBand == 0) minimumBand = 1;
    std::uint64_t bands = (total + minimumBand - 1) / minimumBand;
    if (bands > std::uint64_t(workers)) bands = std::uint64_t(workers);
    if (bands == 1) {
        band(0, total);
        return;
    }
    // Bands taken from a counter rather than given to worker k: every band is done even when
    // fewer threads than asked for could be started.
    std::atomic<std::uint64_t> next{0};
    Workers(static_cast<int>(bands)).run([&](int) {
        for (std::uint64_t b; (b = next.fetch_add(1)) < bands;) band(total * b / bands, total * (b + 1) / bands);
    });
}

bool Workers::runBeside(const std::function<void()>& main, const std::function<void()>& beside) const {
    if (workers == 1) return false;
    std::exception_ptr besideFailure;
    std::unique_ptr<WorkerThread> thread;
    try {
        thread = std::make_unique<WorkerThread>([&] {
            try {
                beside();
            } catch (...) {
                besideFailure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    try {
        main();
    } catch (...) {
        thread->join();
        throw;
    }
    thread->join();
    if (besideFailure) std::rethrow_exception(besideFailure);
    return true;
}

void InOrder::done(std::uint64_t piece) {
    const std::lock_guard<std::mutex> hold(lock);
    if (failed || piece >= stopAt || piece < next) return;
    const std::uint64_t slot = piece - next;
    if (finished.size() <= slot) finished.resize(static_cast<std::size_t>(slot) + 1, false);
    finished[static_cast<std::size_t>(slot)] = true;
    std::size_t run = 0;   // how many pieces from next on are done
    while (run < finished.size() && finished[run]) ++run;
    std::size_t takenNow = 0;
    // The pieces whose take returned true are taken, even when a later one's throws.
    const auto countTaken = [&] {
        finished.erase(finished.begin(), finished.begin() + static_cast<std::ptrdiff_t>(takenNow));
        next += takenNow;
    };
    try {
        for (; takenNow < run; ++takenNow) {
            if (!take(next + takenNow)) {
                stopAt = next + takenNow;
                break;
            }
        }
    } catch (...) {
        countTaken();
        failed = true;
        wakeEveryone();
        throw;
    }
    const bool stoppedNow = stopAt != std::numeric_limits<std::uint64_t>::max();
    if (takenNow == 0 && !stoppedNow) return;
    countTaken();
    if (stoppedNow) wakeEveryone();
    else changed.notify_all();
}

bool InOrder::taken(std::uint64_t piece) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return isDecided(piece); });
    return next > piece;
}

bool InOrder::decided(std::uint64_t piece) {
    const std::lock_guard<std::mutex> hold(lock);
    return isDecided(piece);
}

void InOrder::fail() {
    const std::lock_guard<std::mutex> hold(lock);
    failed = true;
    wakeEveryone();
}

std::uint64_t InOrder::takenCount() {
    const std::lock_guard<std::mutex> hold(lock);
    return next;
}

bool InOrder::stopped() {
    const std::lock_guard<std::mutex> hold(lock);
    return stopAt != std::numeric_limits<std::uint64_t>::max() || failed;
}

bool InOrder::stopped(const std::unique_lock<std::mutex>&) const {
    return stopAt != std::numeric_limits<std::uint64_t>::max() || failed;
}

void InOrder::wakeEveryone() {
    changed.notify_all();
    for (std::condition_variable* other : alsoWoken) other->notify_all();
}

namespace {

// The CPUs' worth of time a cgroup quota allows, rounded up; 0 where there is no quota.
int cgroupQuota() {
    // cgroup v2: "max 100000", or "200000 100000" for two CPUs.
    if (std::ifstream file("/sys/fs/cgroup/cpu.max"); file) {
        std::string quota;
        double period = 0;
        if (file >> quota >> period && quota != "max" && period > 0) {
            try {
                return static_cast<int>(std::ceil(std::stod(quota) / period));
            } catch (const std::exception&) {
                return 0;
            }
        }
        return 0;
    }
    // cgroup v1: a quota of -1 is none.
    std::ifstream quotaFile("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    std::ifstream periodFile("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    double quota = 0, period = 0;
    if (quotaFile >> quota && periodFile >> period && quota > 0 && period > 0)
        return static_cast<int>(std::ceil(quota / period));
    return 0;
}

}  // namespace

int availableCpus() {
    int cpus = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
    if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
    const int quota = cgroupQuota();
    if (quota > 0 && quota < cpus) cpus = quota;
    return cpus > 0 ? cpus : 1;
}
