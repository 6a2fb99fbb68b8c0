#include "input/bytes/InputBytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "input/blocks/FileWindow.h"
#include "input/bytes/Decompressors.h"
#include "input/bytes/InputKind.h"
#include "input/numbers/TextScanner.h"

InputBytes::InputBytes(int descriptor) : fileDescriptor(descriptor), raw(descriptor) {
    struct stat info {};
    const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
    regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && here >= 0;
    if (regular) {
        startOffset = static_cast<std::uint64_t>(here);
        taken.resize(kFirstBytes);
        taken.resize(readAt(descriptor, taken.data(), kFirstBytes, startOffset));
        contentSource = &raw;
        return;
    }
    takeFirstBytes(raw, TextScanner::kDefaultBlockBytes, true);
    takenThenRaw = std::make_unique<TakenThenSource>(taken, raw);
    contentSource = takenThenRaw.get();
}

// Reads from source until the bytes taken hold the first bytes whole: kFirstBytes of them, the
// line end that cuts them (where untilLineEnd; a zip archive's never are), or the end, asking
// for at most firstRead bytes in all. From a pipe that is a scanner's block, as the scanner's
// own first read would ask for, so that a pipe whose writer has written is read as it was
// before any of this; and the scanner's first read then takes every byte held, before the
// workers' reader may wait on the pipe.
void InputBytes::takeFirstBytes(ByteSource& source, std::size_t firstRead, bool untilLineEnd) {
    static_assert(TextScanner::kDefaultBlockBytes >= kFirstBytes, "the first bytes fit a scanner's first read");
    taken.resize(firstRead);
    std::size_t got = 0;
    for (;;) {
        const std::size_t count = source.read(taken.data() + got, taken.size() - got);
        got += count;
        const std::string_view bytes(taken.data(), got);
        if (count == 0 || got >= kFirstBytes || (untilLineEnd && holdsFirstBytes(bytes))) break;
    }
    taken.resize(got);
    taken.shrink_to_fit();
}

std::string_view InputBytes::first() const { return firstBytesOf(taken); }

// One read hands out the bytes taken, or the source's: a scanner's first read takes all of
// them (InputBytes takes at most a scanner's block), before anything waits on the source.
std::size_t TakenThenSource::read(char* to, std::size_t most) {
    if (at == taken.size()) return then.read(to, most);
    const std::size_t count = std::min(most, taken.size() - at);
    std::memcpy(to, taken.data() + at, count);
    at += count;
    return count;
}

bool InputBytes::decompress() {
    ByteSource& compressed = *contentSource;
    std::unique_ptr<DecompressingSource> source = makeDecompressingSource(compression(), compressed);
    if (!source) return false;
    decompressing = std::move(source);
    // A decompressed stream is read as it comes; its first bytes, once there are enough.
    takeFirstBytes(*decompressing, TextBuffer::kLookAheadBytes, false);
    takenThenDecompressed = std::make_unique<TakenThenSource>(taken, *decompressing);
    contentSource = takenThenDecompressed.get();
    return true;
}

void InputBytes::finish() {
    if (decompressing) decompressing->finish();
}
