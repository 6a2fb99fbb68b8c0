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

#include "app/EndingSignals.h"

namespace {

bool isStandardStream(const char* name) { return std::strcmp(name, "-") == 0; }

// Whether name opens what descriptor 1 is open on, and that is a file or stream the picture
// and the messages could be mixed in: a regular file, or with fileToo false, anything else.
bool namesStandardOutput(const char* name, bool fileToo) {
    struct stat named {};
    struct stat standard {};
    if (::stat(name, &named) != 0 || ::fstat(1, &standard) != 0) return false;
    if (named.st_dev != standard.st_dev || named.st_ino != standard.st_ino) return false;
    if (S_ISREG(standard.st_mode)) return fileToo;
    return S_ISFIFO(standard.st_mode) || S_ISSOCK(standard.st_mode) || ::isatty(1) == 1;
}

}  // namespace

bool isStandardOutput(const char* name) { return isStandardStream(name) || namesStandardOutput(name, true); }

bool isThereButNotARegularFile(const char* name) {
    struct stat info {};
    return ::stat(name, &info) == 0 && !S_ISREG(info.st_mode);
}

int descriptorShortage() {
    const int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (spare >= 0) {
        ::close(spare);
        return 0;
    }
    return errno == EMFILE || errno == ENFILE ? errno : 0;
}

InputFile::InputFile(const char* name) {
    owned = !isStandardStream(name);
    descriptor = owned ? ::open(name, O_RDONLY | O_CLOEXEC) : 0;
    if (descriptor < 0) {
        error = errno;
        return;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close();
    }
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

// The name a symbolic link that leads nowhere would create, its links followed one at a time
// (realpath gives up on a missing file); nothing where a link cannot be read or they loop.
std::optional<std::string> danglingTarget(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {   // the kernel's own limit on links in a row
        char link[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof link) return std::nullopt;
        const std::size_t slash = path.rfind('/');
        const std::string next(link, static_cast<std::size_t>(length));
        if (next[0] == '/' || slash == std::string::npos) {
            path = next;
        } else {
            path.resize(slash + 1);   // the link's folder, which a relative link is read from
            path += next;
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? std::optional<std::string>(path) : std::nullopt;
        if (!S_ISLNK(info.st_mode)) return std::nullopt;
    }
    return std::nullopt;
}

// The file a name stands for, symbolic links followed, when it is a regular file with no
// other name; the name itself when nothing has it yet, or the name a link that leads nowhere
// would create; nothing when the file is to be written as it is (a FIFO, a device, a file
// with other hard links).
std::optional<std::string> replaceableTarget(const char* name) {
    struct stat info {};
    if (::lstat(name, &info) != 0) return errno == ENOENT ? std::optional<std::string>(name) : std::nullopt;
    if (S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(name, resolved)) return errno == ENOENT ? danglingTarget(name) : std::nullopt;
        if (::lstat(resolved, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) return std::nullopt;
        return std::string(resolved);
    }
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1) return std::nullopt;
    return std::string(name);
}

// ".BASE.XXXXXX" in the target's directory, BASE cut short where the whole would pass the
// longest name the directory takes (255 bytes on most file systems): a hidden name for a
// target of 248 bytes would not be made at all.
std::string hiddenPattern(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    long longest = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = NAME_MAX;
    const std::size_t room = longest > 8 ? static_cast<std::size_t>(longest) - 8 : 1;   // 8: "." and ".XXXXXX"
    return (slash == std::string::npos ? "" : directory) + "." + base.substr(0, room) + ".XXXXXX";
}

// A new file in the target's directory that has no name until it is linked in (O_TMPFILE);
// -1 where the file system has no such files (EOPNOTSUPP, or EISDIR or EINVAL from a kernel
// that does not know them), or where /proc, through which it gets its name, is missing.
int openUnnamedBeside(const std::string& target) {
#if defined(O_TMPFILE)
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int created = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (created < 0) return -1;
    struct stat info {};
    if (::stat(("/proc/self/fd/" + std::to_string(created)).c_str(), &info) == 0) return created;
    ::close(created);
#else
    (void)target;
#endif
    return -1;
}

// The pattern with its Xs replaced by letters and digits, a new choice on every call: linkat
// has no mkostemp of its own, and a name already taken is tried again.
std::string withRandomEnd(std::string pattern) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static unsigned long long state = 0;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    state = state * 6364136223846793005ull + static_cast<unsigned long long>(now.tv_nsec) +
            (static_cast<unsigned long long>(::getpid()) << 32) + 1442695040888963407ull;
    unsigned long long bits = state;
    for (std::size_t k = pattern.size() - 6; k < pattern.size(); ++k, bits /= 62) pattern[k] = kLetters[bits % 62];
    return pattern;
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
    // A regular file on descriptor 1 is replaced by name as any other: written as it is, a file
    // opened with 1<> would keep the old picture's tail, and one with >> the old picture.
    if (isStandardStream(name) || namesStandardOutput(name, false)) {
        descriptor = 1;
    } else {
        owned = true;
        const std::optional<std::string> replaced = replaceableTarget(name);
        if (!replaced || !openNewBeside(*replaced)) {
            descriptor = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
            error = errno;
            inPlace = descriptor >= 0;
        }
        if (descriptor < 0) return;
        if (inPlace) cutBackOnSignal(descriptor);
        undoOnEndingSignals();
    }
    buffer = std::make_unique<Buffer>(descriptor);
    out = std::make_unique<std::ostream>(buffer.get());
    struct stat info {};
    positional = owned && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

bool OutputFile::openNewBeside(const std::string& replaced) {
    struct stat old {};
    const bool exists = ::stat(replaced.c_str(), &old) == 0;
    // A file this user may not write stays as it is: the open in place then says so.
    if (exists && ::access(replaced.c_str(), W_OK) != 0) return false;
    std::string pattern = hiddenPattern(replaced);
    int created = openUnnamedBeside(replaced);
    const bool withoutName = created >= 0;
    std::string name = pattern;
    if (!withoutName) created = ::mkostemp(name.data(), O_CLOEXEC);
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
        if (!withoutName) ::unlink(name.c_str());
        return false;
    }
    descriptor = created;
    unnamed = withoutName;
    target = replaced;
    hidden = pattern;
    if (!unnamed) {
        temporary = name;
        removeOnSignal(temporary);
    }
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
    if (positional && !target.empty() && bytes > 0) {
        const int ignored = ::fallocate(descriptor, 0, 0, static_cast<off_t>(bytes));
        (void)ignored;
    }
#else
    (void)bytes;
#endif
}

