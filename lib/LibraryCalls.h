#ifndef HEATMAP_LIB_LIBRARYCALLS_H
#define HEATMAP_LIB_LIBRARYCALLS_H

// What every public call of the library does around its conversion: its options checked as
// the program checks them, its lines collected rather than printed, its workers.

#include <string>

#include "app/CommandLine.h"
#include "app/OptionChecks.h"
#include "core/Workers.h"
#include "heatmap/heatmap.h"
#include "lib/CollectedMessages.h"

// The options a call uses, or the OptionError that refuses them.
inline Options checkedOrThrown(const heatmap::Options& options, const char* input, const char* output) {
    Options checked;
    if (std::string problem = checkOptions(options, input, output, checked); !problem.empty())
        throw heatmap::OptionError(problem);
    return checked;
}

// Runs a call's conversion (returning the exit status) with its lines collected: its Report,
// or its Error.
template <class Conversion>
heatmap::Report collected(Conversion conversion) {
    CollectedMessages sink;
    int status = 1;
    {
        const MessageSink::Scope scope(sink);
        status = conversion();
    }
    if (status != 0) throw heatmap::Error(sink.failure());
    return sink.report();
}

// The workers a stream or an image is written on, which a file's conversion makes itself.
inline Workers workersFor(const Options& options) { return Workers(options.threads > 0 ? options.threads : availableCpus()); }

#endif
