// heatmap: turns a matrix of numbers stored as text into a false-colour 24-bit BMP picture.
#include <new>

#include "app/Converter.h"
#include "app/FileChecks.h"
#include "image/BitmapImage.h"
#include "image/Paint.h"

namespace {

int convert(int argc, char** argv) {
    printLine("UNIX");
    if (argc != 3) return usage(argv[0]);
    std::ifstream input(argv[1]);
    if (!input || isDirectory(argv[1])) return couldNotOpen(argv[1]);
    if (isSameFile(argv[1], argv[2])) {   // creating the output would empty the input
        printLine(std::string("Input and output are the same file: ") + argv[2]);
        return 1;
    }
    std::ofstream output;
    if (!openOutput(output, argv[2])) return couldNotOpen(argv[2]);   // created, empty, before any input is read
    TextScanner scanner(input);
    const std::optional<Shape> shape = readShape(scanner, argv[1]);   // prints what was wrong
    if (!shape) return 1;
    ColorMap colors;
    Matrix<float> values(shape->rows, shape->columns);
    if (!readValues(scanner, colors, values, argv[1])) return 1;
    input.close();
    printRange(colors);
    BitmapImage picture(shape->rows, shape->columns);
    paint(values, colors, picture);
    picture.output(output);
    return finishWriting(output, argv[2]);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return convert(argc, argv);
    } catch (const std::bad_alloc&) {
        // Only reached after the argument count was checked, so argv[1] exists.
        printLine(std::string("Not enough memory to convert ") + argv[1]);
        return 1;
    }
}
