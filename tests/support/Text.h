#ifndef HEATMAP_TESTS_SUPPORT_TEXT_H
#define HEATMAP_TESTS_SUPPORT_TEXT_H

// The character classes of the number grammar, spelled out apart from the reader's own so that
// a check against them can catch the reader's mistakes. Plain comparisons: <cctype> would
// follow the locale, and the grammar does not.

// Space, tab, line feed, vertical tab, form feed and carriage return.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

#endif
