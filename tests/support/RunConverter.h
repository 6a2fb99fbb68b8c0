#ifndef HEATMAP_TESTS_SUPPORT_RUNCONVERTER_H
#define HEATMAP_TESTS_SUPPORT_RUNCONVERTER_H

#include <string>
#include <vector>

// Runs the real heatmap program as a child process and collects what it did.
struct RunResult {
    int exitCode = -1;          // -1 if it did not exit normally
    std::string out;            // standard output
    std::string err;            // standard error
    bool outputExists = false;  // whether the output file exists afterwards
    std::string outputBytes;    // its contents
    std::string inputPath;      // set by runConverter: the input file's name as the program saw it
};

// A fresh temporary directory, removed with everything in it when this goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;

private:
    std::string dir;
};

std::string readFile(const std::string& path);

// Runs the program with these arguments (not counting argv[0], which is argv0). A nonzero
// addressSpaceBytes limits the child's address space, to show what it allocates.
RunResult runProgram(const std::vector<std::string>& args, const std::string& outputPath = "",
                     const std::string& argv0 = "heatmap", unsigned long long addressSpaceBytes = 0);

// Whether the program under test was built with AddressSanitizer, whose shadow memory needs
// more address space than any limit a test would set.
bool builtWithAddressSanitizer();

// Writes text to in.txt in a temporary directory and converts it to out.bmp, under an
// address-space limit as runProgram's if one is given.
RunResult runConverter(const std::string& text, unsigned long long addressSpaceBytes = 0);

#endif
