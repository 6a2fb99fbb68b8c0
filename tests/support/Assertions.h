#ifndef HEATMAP_TESTS_SUPPORT_ASSERTIONS_H
#define HEATMAP_TESTS_SUPPORT_ASSERTIONS_H

// Comparisons of whole files and pictures that say where they differ; == on two strings of
// hundreds of kilobytes says only that they do. Predicate-formatters, so that the message names
// both expressions:
//     EXPECT_PRED_FORMAT2(sameBytes, run.outputBytes, expected);
//     ASSERT_PRED_FORMAT2(samePlanes, read, written);
#include <gtest/gtest.h>

#include <string>

#include "support/Images.h"

// Equal strings of bytes; otherwise both lengths, the first offset where they differ and the
// bytes around it in hex.
::testing::AssertionResult sameBytes(const char* actualExpression, const char* expectedExpression,
                                     const std::string& actual, const std::string& expected);

// The same shape and the same three planes; otherwise the first differing plane, row and column.
::testing::AssertionResult samePlanes(const char* actualExpression, const char* expectedExpression,
                                      BitmapImage& actual, BitmapImage& expected);

#endif
