#include "app/EndingSignals.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace {

// What the handler must undo; it can reach nothing but these.
volatile std::sig_atomic_t writingDescriptor = -1;   // in place: the descriptor the writes use
volatile std::sig_atomic_t cuttingDescriptor = -1;   // in place: another on the same file
volatile std::sig_atomic_t nullDescriptor = -1;
volatile std::sig_atomic_t removeNamed = 0;          // a named new file: removed, under this name
char namedFile[PATH_MAX + 32];
std::atomic<int> writesUnderway{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads writesUnderway");
bool installed = false;

// Every signal whose default action ends the program, but SIGKILL and SIGSTOP, which no
// handler can take, and the real-time ones, added by number. SIGXFSZ is here for
// completeness: the output ignores it, so that a write past ulimit -f fails instead.
constexpr int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

extern "C" void undoAndDie(int signal) {
    if (removeNamed) {
        ::unlink(namedFile);   // a write that comes later lands in a file with no name
    } else if (writingDescriptor >= 0) {
        if (nullDescriptor >= 0) ::dup2(nullDescriptor, writingDescriptor);
        // At most about a second: a write that never ends (a stalled disk) must not keep the
        // program from ending as the signal asks.
        for (int wait = 0; wait < 1000 && writesUnderway.load() > 0; ++wait) {
            const timespec millisecond{0, 1000000};
            ::nanosleep(&millisecond, nullptr);
        }
        const int ignored = ::ftruncate(cuttingDescriptor, 0);
        (void)ignored;
    }
    // The handler was installed with SA_RESETHAND, so the signal's own action is back; raised
    // again, it is delivered as the handler returns and ends the program as usual (a fault
    // such as SIGSEGV comes back with its instruction, too).
    ::raise(signal);
}

void undoOn(int signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) return;
    // A signal the caller ignores (nohup, a background job) stays ignored, and one that has a
    // handler already (a sanitizer's, a host program's) keeps it.
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = undoAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void undoOnEndingSignals() {
    if (installed) return;
    installed = true;
    for (const int signal : kEndingSignals) undoOn(signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) undoOn(signal);
#endif
}

void removeOnSignal(const std::string& name) {
    removeNamed = 0;
    if (name.size() >= sizeof namedFile) return;   // no such path opens; nothing was made under it
    std::memcpy(namedFile, name.c_str(), name.size() + 1);
    removeNamed = 1;
}

void cutBackOnSignal(int descriptor) {
    nullDescriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    cuttingDescriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    writingDescriptor = descriptor;
}

void forgetOnSignals() {
    removeNamed = 0;
    writingDescriptor = -1;
    if (cuttingDescriptor >= 0) ::close(cuttingDescriptor);
    cuttingDescriptor = -1;
    if (nullDescriptor >= 0) ::close(nullDescriptor);
    nullDescriptor = -1;
}

WriteUnderway::WriteUnderway() { ++writesUnderway; }
WriteUnderway::~WriteUnderway() { --writesUnderway; }
