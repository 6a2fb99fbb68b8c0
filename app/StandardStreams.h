#ifndef HEATMAP_APP_STANDARDSTREAMS_H
#define HEATMAP_APP_STANDARDSTREAMS_H

// Standard input, output and error as a careful Unix tool treats them.

#include <string>

class MessageSink;

// Writes text and a line break to standard output (or standard error, see below), and flushes:
// through the calling thread's MessageSink, which for the program is these streams.
void printLine(const std::string& text);
void printText(const std::string& text);   // the same without the line break

// A line a successful run ends with (the range, the scale), where printLine writes it.
void printResult(const std::string& text);

// A warning, a note or a hint: a line on standard error, flushed.
void printWarning(const std::string& text);

// The sink that writes to standard output and standard error, as described here.
MessageSink& standardStreamsSink();

// From now on printLine writes to standard error: standard output carries the picture.
void sendMessagesToStandardError();

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Otherwise the first files
// the program opens would take those numbers, and its messages would be written into them.
void makeStandardDescriptorsValid();

// The exit status once standard output and standard error are flushed: status, or 1 when
// either could not be written (a full disk, a closed pipe), with a message on standard error
// where that can still be written. Messages lost are a failure, as a lost picture is.
int finishStandardStreams(int status);

#endif
