// A header's fields as the names of a table's columns: split as the rows are, a field quoted
// only where it opens with a quote, the quotes of such a field taken off and its doubled
// quotes made one, as the CSV writers of pandas and R mean them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/formats/TableLayout.h"

namespace {

struct HeaderCase {
    const char* line;
    char delimiter;
    std::vector<std::string> names;
};

TEST(TableLayout, HeaderFieldsAreTheNamesAsWritten) {
    const HeaderCase cases[] = {
        {",a,b", ',', {"", "a", "b"}},
        {"\"\",\"x\",\"y z\"", ',', {"", "x", "y z"}},
        {"\"a,b\",c", ',', {"a,b", "c"}},
        {"\"say \"\"hi\"\"\",c", ',', {"say \"hi\"", "c"}},
        // A quote inside an unquoted field is one of its characters; it must not hide the
        // delimiters after it and join the rest of the line into one name.
        {",a\"b,y", ',', {"", "a\"b", "y"}},
        {"x,5\",y\"", ',', {"x", "5\"", "y\""}},
        {"  \"p q\"  ,r", ',', {"p q", "r"}},
        {"a\tb\"c\td", '\t', {"a", "b\"c", "d"}},
        {"one tw\"o three", ' ', {"one", "tw\"o", "three"}},
    };
    for (const HeaderCase& c : cases) EXPECT_EQ(labelFieldsOf(c.line, c.delimiter), c.names) << c.line;
}

}  // namespace
