// Fuzzes the BMP reader: no file may crash it or make it read outside its planes, and every
// file it accepts must survive a write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "image/BitmapImage.h"
#include "support/Images.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        BitmapImage image(in);
        std::istringstream again(bytesOf(image));
        BitmapImage copy(again);
        if (!samePlanes(copy, image)) std::abort();   // the shape too; rows without pixels are not walked
    } catch (const BmpFormatError&) {
        // rejection is normal; any other exception escaping is a bug
    }
    return 0;
}
