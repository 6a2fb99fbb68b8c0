/*
 * Reads a run's text first on workers, block by block, and then on one thread through a scanner.
 * The readValues and readRows calls hand the current scanner and byte source to the workers'
 * reader, and goOnAfter then swaps in the scanner that reader returns, if any, so the next call
 * starts where this one ended. File offsets serve to count lines ahead and to fetch original bytes
 * again.
 */
#include "input/TextInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input/formats/DataLines.h"

namespace {

std::int64_t startOfFile(int descriptor) {
    struct stat info {};
    // The offset need not be 0: the text starts wherever the descriptor stands now. A pipe gives
    // -1, and original() then returns nothing.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return ::lseek(descriptor, 0, SEEK_CUR);
}

}  // namespace

// Members are initialised in the order the class declares them, so fileStart is taken before the
// scanner can move the descriptor.
TextInput::TextInput(int descriptor, bool decimalComma, const Workers& workers, BlockSizes blocks,
                     std::size_t scannerBlockBytes)
    : descriptor(descriptor),
      fileStart(startOfFile(descriptor)),
      decimalComma(decimalComma),
      threads(workers),
      blocks(blocks),
      bytes(descriptor),
      text(bytes),
      source(decimalComma ? static_cast<ByteSource&>(points) : text),
      first(source, scannerBlockBytes) {}

TextInput::TextInput(ByteSource& textSource, int descriptor, bool decimalComma, const Workers& workers, BlockSizes blocks,
                     std::size_t scannerBlockBytes)
    : descriptor(descriptor),
      fileStart(-1),   // no file to read again: the text comes through another source
      decimalComma(decimalComma),
      threads(workers),
      blocks(blocks),
      bytes(-1),
      text(textSource),
      source(decimalComma ? static_cast<ByteSource&>(points) : text),
      first(source, scannerBlockBytes) {}

TextInput::Values TextInput::readValues(float* cells, std::uint64_t cellCount) {
    ValuesOnWorkers read =
        readValuesOnWorkers(scanner(), source, descriptor, decimalComma, cells, cellCount, threads, blocks);
    goOnAfter(read);
    return Values{read.count, read.low, read.high};
}

TextInput::Values TextInput::readValues(ValueBlockReading& reading, std::uint64_t cellCount) {
    ValuesOnWorkers read =
        readValuesOnWorkers(scanner(), source, descriptor, decimalComma, reading, cellCount, threads, blocks);
    goOnAfter(read);
    return Values{read.count, read.low, read.high};
}

void TextInput::readRows(RowBlockReading& reading) {
    RowsOnWorkers read = readRowsOnWorkers(scanner(), source, descriptor, decimalComma, reading, threads, blocks);
    goOnAfter(read);
}

std::uint64_t TextInput::countDataLines() {
    const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
    if (here < 0) throw ReadError(std::strerror(errno));
    // What the scanner holds and has not read lies just before the descriptor's offset.
    return ::countDataLines(descriptor, static_cast<std::uint64_t>(here) - scanner().unread().size(), threads);
}

void TextInput::readRows(TableReader& table) {
    RowsOnWorkers read = readRowsOnWorkers(scanner(), source, descriptor, decimalComma, table, threads, blocks);
    goOnAfter(read);
}

std::optional<std::string> TextInput::original(std::uint64_t offset, std::size_t count) const {
    if (fileStart < 0) return std::nullopt;
    std::string bytes(count, '\0');
    // pread leaves the descriptor's offset alone, so the scanner's reading is not disturbed. With
    // fileStart 10 and offset 5 it reads from byte 15; near the file's end it may get fewer than
    // count bytes, hence the resize.
    const ssize_t got = ::pread(descriptor, bytes.data(), count, static_cast<off_t>(fileStart + std::int64_t(offset)));
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}
