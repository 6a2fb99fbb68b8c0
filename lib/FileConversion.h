#ifndef HEATMAP_LIB_FILECONVERSION_H
#define HEATMAP_LIB_FILECONVERSION_H

#include "app/CommandLine.h"
#include "app/MessageSink.h"

// The library's file conversion with the lines going to sink: the program calls it with its
// standard streams' sink, heatmap::convertFile with one that collects them. options are checked
// (the command line's, or checkOptions'). Returns the exit status.
int convertFile(const Options& options, MessageSink& sink);

#endif
