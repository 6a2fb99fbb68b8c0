#ifndef HEATMAP_TESTS_SUPPORT_RUNCONVERTER_H
#define HEATMAP_TESTS_SUPPORT_RUNCONVERTER_H

#include <fcntl.h>

#include <string>
#include <vector>

#include "support/Files.h"   // readFile, which the process tests read their pictures with

// A fresh temporary directory, removed with everything in it when this goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::vector<std::string> names() const;   // what it holds, sorted, without . and ..

private:
    std::string dir;
};

// Runs the real heatmap program as a child process and collects what it did.
struct RunResult {
    int exitCode = -1;          // -1 if it did not exit normally
    std::string out;            // standard output
    std::string err;            // standard error
    bool outputExists = false;  // whether the output file exists afterwards
    std::string outputBytes;    // its contents
    std::string inputPath;      // set by runConverter: the input file's name as the program saw it
    int signal = 0;             // the signal that ended it, if one did
    bool timedOut = false;      // it was still running at the deadline and was killed
};

// How the child is set up beyond its arguments. By default standard input is /dev/null and
// standard output and error are captured into RunResult.
struct ChildSetup {
    std::string standardInput = "/dev/null";   // a path opened as descriptor 0
    int standardInputDescriptor = -1;          // or a descriptor of the parent's, such as a pipe's end
    std::string standardOutput;                // a path instead of the capture, such as /dev/full
    int standardOutputDescriptor = -1;         // or a descriptor of the parent's, such as a pipe's end
    int standardOutputFlags = O_WRONLY | O_CREAT | O_TRUNC;   // how it is opened: O_RDWR is the shell's 1<>, O_APPEND its >>
    std::string standardError;
    std::vector<int> closedDescriptors;        // of 0, 1 and 2: closed before the program starts
    std::vector<std::string> environment;      // NAME=value, added to the parent's
    unsigned long long addressSpaceBytes = 0;  // RLIMIT_AS, to show what the program allocates
    unsigned long long fileSizeBytes = 0;      // RLIMIT_FSIZE; SIGXFSZ keeps its default action, which kills
    unsigned long long openFiles = 0;          // RLIMIT_NOFILE, ulimit -n
};

// The program running as a child process, until wait() collects it.
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& args, const ChildSetup& setup = {},
                   const std::string& argv0 = "heatmap");
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    int pid() const { return child; }
    // Waits until the program ends, killing it after timeoutSeconds, and collects what it
    // did, with the contents of outputPath if that names a file.
    RunResult wait(const std::string& outputPath = "", double timeoutSeconds = 60);

private:
    TempDir capture;
    int child = -1;
};

// Runs the program with these arguments (not counting argv[0], which is argv0). A nonzero
// addressSpaceBytes limits the child's address space, to show what it allocates.
RunResult runProgram(const std::vector<std::string>& args, const std::string& outputPath = "",
                     const std::string& argv0 = "heatmap", unsigned long long addressSpaceBytes = 0);
RunResult runProgram(const std::vector<std::string>& args, const ChildSetup& setup, const std::string& outputPath);

// Whether the program under test was built with AddressSanitizer, whose shadow memory needs
// more address space than any limit a test would set.
bool builtWithAddressSanitizer();

// Runs the program with options before the two file names, on text written to in.txt in dir,
// into out.bmp there; inputPath is in.txt's path.
RunResult runOnText(const std::vector<std::string>& options, const std::string& text, TempDir& dir);

// Writes text to in.txt in a temporary directory and converts it to out.bmp, under an
// address-space limit as runProgram's if one is given.
RunResult runConverter(const std::string& text, unsigned long long addressSpaceBytes = 0);

#endif
