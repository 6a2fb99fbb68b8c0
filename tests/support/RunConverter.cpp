/*
 * Starts the program under test as a child process with chosen streams, environment and limits,
 * and gathers what it left behind. The RunningProgram constructor forks and the child replaces
 * itself with the program, while wait polls for its end and then reads the captured streams and
 * the output file into a RunResult. The runProgram overloads do both in one call. runConverter and
 * runOnText also write the input text into a TempDir first and pass its paths as arguments.
 */
#include "support/RunConverter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in place, so pattern has to
    // be a modifiable string and holds the real name only afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/heatmap-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir() {
    // The quotes keep a path with spaces in one piece for the shell.
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) { /* best effort */ }
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    // Binary, and written by length, so that line ends and zero bytes arrive unchanged. A file of
    // that name is replaced.
    std::ofstream out(path(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> found;
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") found.push_back(name);
        }
        closedir(listing);
    }
    // readdir promises no order; sorting lets tests compare the list directly. A directory that
    // cannot be opened gives an empty list.
    std::sort(found.begin(), found.end());
    return found;
}

namespace {

void openAs(const std::string& path, int flags, int descriptor) {
    const int opened = open(path.c_str(), flags, 0644);
    // This runs in the forked child, where _exit skips the destructors and the stdio buffers
    // copied from the parent: a TempDir destroyed here would delete the parent's directory.
    if (opened < 0 || dup2(opened, descriptor) < 0) _exit(126);
    // When the wanted number was free, open may return it at once; closing it then would close the
    // stream just set up.
    if (opened != descriptor) close(opened);
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& args, const ChildSetup& setup,
                               const std::string& argv0) {
    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    std::vector<std::string> argvStrings{argv0};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into argvStrings, which must not change or grow from here until execve.
    for (std::string& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentStrings;
    for (char** e = environ; *e; ++e) environmentStrings.emplace_back(*e);
    environmentStrings.insert(environmentStrings.end(), setup.environment.begin(), setup.environment.end());
    std::vector<char*> envp;
    for (std::string& s : environmentStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string outPath = setup.standardOutput.empty() ? capture.path("stdout") : setup.standardOutput;
    const std::string errPath = setup.standardError.empty() ? capture.path("stderr") : setup.standardError;

    child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    // The parent is done here. The child goes on below and never returns: it becomes the program,
    // or exits with 126 when its setup fails and 127 when execve does.
    if (child != 0) return;
    if (setup.standardInputDescriptor >= 0) {
        if (dup2(setup.standardInputDescriptor, 0) < 0) _exit(126);
    } else {
        openAs(setup.standardInput, O_RDONLY, 0);
    }
    if (setup.standardOutputDescriptor >= 0) {
        if (dup2(setup.standardOutputDescriptor, 1) < 0) _exit(126);
    } else {
        openAs(outPath, setup.standardOutputFlags, 1);
    }
    openAs(errPath, O_WRONLY | O_CREAT | O_TRUNC, 2);
    // After the redirections, so that a test can list 0, 1 or 2 to start the program without that
    // stream.
    for (const int descriptor : setup.closedDescriptors) close(descriptor);
    // A signal that dumps core (SIGQUIT, SIGSEGV) must not leave a core file where the tests run.
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Limits survive execve and so bind the program itself. In this and the next two settings, 0
    // leaves the inherited limit alone, and the hard limit is lowered with the soft one.
    if (setup.addressSpaceBytes) {
        const struct rlimit limit = {setup.addressSpaceBytes, setup.addressSpaceBytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (setup.fileSizeBytes) {
        const struct rlimit limit = {setup.fileSizeBytes, setup.fileSizeBytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (setup.openFiles) {
        // The limit counts every descriptor: only the standard three go with the program.
        for (int descriptor = 3; descriptor < 1024; ++descriptor) close(descriptor);
        const struct rlimit limit = {setup.openFiles, setup.openFiles};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    execve(HEATMAP_EXE, argv.data(), envp.data());
    _exit(127);
}

RunningProgram::~RunningProgram() {
    if (child > 0) {   // not collected: do not leave it running
        kill(child, SIGKILL);
        // Collects the killed child, which would otherwise stay behind as a zombie while the tests
        // run.
        waitpid(child, nullptr, 0);
    }
}

RunResult RunningProgram::wait(const std::string& outputPath, double timeoutSeconds) {
    RunResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // With WNOHANG, waitpid returns 0 as long as the child runs. Polling every 2 ms allows for a
    // deadline, which a blocking wait has not.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(child, SIGKILL);
            // Blocks only until the kill takes effect. A run ended this way normally reports exit
            // code -1 and signal SIGKILL.
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The child is collected and its number may go to another process, so the destructor must not
    // kill it.
    child = -1;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Read only now that the child has ended, so what it wrote is complete.
    result.out = readFile(capture.path("stdout"));
    result.err = readFile(capture.path("stderr"));
    struct stat info {};
    if (!outputPath.empty() && stat(outputPath.c_str(), &info) == 0) {
        // Tells an empty output file from a missing one, as outputBytes is empty for both.
        result.outputExists = true;
        result.outputBytes = readFile(outputPath);
    }
    return result;
}

RunResult runProgram(const std::vector<std::string>& args, const ChildSetup& setup, const std::string& outputPath) {
    // The temporary lives until wait has returned, so the captured files are still there when it
    // reads them.
    return RunningProgram(args, setup).wait(outputPath);
}

RunResult runProgram(const std::vector<std::string>& args, const std::string& outputPath, const std::string& argv0,
                     unsigned long long addressSpaceBytes) {
    ChildSetup setup;
    setup.addressSpaceBytes = addressSpaceBytes;
    return RunningProgram(args, setup, argv0).wait(outputPath);
}

RunResult runConverter(const std::string& text, unsigned long long addressSpaceBytes) {
    TempDir dir;
    dir.write("in.txt", text);
    RunResult result =
        runProgram({dir.path("in.txt"), dir.path("out.bmp")}, dir.path("out.bmp"), "heatmap", addressSpaceBytes);
    // The directory goes when this function returns. The path serves for matching messages that
    // name the file, not for opening it.
    result.inputPath = dir.path("in.txt");
    return result;
}

// GCC defines a macro for this, while Clang answers through __has_feature. That test sits in an
// #if of its own because a compiler without __has_feature could not parse it. AddressSanitizer
// reserves terabytes of address space, which does not go together with a small addressSpaceBytes.
bool builtWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Unlike runConverter, leaves both files in the caller's dir for further checks. The names are the
// same in each call, so an out.bmp already in dir counts as output even if this run writes none.
RunResult runOnText(const std::vector<std::string>& options, const std::string& text, TempDir& dir) {
    dir.write("in.txt", text);
    std::vector<std::string> args = options;
    args.push_back(dir.path("in.txt"));
    args.push_back(dir.path("out.bmp"));
    RunResult run = runProgram(args, dir.path("out.bmp"));
    run.inputPath = dir.path("in.txt");
    return run;
}
