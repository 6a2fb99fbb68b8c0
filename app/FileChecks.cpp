/*
 * Asks about paths through stat, which follows symbolic links, and creates the output; a path that
 * cannot be examined counts as neither a directory nor the same file.
 */
#include "app/FileChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool isDirectory(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool isSameFile(const char* inputName, const char* outputName) {
    struct stat input {};
    struct stat output {};
    return ::stat(inputName, &input) == 0 && ::stat(outputName, &output) == 0 &&
           input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

bool openOutput(std::ofstream& output, const char* fileName) {
    // An ofstream alone would create the file with 0666 less the umask.
    const int fd = ::open(fileName, O_WRONLY | O_CREAT | O_TRUNC, 0664);
    if (fd < 0) return false;
    ::close(fd);
    // The file exists by now, so this second open leaves its mode alone.
    output.open(fileName, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(output);
}
