/*
 * Runs the built program as a child process and gathers what it leaves behind: exit code, both
 * standard streams and, if asked for, its output file. Each run captures the streams in a
 * temporary directory of its own, removed when the run's function returns, so everything is read
 * into the result before that. The one-text form adds a second such directory for input and
 * picture, then goes through the general one.
 */
#include "RunConverter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in this very string, which then
    // holds the real name.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/heatmap-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir() {
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) { /* best effort */ }
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

RunResult runProgram(const std::vector<std::string>& args, const std::string& outputPath,
                     const std::string& argv0) {
    TempDir capture;
    const std::string outPath = capture.path("stdout");
    const std::string errPath = capture.path("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files, unlike pipes, cannot fill up and block the child while the parent sits in waitpid.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> argvStrings{argv0};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers go into argvStrings, which must stay unchanged until the spawn.
    for (std::string& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, HEATMAP_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("could not start " HEATMAP_EXE);
    int status = 0;
    waitpid(pid, &status, 0);

    RunResult result;
    // Exit status 1 gives 1; death by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    struct stat info {};
    if (!outputPath.empty() && stat(outputPath.c_str(), &info) == 0) {
        result.outputExists = true;
        result.outputBytes = readFile(outputPath);
    }
    return result;
}

RunResult runConverter(const std::string& text) {
    TempDir dir;
    dir.write("in.txt", text);
    RunResult result = runProgram({dir.path("in.txt"), dir.path("out.bmp")}, dir.path("out.bmp"));
    // For comparing with messages only: the file is gone once this returns.
    result.inputPath = dir.path("in.txt");
    return result;
}
