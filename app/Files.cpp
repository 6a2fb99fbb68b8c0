#include "app/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <streambuf>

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

// The output file that a signal must cut back, or -1. A signal handler can reach nothing else.
volatile std::sig_atomic_t unfinishedOutput = -1;

constexpr int kCutBackSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void cutBackAndDie(int signal) {
    if (unfinishedOutput >= 0) {
        const int ignored = ::ftruncate(unfinishedOutput, 0);
        (void)ignored;
    }
    // The handler was installed with SA_RESETHAND, so the signal's own action is back; raised
    // again, it is delivered as the handler returns and ends the program as usual.
    ::raise(signal);
}

void cutBackOnSignals(int descriptor) {
    unfinishedOutput = descriptor;
    for (const int signal : kCutBackSignals) {
        struct sigaction current {};
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = cutBackAndDie;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

// Writes all of bytes, as many write() calls as that takes; false, with errno, when one fails.
bool writeAll(int descriptor, const char* bytes, std::size_t count) {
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

OutputFile::OutputFile(const char* name)
    : descriptor(isStandardStream(name) ? 1 : ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664)),
      owned(descriptor != 1) {
    if (descriptor < 0) return;
    // A write past the file-size limit (ulimit -f) would otherwise kill the program with
    // SIGXFSZ, silently and with part of a picture left behind. Ignored, the write fails with
    // EFBIG, and the run ends as it does on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    buffer = std::make_unique<Buffer>(descriptor);
    out = std::make_unique<std::ostream>(buffer.get());
    if (owned) cutBackOnSignals(descriptor);
    struct stat info {};
    positional = owned && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

bool OutputFile::writeAt(const char* bytes, std::size_t count, std::uint64_t offset) {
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

OutputFile::~OutputFile() {
    if (descriptor < 0 || !owned) return;
    unfinishedOutput = -1;
    const int ignored = ::ftruncate(descriptor, 0);   // fails harmlessly where the output is no regular file
    (void)ignored;
    ::close(descriptor);
}

std::ostream& OutputFile::stream() { return *out; }

bool OutputFile::finish() {
    if (!out->flush() || !buffer->flushed() || positionalWriteFailed) return false;   // the destructor cuts the file back
    unfinishedOutput = -1;                                      // from here on, the picture is whole
    const int whole = descriptor;
    descriptor = -1;
    return !owned || ::close(whole) == 0;
}
