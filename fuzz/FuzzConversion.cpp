// Fuzzes the whole conversion as the program runs it (runConversion: the files, the stages,
// the BMP painted in bands on one or more workers) on arbitrary text. Beyond not crashing,
// every run checks its outcome against the stages read one by one in memory: a text they
// refuse leaves no file and exit status 1; any other gives status 0 and a file that
// reads back to a picture painted one pixel at a time from the values they read. Bytes that
// are no text are refused as such.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/Conversion.h"
#include "stages/CountsStage.h"
#include "stages/PictureStage.h"
#include "image/BitmapImage.h"
#include "support/DiscardingBuffer.h"
#include "support/Images.h"
#include "input/bytes/InputKind.h"

namespace {
std::string directory;   // made once: a run writes its text and its picture here
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The stages print their messages; keep them out of the fuzzer's own output.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    static DiscardingBuffer discard;
    std::cerr.rdbuf(&discard);
    char name[] = "/tmp/fuzz_conversion.XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    directory = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (directory.empty()) LLVMFuzzerInitialize(nullptr, nullptr);   // the replay main calls no initializer
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The model is the counts text: compressed input, .npy and Matrix Market files have
    // targets of their own. What is no text must be refused, leaving no file.
    const std::string_view first = firstBytesOf(text);
    const InputKind kind = kindOf(first);
    if (compressionOf(first) != Compression::None || (kind != InputKind::Text && kind != InputKind::NotText)) return 0;
    std::istringstream in(text);
    TextScanner scanner(in, 1 + size % 11);   // tiny refills, so that tokens straddle them
    scanner.skipByteOrderMark();
    const PictureShape bmp(PictureFormat::Bmp, 1);
    const std::optional<Shape> shape = readShape(scanner, "input", bmp);
    // The size limits are tested elsewhere; small shapes keep every run fast.
    if (shape && (shape->rows > 4096 || shape->columns > 4096 ||
                  std::uint64_t(shape->rows) * std::uint64_t(shape->columns) > 4096))
        return 0;
    ColorMap colors;
    Matrix<float> values(shape ? shape->rows : 0, shape ? shape->columns : 0);
    const bool readable = kind == InputKind::Text && shape && readValues(scanner, colors, values, "input") != ValuesRead::None;

    const std::string input = directory + "/in.txt", output = directory + "/out.bmp";
    std::ofstream(input, std::ios::binary) << text;
    Options options;
    options.input = input.c_str();
    options.output = output.c_str();
    options.threads = 1 + static_cast<int>(size % 3);
    ReadBlocks blocks;
    blocks.values = {1 + size % 64, 1 + size % 16};   // many blocks, cut at every kind of place
    std::remove(output.c_str());   // a failed run leaves the picture before it as it was
    const int status = runConversion(options, blocks);
    std::ifstream written(output, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    if (!readable) {
        if (status != 1 || written.is_open()) std::abort();   // refused: no file left at all
        return 0;
    }
    if (status != 0) std::abort();
    const int rows = shape->rows, columns = shape->columns;
    if (bytes.size() != 54 + (columns > 0 ? paddedRowBytes(columns) * std::uint64_t(rows) : 0)) std::abort();
    BitmapImage plain(rows, columns);
    paintOneByOne(values, colors, plain);
    std::istringstream back(bytes);
    BitmapImage copy(back);
    if (!samePlanes(copy, plain)) std::abort();   // shapes included
    return 0;
}
