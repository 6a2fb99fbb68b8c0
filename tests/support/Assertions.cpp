/*
 * Turns a comparison of two byte strings or two pictures into a GoogleTest result whose failure
 * text says where they part. For bytes, the first mismatch fixes one window of offsets, and both
 * strings are printed over that window so the rows can be read against each other. For pictures,
 * the search and its wording come from planeDifference.
 */
#include "support/Assertions.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "support/Bytes.h"

namespace {

// The sixteen bytes from offset from, the one at offset at in brackets ("C8 66 [02] 00 00"); at
// the end of the bytes, "[end]" marks where they stop.
std::string bytesAround(const std::string& bytes, std::size_t from, std::size_t at) {
    std::string text = hex(bytes.substr(from, at - from));
    if (!text.empty()) text += ' ';
    text += at < bytes.size() ? '[' + hex(bytes.substr(at, 1)) + ']' : std::string("[end]");
    // With from 2 and at 10 this asks for 7 bytes: 8 before, 1 in brackets, 7 after. The min
    // matters when at equals the size, since substr throws for a start past the end.
    const std::string after = hex(bytes.substr(std::min(at + 1, bytes.size()), from + 15 - at));
    if (!after.empty()) text += ' ' + after;
    return text;
}

}  // namespace

::testing::AssertionResult sameBytes(const char* actualExpression, const char* expectedExpression,
                                     const std::string& actual, const std::string& expected) {
    // The four-iterator form stops at the shorter string's end, so a string that is a prefix of
    // the other differs at its own length.
    const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (a == actual.end() && e == expected.end()) return ::testing::AssertionSuccess();
    const std::size_t at = static_cast<std::size_t>(a - actual.begin());
    // Offsets are unsigned, so at - 8 would wrap for a difference in the first eight bytes.
    const std::size_t from = at < 8 ? 0 : at - 8;
    // The two lines of bytes start in one column, whatever the lengths of the expressions.
    const std::size_t width = std::max(std::strlen(actualExpression), std::strlen(expectedExpression));
    const auto label = [width](const char* expression) {
        return expression + std::string(width - std::strlen(expression), ' ');
    };
    return ::testing::AssertionFailure()
           << actualExpression << " (" << actual.size() << " bytes) and " << expectedExpression << " ("
           << expected.size() << " bytes) differ first at offset " << at << "; from offset " << from << ":\n  "
           << label(actualExpression) << "  " << bytesAround(actual, from, at) << "\n  " << label(expectedExpression)
           << "  " << bytesAround(expected, from, at);
}

::testing::AssertionResult samePlanes(const char* actualExpression, const char* expectedExpression,
                                      BitmapImage& actual, BitmapImage& expected) {
    const std::string difference = planeDifference(actual, expected);
    if (difference.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actualExpression << " differs from " << expectedExpression << " first in "
                                         << difference;
}
