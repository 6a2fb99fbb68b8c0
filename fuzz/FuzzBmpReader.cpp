// Fuzzes the BMP reader: no file may crash it or make it read outside its planes, and every
// file it accepts must survive a write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "image/BitmapImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        BitmapImage image(in);
        std::ostringstream out;
        image.output(out);
        std::istringstream again(out.str());
        BitmapImage copy(again);
        if (copy.getRows() != image.getRows() || copy.getColumns() != image.getColumns()) std::abort();
        // A header may claim two billion rows of no pixels; walk rows only when they hold some.
        if (image.getColumns() == 0) return 0;
        for (int s = 0; s < image.getRows(); ++s)
            for (int c = 0; c < image.getColumns(); ++c)
                if (copy.redPlane().get(s, c) != image.redPlane().get(s, c) ||
                    copy.greenPlane().get(s, c) != image.greenPlane().get(s, c) ||
                    copy.bluePlane().get(s, c) != image.bluePlane().get(s, c))
                    std::abort();
    } catch (const BmpFormatError&) {
        // rejection is normal; any other exception escaping is a bug
    }
    return 0;
}
