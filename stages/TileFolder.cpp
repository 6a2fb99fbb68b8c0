#include "stages/TileFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex failureLock;

// The folder part of path, with its slash, so that the hidden name is made beside it.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int descriptor, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= std::size_t(written);
    }
    return true;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

bool removeTree(const std::string& path) {
    // Depth first and without following links: a link inside is removed, never what it names.
    return ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

TileFolder::TileFolder(std::string target) : target(std::move(target)) {
    while (this->target.size() > 1 && this->target.back() == '/') this->target.pop_back();
    // A short hidden name, whatever the target's: the folder's name may be as long as the
    // file system allows, and .NAME.XXXXXX would then be longer.
    std::string name = folderOf(this->target) + "." + nameOf(this->target).substr(0, 200) + ".XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        remember("could not make a folder beside it");
        return;
    }
    path = buffer.data();
}

TileFolder::~TileFolder() {
    if (!path.empty()) removeTree(path);
}

void TileFolder::remember(const std::string& what) {
    const int error = errno;
    const std::lock_guard<std::mutex> held(failureLock);
    if (failure.empty()) failure = what + ": " + std::strerror(error);
}

bool TileFolder::makeFolder(const std::string& relative) {
    std::string made = path;
    for (std::size_t at = 0; at <= relative.size();) {
        const std::size_t slash = relative.find('/', at);
        const std::size_t end = slash == std::string::npos ? relative.size() : slash;
        made += "/" + relative.substr(at, end - at);
        if (::mkdir(made.c_str(), 0777) != 0 && errno != EEXIST) {
            remember("could not make the folder " + relative);
            return false;
        }
        at = end + 1;
    }
    return true;
}

bool TileFolder::writeFile(const std::string& relative, const char* bytes, std::size_t count) {
    const std::string file = path + "/" + relative;
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        remember("could not create " + relative);
        return false;
    }
    const bool written = writeAll(descriptor, bytes, count);
    if (!written) remember("could not write " + relative);
    // close() reports what the file system could not store on some systems (NFS): a failure
    // there is a failure to write the file.
    if (::close(descriptor) != 0 && written) {
        remember("could not write " + relative);
        return false;
    }
    return written;
}

int TileFolder::openSpool() {
    std::string name = path + "/.spool.XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int descriptor = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (descriptor < 0) {
        remember("could not make a spool file");
        return -1;
    }
    ::unlink(buffer.data());
    return descriptor;
}

bool TileFolder::commit(bool replace) {
    // The new folder's own permissions are those of a folder made with the user's umask, not
    // mkdtemp's 0700, which would keep others out of a pyramid meant to be shared.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path.c_str(), 0777 & ~mask);
    if (::rename(path.c_str(), target.c_str()) == 0) {   // no target, or an empty folder
        path.clear();
        return true;
    }
    if (!replace || (errno != ENOTEMPTY && errno != EEXIST)) {
        remember("could not put the new folder in its place");
        return false;
    }
    // The old folder steps aside under a hidden name, the new one takes its place, and only
    // then is the old one removed: at no moment is there neither.
    TileFolder old(target + ".old");
    if (!old.isOpen() || ::rename(target.c_str(), old.path.c_str()) != 0) {
        remember("could not move the old folder aside");
        return false;
    }
    if (::rename(path.c_str(), target.c_str()) != 0) {
        remember("could not put the new folder in its place");
        ::rename(old.path.c_str(), target.c_str());
        return false;
    }
    path.clear();
    return true;   // old's destructor removes the old pyramid
}
