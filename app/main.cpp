// heatmap: turns a matrix of numbers stored as text into a false-colour 24-bit BMP picture.
#include <new>

#include "app/Converter.h"
#include "app/Files.h"
#include "app/StandardStreams.h"
#include "image/BitmapImage.h"
#include "image/Paint.h"

namespace {

int convert(int argc, char** argv) {
    printLine("UNIX");
    if (argc != 3) return usage(argv[0]);
    InputFile input(argv[1]);
    if (!input.isOpen()) return couldNotOpen(argv[1]);
    if (input.isAlso(argv[2])) {   // creating the output would empty the input
        printLine(std::string("Input and output are the same file: ") + argv[2]);
        return 1;
    }
    OutputFile output(argv[2]);   // created, empty, before any input is read
    if (!output.isOpen()) return couldNotOpen(argv[2]);
    DescriptorSource text(input.getDescriptor());
    TextScanner scanner(text);
    scanner.skipByteOrderMark();
    const std::optional<Shape> shape = readShape(scanner, argv[1]);   // prints what was wrong
    if (!shape) return 1;
    ColorMap colors;
    Matrix<float> values(shape->rows, shape->columns);
    if (!readValues(scanner, colors, values, argv[1])) return 1;
    input.close();
    printRange(colors);
    BitmapImage picture(shape->rows, shape->columns);
    paint(values, colors, picture);
    picture.output(output.stream());
    return finishWriting(output, argv[2]);
}

}  // namespace

int main(int argc, char** argv) {
    makeStandardDescriptorsValid();
    int status = 1;
    // Only reached after the argument count was checked, so argv[1] exists. The output file,
    // if it was opened, has been cut back by then.
    try {
        status = convert(argc, argv);
    } catch (const std::bad_alloc&) {
        printLine(std::string("Not enough memory to convert ") + argv[1]);
    } catch (const ReadError& error) {
        printLine(std::string("Could not read ") + argv[1] + ": " + error.what());
    }
    return finishStandardStreams(status);
}
