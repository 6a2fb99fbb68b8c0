/*
 * Copies a source into a nameless temporary file and leaves its descriptor at offset 0. The
 * constructor does all the work: it creates the file, copies blocks until a read returns 0, then
 * rewinds. The object owns the descriptor, and the system frees the file's space once it is
 * closed.
 */
#include "input/bytes/SpooledText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kCopyBytes = std::size_t(1) << 20;

}  // namespace

SpooledText::SpooledText(ByteSource& source) {
    const char* tmpdir = std::getenv("TMPDIR");
    directory = tmpdir && *tmpdir ? tmpdir : "/tmp";
    create();
    try {
        const std::unique_ptr<char[]> buffer(new char[kCopyBytes]);
        for (std::size_t got; (got = source.read(buffer.get(), kCopyBytes)) > 0;) write(buffer.get(), got);
        if (::lseek(file, 0, SEEK_SET) != 0) fail();
    } catch (...) {
        ::close(file);
        // The destructor does not run when a constructor throws, so the descriptor has to be
        // closed here.
        throw;
    }
}

SpooledText::~SpooledText() { ::close(file); }

void SpooledText::create() {
    file = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0) return;
    // A file system without unnamed files: a named one, unnamed at once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail();
    std::string path = directory + "/heatmap-text.XXXXXX";
    // mkostemp writes the chosen name into path, which the unlink then uses.
    file = ::mkostemp(path.data(), O_CLOEXEC);
    if (file < 0) fail();
    ::unlink(path.c_str());
}

void SpooledText::write(const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(file, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
        }
        // A write may take fewer bytes than asked, so the loop goes on from the first one not
        // written.
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

void SpooledText::fail() const { throw SpoolError("in " + directory + ": " + std::strerror(errno)); }
