#include "text/TextInput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/DataLines.h"

TextInput::TextInput(int descriptor, bool decimalComma, const Workers& workers, Blocks blocks,
                     std::size_t scannerBlockBytes)
    : descriptor(descriptor),
      decimalComma(decimalComma),
      threads(workers),
      blocks(blocks),
      bytes(descriptor),
      source(decimalComma ? static_cast<ByteSource&>(points) : bytes),
      first(source, scannerBlockBytes) {}

TextInput::Values TextInput::readValues(float* cells, std::uint64_t cellCount) {
    ValuesOnWorkers read =
        readValuesOnWorkers(scanner(), source, descriptor, decimalComma, cells, cellCount, threads, blocks);
    goOnAfter(read);
    return Values{read.count, read.low, read.high};
}

TextInput::Values TextInput::readValues(ValueReading& reading, std::uint64_t cellCount) {
    ValuesOnWorkers read =
        readValuesOnWorkers(scanner(), source, descriptor, decimalComma, reading, cellCount, threads, blocks);
    goOnAfter(read);
    return Values{read.count, read.low, read.high};
}

void TextInput::readRows(RowReading& reading) {
    RowsOnWorkers read = readRowsOnWorkers(scanner(), source, descriptor, decimalComma, reading, threads, blocks);
    goOnAfter(read);
}

std::uint64_t TextInput::countDataLines() {
    const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
    if (here < 0) throw ReadError(std::strerror(errno));
    // What the scanner holds and has not read lies just before the descriptor's offset.
    return ::countDataLines(descriptor, static_cast<std::uint64_t>(here) - scanner().unread().size(), threads);
}

void TextInput::readRows(TableReader& table, const TextFormat& format) {
    RowsOnWorkers read = readRowsOnWorkers(scanner(), source, descriptor, decimalComma, table, format, threads, blocks);
    goOnAfter(read);
}
