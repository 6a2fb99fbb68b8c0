#include "text/TextInput.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::int64_t startOfFile(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return ::lseek(descriptor, 0, SEEK_CUR);
}

}  // namespace

TextInput::TextInput(int descriptor, bool decimalComma, const Workers& workers, Blocks blocks,
                     std::size_t scannerBlockBytes)
    : descriptor(descriptor),
      fileStart(startOfFile(descriptor)),
      decimalComma(decimalComma),
      threads(workers),
      blocks(blocks),
      bytes(descriptor),
      source(decimalComma ? static_cast<ByteSource&>(points) : bytes),
      first(source, scannerBlockBytes) {}

TextInput::Values TextInput::readValues(float* cells, std::uint64_t cellCount) {
    ValuesOnWorkers read =
        readValuesOnWorkers(scanner(), source, descriptor, decimalComma, cells, cellCount, threads, blocks);
    if (read.rest) {
        held = std::move(read.held);
        rest = std::move(read.rest);
    }
    return Values{read.count, read.low, read.high};
}

void TextInput::readRows(TableReader& table) {
    RowsOnWorkers read = readRowsOnWorkers(scanner(), source, descriptor, decimalComma, table, threads, blocks);
    if (read.rest) {
        held = std::move(read.held);
        rest = std::move(read.rest);
    }
}

std::optional<std::string> TextInput::original(std::uint64_t offset, std::size_t count) const {
    if (fileStart < 0) return std::nullopt;
    std::string bytes(count, '\0');
    const ssize_t got = ::pread(descriptor, bytes.data(), count, static_cast<off_t>(fileStart + std::int64_t(offset)));
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}
