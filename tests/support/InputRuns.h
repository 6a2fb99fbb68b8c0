#ifndef HEATMAP_TESTS_SUPPORT_INPUTRUNS_H
#define HEATMAP_TESTS_SUPPORT_INPUTRUNS_H

// The program run as a process on input bytes given either way it takes them: as a file, or
// through a pipe on standard input ("-"), so that a test of a format runs both with one call.
// The messages name the input; withInputName makes the pipe's "standard input" and a file's
// path one placeholder, {in}, so that one expected text serves both.
#include <optional>
#include <string>
#include <vector>

#include "support/Pipes.h"
#include "support/Placeholders.h"
#include "support/RunConverter.h"

enum class GivenAs { File, Pipe };

inline const char* givenAsText(GivenAs way) { return way == GivenAs::File ? "from a file" : "from a pipe"; }

// Converts bytes to the file output in dir with the options before the two names; a file
// input is written as inputName there. The output holds outputBefore first, where that is
// given, to show what a failed run leaves.
inline RunResult runOnBytes(const TempDir& dir, const std::string& bytes, GivenAs way,
                            const std::vector<std::string>& options, const std::string& inputName = "in.data",
                            const std::optional<std::string>& outputBefore = std::nullopt,
                            const std::string& output = "out.bmp") {
    if (outputBefore) dir.write(output, *outputBefore);
    std::vector<std::string> args = options;
    ChildSetup setup;
    std::optional<FedPipe> fed;
    if (way == GivenAs::File) {
        dir.write(inputName, bytes);
        args.push_back(dir.path(inputName));
    } else {
        fed.emplace(bytes, PipeFeed::inPieces(65536));
        setup.standardInputDescriptor = fed->descriptor();
        args.push_back("-");
    }
    args.push_back(dir.path(output));
    RunningProgram program(args, setup);
    if (fed) fed->closeReadEnd();   // the program's is then the only reading end
    RunResult run = program.wait(dir.path(output));
    run.inputPath = way == GivenAs::File ? dir.path(inputName) : "standard input";
    return run;
}

// The run's standard output or error with the input's name as {in}.
inline std::string withInputName(const std::string& text, const RunResult& run) {
    return substituted(text, run.inputPath, "{in}");
}

#endif
