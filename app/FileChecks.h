#ifndef HEATMAP_APP_FILECHECKS_H
#define HEATMAP_APP_FILECHECKS_H

#include <fstream>

// What the program checks about its two files before it reads a byte of either.

// A directory opens like a file on some systems, then reads as nothing at all.
bool isDirectory(const char* path);

// Whether the output path names the input file, which creating the output would empty.
bool isSameFile(const char* inputName, const char* outputName);

// Creates or truncates the output file; a new file gets 0664 less the umask.
bool openOutput(std::ofstream& output, const char* fileName);

#endif