void OutputFile::discard() {
    forgetOnSignals();
    if (!target.empty()) {
        ::close(descriptor);   // an unnamed file goes with its last descriptor
        if (!temporary.empty()) ::unlink(temporary.c_str());
    } else {
        const int ignored = ::ftruncate(descriptor, 0);   // fails harmlessly where the output is no regular file
        (void)ignored;
        ::close(descriptor);
    }
    descriptor = -1;
}

OutputFile::~OutputFile() {
    if (descriptor >= 0 && owned) discard();
}

std::ostream& OutputFile::stream() { return *out; }

bool OutputFile::linkIn() {
    const std::string from = "/proc/self/fd/" + std::to_string(descriptor);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = withRandomEnd(hidden);
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            // A signal from here until the rename removes the name again. (One that comes
            // within the few instructions before this would leave it: nothing else can.)
            temporary = name;
            removeOnSignal(temporary);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool OutputFile::finish() {
    if (!out->flush() || !buffer->flushed() || positionalWriteFailed) return false;   // the destructor undoes it
    if (!owned) {
        descriptor = -1;
        return true;
    }
    if (unnamed && !linkIn()) return false;   // the destructor closes it, and it is gone
    const int written = descriptor;
    descriptor = -1;
    if (::close(written) != 0) {   // a file system may report a failed write only here
        if (!temporary.empty()) ::unlink(temporary.c_str());
        forgetOnSignals();
        return false;
    }
    // From here on, the picture is whole.
    const bool renamed = target.empty() || ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!renamed) ::unlink(temporary.c_str());
    forgetOnSignals();
    return renamed;
}
