#ifndef HEATMAP_TEXT_INPUTKIND_H
#define HEATMAP_TEXT_INPUTKIND_H

#include <cstddef>
#include <string>
#include <string_view>

#include "input/bytes/DecompressingSource.h"

// What the first bytes of an input say it is: never its name. The bytes looked at are the
// first kFirstBytes, cut after the first line end (a line feed or a carriage return): a pipe
// may hold no more than that yet where its writer waits for this program, and a file and a
// pipe of the same bytes must be told apart the same way. Every magic below lies within them.
constexpr std::size_t kFirstBytes = 64;

// The part of bytes, the first bytes of an input, that the kinds are told by. A zip archive's
// are never cut at a line end: its header is binary, and the name of its first entry (which
// tells an .npz from a spreadsheet) lies beyond bytes that may be line ends.
std::string_view firstBytesOf(std::string_view bytes);

// Whether bytes, the start of an input as far as it has arrived, hold its first bytes whole:
// kFirstBytes of them, or the line end that cuts them.
bool holdsFirstBytes(std::string_view bytes);

// gzip (1f 8b) or zstd (28 b5 2f fd, or a skippable frame first), or neither.
Compression compressionOf(std::string_view first);

enum class InputKind {
    Text,           // counts text, a table or triplets, as the options say
    NotText,        // none of the formats below, and bytes no text holds
    Npy,            // \x93NUMPY
    Npz,            // a zip archive (PK\3\4), as numpy.savez writes: its first entry an .npy, or
                    // a name longer than the first bytes show
    Zip,            // a zip archive whose first entry is no .npy: a spreadsheet (.xlsx, .ods), say
    MatrixMarket,   // the banner %%MatrixMarket, after a byte-order mark if there is one
};

InputKind kindOf(std::string_view first);

// The rule kindOf tells text by, for any bytes: none is NUL, fewer than two are control
// characters, and the first is one a text may start with. Of more than the first bytes, it
// tells a binary file that passed for text by its first line.
bool looksLikeText(std::string_view bytes);

// "89 50 4e 47": the first of bytes, at most `most`, in hexadecimal, for a message that must
// not print them as they are.
std::string hexBytes(std::string_view bytes, std::size_t most = 4);

#endif
