#ifndef HEATMAP_TESTS_SUPPORT_NAMEDCASE_H
#define HEATMAP_TESTS_SUPPORT_NAMEDCASE_H

// Readable names for the cases of a parameterised test. A case type derives from NamedCase,
// its table starts each case with the name, and the suite is instantiated with CaseName():
//     struct RangeCase : NamedCase { const char* text; const char* rangeLine; };
//     const RangeCase kRangeCases[] = {{"SignEndsANumber", "1 3 1-2 .5", "Min: -2 Max: 1"}};
//     INSTANTIATE_TEST_SUITE_P(Text, RangeLine, ::testing::ValuesIn(kRangeCases), CaseName());
// The test is then called IsPrintedAfterReading/SignEndsANumber, and GoogleTest prints the
// parameter as its name too; otherwise the test list (which CTest reads) shows the case's raw
// bytes.
#include <ostream>
#include <string>

struct NamedCase {
    // Not explicit, so that a table's braces hold the name as a plain first field.
    NamedCase(const char* caseName) : name(caseName) {}
    const char* name;   // letters, digits and underscores only: it becomes part of a test name
};

inline std::ostream& operator<<(std::ostream& out, const NamedCase& c) { return out << c.name; }

// The name generator for INSTANTIATE_TEST_SUITE_P.
struct CaseName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const { return info.param.name; }
};

#endif
