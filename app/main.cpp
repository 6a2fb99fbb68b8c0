// heatmap: turns a matrix of numbers stored as text into a false-colour picture, a BMP or a PNG file.
#include "app/CommandLine.h"
#include "app/Conversion.h"
#include "app/StandardStreams.h"
#include "core/Storage.h"
#include "lib/FileConversion.h"

int main(int argc, char** argv) {
    makeStandardDescriptorsValid();
    shareOneHeapUnderAddressSpaceLimit();
    const CommandLine commandLine = parseCommandLine(argc, argv);   // prints "UNIX", or the help
    if (!commandLine.options) return finishStandardStreams(commandLine.exitStatus);
    return finishStandardStreams(convertFile(*commandLine.options, standardStreamsSink()));
}
