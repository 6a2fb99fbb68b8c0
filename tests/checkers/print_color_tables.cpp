// Prints every named colour table, one entry a line as "NAME INDEX RED GREEN BLUE", for
// color_tables_check.py to compare with matplotlib. It goes through findColorTable, as the
// program will, so a name sent to the wrong data shows as well as wrong data.
#include <cstdio>
#include <optional>
#include <string>

#include "colormap/ColorTables.h"

int main() {
    for (const std::string& name : colorTableNames()) {
        const std::optional<ColorTable> table = findColorTable(name);
        if (!table) {
            std::fprintf(stderr, "%s is listed but does not resolve\n", name.c_str());
            return 1;
        }
        for (int k = 0; k < ColorMap::kEntries; ++k) {
            const ColorBytes& entry = table->entries[k];
            std::printf("%s %d %d %d %d\n", name.c_str(), k, entry.red, entry.green, entry.blue);
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
