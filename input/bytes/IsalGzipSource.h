#ifndef HEATMAP_TEXT_ISALGZIPSOURCE_H
#define HEATMAP_TEXT_ISALGZIPSOURCE_H

#include <cstddef>
#include <memory>

#include "input/bytes/DecompressingSource.h"

struct inflate_state;   // ISA-L's, kept out of this header

// A gzip stream of one or more members, as GzipSource reads it, inflated through ISA-L's
// igzip, which inflates about two and a half times as fast as zlib (bench/README.md). Only in
// builds with HEATMAP_ISAL=1. Each member's CRC and length are checked at its end, and
// anything after the last member that does not start another is damage; ISA-L's reasons are
// given in zlib's words where they mean the same.
class IsalGzipSource : public DecompressingSource {
public:
    explicit IsalGzipSource(ByteSource& compressed);
    ~IsalGzipSource() override;

protected:
    std::size_t produce(char* to, std::size_t most) override;

private:
    // After a member's end: whether another follows, started; false at the end of the input.
    bool startNextMember(std::size_t produced);

    // Whether the member that starts here sets no flag the format keeps for later, which
    // ISA-L lets pass and zlib, as the format asks, refuses; false after failAfter.
    bool flagsKnown(std::size_t produced);

    std::unique_ptr<inflate_state> state;
    bool betweenMembers = false;
    bool memberStarts = true;   // its flags not yet looked at
};

#endif
