#ifndef HEATMAP_TEXT_INPUTBYTES_H
#define HEATMAP_TEXT_INPUTBYTES_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "input/bytes/ByteSource.h"
#include "input/bytes/DecompressingSource.h"
#include "input/bytes/InputKind.h"

// The bytes of the input, from the descriptor's position on, as the file holds them or
// decompressed, and their first bytes, which say what they are (input/bytes/InputKind.h). The first
// bytes of a regular file are read at their offset (pread), leaving the descriptor where it
// was, so that a file that converted before is read exactly as it was; those of anything else
// are taken in order and handed out again first, read as far as the first line end (or
// kFirstBytes; for a zip archive always those) has arrived, and no further: a writer may be
// waiting for the run to end.
// The bytes taken to tell what the input is, handed out again, then the rest of the source.
class TakenThenSource : public ByteSource {
public:
    TakenThenSource(std::string taken, ByteSource& then) : taken(std::move(taken)), then(then) {}
    std::size_t read(char* to, std::size_t most) override;
    bool mayWait() const override { return then.mayWait(); }

private:
    std::string taken;
    std::size_t at = 0;
    ByteSource& then;
};

class InputBytes {
public:
    explicit InputBytes(int descriptor);   // throws ReadError
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    Compression compression() const { return compressionOf(first()); }
    // The content becomes the decompressed stream, and first() its first bytes; false,
    // changing nothing, in a build without the library for it. Throws ReadError.
    bool decompress();
    bool decompressed() const { return decompressing != nullptr; }

    // The content's first bytes (firstBytesOf).
    std::string_view first() const;

    // The content from its first byte. Where the content is the descriptor's bytes as they
    // are, from a regular file, that is a source over the descriptor itself, and a reader may
    // as well take the descriptor (TextInput does, and reads it at its own offsets on workers).
    ByteSource& content() { return *contentSource; }
    bool isRegularFile() const { return regular && !decompressing; }
    int descriptor() const { return fileDescriptor; }
    std::uint64_t start() const { return startOffset; }   // the content's offset in a regular file
    // The descriptor that a reader of the content in order may wait on, or -1 for a
    // decompressed stream, which is read as it comes.
    int waitableDescriptor() const { return decompressing ? -1 : fileDescriptor; }

    // Reads a decompressed stream to its end, checking it; throws ReadError where it is damaged.
    void finish();

private:
    void takeFirstBytes(ByteSource& source, std::size_t firstRead, bool untilLineEnd);

    int fileDescriptor;
    bool regular = false;
    std::uint64_t startOffset = 0;
    std::string taken;   // the content's bytes read to tell what it is
    DescriptorSource raw;
    std::unique_ptr<TakenThenSource> takenThenRaw;
    std::unique_ptr<DecompressingSource> decompressing;
    std::unique_ptr<TakenThenSource> takenThenDecompressed;
    ByteSource* contentSource = nullptr;
};

#endif
