#ifndef HEATMAP_APP_ENDINGSIGNALS_H
#define HEATMAP_APP_ENDINGSIGNALS_H

#include <string>

// What a signal that ends the program undoes before it does so: a named new file is removed,
// a file written in place is cut back to 0 bytes. Every signal whose default action ends the
// program is caught (SIGINT, SIGTERM, SIGHUP, SIGPIPE from a closed standard output, SIGQUIT,
// SIGUSR1, SIGALRM, SIGXCPU, the real-time signals, ...), all but those the caller ignores
// (nohup, a background job) or that a handler of someone else's already takes (a sanitizer's);
// after the undoing, the signal ends the program as it would have without this. SIGKILL
// cannot be caught: a new file written without a name (O_TMPFILE) is the one that survives
// nothing of it.

// Installs the handler; more than one call changes nothing.
void undoOnEndingSignals();

// From now on, a signal removes the file of this name.
void removeOnSignal(const std::string& name);

// From now on, a signal cuts back the file written through descriptor: first the descriptor is
// made /dev/null's, so that no write that comes later lands, then the file is cut through a
// descriptor of its own.
void cutBackOnSignal(int descriptor);

// Nothing to undo any more.
void forgetOnSignals();

// Counts a write as underway for as long as it lives: a signal waits for the writes already in
// the kernel before it cuts a file back, else they would land after the cut.
class WriteUnderway {
public:
    WriteUnderway();
    ~WriteUnderway();
    WriteUnderway(const WriteUnderway&) = delete;
    WriteUnderway& operator=(const WriteUnderway&) = delete;
};

#endif
