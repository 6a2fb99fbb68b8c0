#ifndef HEATMAP_TEXT_CHARACTERS_H
#define HEATMAP_TEXT_CHARACTERS_H

// The character classes of the number grammar, in the C locale whatever the process's locale.
// Neither holds for the NUL byte that ends the text in the reading buffer, which is what lets
// the readers' loops run without a bounds test of their own.

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Blank, tab, line feed, vertical tab, form feed and carriage return.
inline bool isSpace(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }

#endif
