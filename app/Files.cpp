#include "app/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <streambuf>
#include <string>

namespace {
bool isStandardStream(const char* name) { return std::strcmp(name, "-") == 0; }
}  // namespace

InputFile::InputFile(const char* name)
    : descriptor(isStandardStream(name) ? 0 : ::open(name, O_RDONLY | O_CLOEXEC)), owned(descriptor != 0) {
    struct stat info {};
    if (descriptor >= 0 && (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode))) close();
}

InputFile::~InputFile() { close(); }

bool InputFile::isAlso(const char* path) const {
    struct stat input {};
    struct stat other {};
    if (::fstat(descriptor, &input) != 0) return false;
    if (isStandardStream(path)) {
        // Only a regular file can be harmed: a terminal may well be standard input and output both.
        if (::fstat(1, &other) != 0 || !S_ISREG(other.st_mode)) return false;
    } else if (::stat(path, &other) != 0) {
        return false;
    }
    return input.st_dev == other.st_dev && input.st_ino == other.st_ino;
}

void InputFile::close() {
    if (descriptor >= 0 && owned) ::close(descriptor);
    descriptor = -1;
}

namespace {

// What a signal handler must undo; it can reach nothing but these. An output written in place
// is cut back through a descriptor of its own, after its writing descriptor has been made
// /dev/null's, so that no write of a worker lands after the cut.
volatile std::sig_atomic_t writingDescriptor = -1;   // in place: the descriptor the writes use
volatile std::sig_atomic_t cuttingDescriptor = -1;   // in place: another on the same file
volatile std::sig_atomic_t nullDescriptor = -1;
volatile std::sig_atomic_t removeTemporary = 0;      // a new file: removed, under this name
char temporaryName[PATH_MAX + 32];
// Writes that have been started and not ended, for the handler to wait for: a write already in
// the kernel would land after the cut.
std::atomic<int> writesUnderway{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads writesUnderway");

constexpr int kCutBackSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void undoAndDie(int signal) {
    if (removeTemporary) {
        ::unlink(temporaryName);   // a write that comes later lands in a file with no name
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
    // again, it is delivered as the handler returns and ends the program as usual.
    ::raise(signal);
}

void undoOnSignals() {
    for (const int signal : kCutBackSignals) {
        struct sigaction current {};
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = undoAndDie;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

void forgetOnSignals() {
    removeTemporary = 0;
    writingDescriptor = -1;
    if (cuttingDescriptor >= 0) ::close(cuttingDescriptor);
    cuttingDescriptor = -1;
}

// Counts a write as underway for as long as it lives.
class WriteUnderway {
public:
    WriteUnderway() { ++writesUnderway; }
    ~WriteUnderway() { --writesUnderway; }
    WriteUnderway(const WriteUnderway&) = delete;
    WriteUnderway& operator=(const WriteUnderway&) = delete;
};

// Writes all of bytes, as many write() calls as that takes; false, with errno, when one fails.
bool writeAll(int descriptor, const char* bytes, std::size_t count) {
    const WriteUnderway underway;
    while (count > 0) {
        const ssize_t n = ::write(descriptor, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// The file a name stands for, symbolic links followed, when it is a regular file with no
// other name; the name itself when nothing has it yet; nothing when the file is to be written
// as it is (a FIFO, a device, a file with other hard links, a link that leads nowhere).
std::optional<std::string> replaceableTarget(const char* name) {
    struct stat info {};
    if (::lstat(name, &info) != 0) return errno == ENOENT ? std::optional<std::string>(name) : std::nullopt;
    if (S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(name, resolved) || ::lstat(resolved, &info) != 0) return std::nullopt;
        if (!S_ISREG(info.st_mode) || info.st_nlink != 1) return std::nullopt;
        return std::string(resolved);
    }
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1) return std::nullopt;
    return std::string(name);
}

}  // namespace

// Collects small writes (the BMP header goes out a field at a time) and passes large ones
// straight to the file. After the first failed write, every later one fails too, so that the
// stream and finish() both report it.
class OutputFile::Buffer : public std::streambuf {
public:
    explicit Buffer(int descriptor) : descriptor(descriptor), bytes(new char[kCapacity]) {
        setp(bytes.get(), bytes.get() + kCapacity);
    }

    bool flushed() { return sync() == 0; }

protected:
    int_type overflow(int_type c) override {
        if (!flushed()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n < epptr() - pptr()) {
            std::memcpy(pptr(), s, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        if (!flushed() || !writeAll(descriptor, s, static_cast<std::size_t>(n))) {
            failed = true;
            return 0;
        }
        return n;
    }

    int sync() override {
        if (!failed && !writeAll(descriptor, pbase(), static_cast<std::size_t>(pptr() - pbase()))) failed = true;
        setp(bytes.get(), bytes.get() + kCapacity);
        return failed ? -1 : 0;
    }

private:
    static constexpr std::size_t kCapacity = std::size_t{64} << 10;
    int descriptor;
    std::unique_ptr<char[]> bytes;
    bool failed = false;
};

OutputFile::OutputFile(const char* name) {
    // A write past the file-size limit (ulimit -f) would otherwise kill the program with
    // SIGXFSZ, silently and with part of a picture left behind. Ignored, the write fails with
    // EFBIG, and the run ends as it does on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    if (isStandardStream(name)) {
        descriptor = 1;
    } else {
        owned = true;
        const std::optional<std::string> replaced = replaceableTarget(name);
        if (!replaced || !openNewBeside(*replaced)) {
            descriptor = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
            inPlace = descriptor >= 0;
        }
        if (descriptor < 0) return;
        if (inPlace) {
            nullDescriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            cuttingDescriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
            writingDescriptor = descriptor;
        }
        undoOnSignals();
    }
    buffer = std::make_unique<Buffer>(descriptor);
    out = std::make_unique<std::ostream>(buffer.get());
    struct stat info {};
    positional = owned && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

bool OutputFile::openNewBeside(const std::string& replaced) {
    const std::size_t slash = replaced.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : replaced.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? replaced : replaced.substr(slash + 1);
    std::string name = (slash == std::string::npos ? "" : directory) + "." + base + ".XXXXXX";
    if (name.size() >= sizeof temporaryName) return false;
    struct stat old {};
    const bool exists = ::stat(replaced.c_str(), &old) == 0;
    // A file this user may not write stays as it is: the open in place then says so.
    if (exists && ::access(replaced.c_str(), W_OK) != 0) return false;
    const int created = ::mkostemp(name.data(), O_CLOEXEC);
    if (created < 0) return false;
    bool kept = true;
    if (exists) {
        // The new file takes the old one's owner and mode; where it cannot (another's file),
        // the old file is written in place instead, keeping both.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(created, old.st_uid, old.st_gid) != 0)
            kept = false;
        kept = kept && ::fchmod(created, old.st_mode & 07777) == 0;
    } else {
        const mode_t mask = ::umask(0);   // read, and put back at once: no thread runs yet
        ::umask(mask);
        kept = ::fchmod(created, 0664 & ~mask) == 0;
    }
    if (!kept) {
        ::close(created);
        ::unlink(name.c_str());
        return false;
    }
    descriptor = created;
    target = replaced;
    temporary = name;
    std::memcpy(temporaryName, name.c_str(), name.size() + 1);
    removeTemporary = 1;
    return true;
}

bool OutputFile::writeAt(const char* bytes, std::size_t count, std::uint64_t offset) {
    const WriteUnderway underway;
    while (count > 0) {
        const ssize_t n = ::pwrite(descriptor, bytes, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            positionalWriteFailed = true;
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

void OutputFile::reserve(std::uint64_t bytes) {
#if defined(__linux__)
    // Not posix_fallocate, which writes zeros itself where the file system cannot allocate.
    // Not on a file written in place either: its size would claim the picture before it is whole.
    if (positional && !temporary.empty() && bytes > 0) {
        const int ignored = ::fallocate(descriptor, 0, 0, static_cast<off_t>(bytes));
        (void)ignored;
    }
#else
    (void)bytes;
#endif
}

void OutputFile::discard() {
    forgetOnSignals();
    if (!temporary.empty()) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
    } else {
        const int ignored = ::ftruncate(descriptor, 0);   // fails harmlessly where the output is no regular file
        (void)ignored;
        ::close(descriptor);
    }
    descriptor = -1;
}

OutputFile::~OutputFile() {
    if (descriptor >= 0 && owned) discard();
    if (nullDescriptor >= 0) ::close(nullDescriptor);
    nullDescriptor = -1;
}

std::ostream& OutputFile::stream() { return *out; }

bool OutputFile::finish() {
    if (!out->flush() || !buffer->flushed() || positionalWriteFailed) return false;   // the destructor undoes it
    if (!owned) {
        descriptor = -1;
        return true;
    }
    const int written = descriptor;
    descriptor = -1;
    if (::close(written) != 0) {   // a file system may report a failed write only here
        if (!temporary.empty()) ::unlink(temporary.c_str());
        forgetOnSignals();
        return false;
    }
    // From here on, the picture is whole.
    const bool renamed = temporary.empty() || ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!renamed) ::unlink(temporary.c_str());
    forgetOnSignals();
    return renamed;
}
