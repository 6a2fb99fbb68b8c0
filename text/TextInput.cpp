/*
 * Passes reads of plain values and of table rows to the worker functions, together with the
 * current scanner, the byte source, the descriptor and the decimal-comma setting. Both reads can
 * replace the held and rest members, so a call may change the state the next one starts from.
 */
#include "text/TextInput.h"

TextInput::TextInput(int descriptor, bool decimalComma, const Workers& workers, Blocks blocks,
                     std::size_t scannerBlockBytes)
    : descriptor(descriptor),
      decimalComma(decimalComma),
      threads(workers),
      blocks(blocks),
      bytes(descriptor),
      text(bytes),
      source(decimalComma ? static_cast<ByteSource&>(points) : text),
      first(source, scannerBlockBytes) {}

// Takes its text from textSource instead of from bytes, which gets -1 here; descriptor is still
// stored and handed to the workers.
TextInput::TextInput(ByteSource& textSource, int descriptor, bool decimalComma, const Workers& workers, Blocks blocks,
                     std::size_t scannerBlockBytes)
    : descriptor(descriptor),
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
    // Without a rest, held and rest stay as an earlier call left them; with one, both are replaced
    // together.
    if (read.rest) {
        held = std::move(read.held);
        rest = std::move(read.rest);
    }
    return Values{read.count, read.low, read.high};
}

void TextInput::readRows(TableReader& table, const TextFormat& format) {
    RowsOnWorkers read = readRowsOnWorkers(scanner(), source, descriptor, decimalComma, table, format, threads, blocks);
    // The rows themselves go into table, so only the scanning state is taken over here, as in
    // readValues.
    if (read.rest) {
        held = std::move(read.held);
        rest = std::move(read.rest);
    }
}
