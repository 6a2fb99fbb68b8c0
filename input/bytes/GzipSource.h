#ifndef HEATMAP_TEXT_GZIPSOURCE_H
#define HEATMAP_TEXT_GZIPSOURCE_H

#include <cstddef>
#include <memory>

#include "input/bytes/DecompressingSource.h"

struct z_stream_s;   // zlib's, kept out of this header

// A gzip stream of one or more members, one after another as `cat a.gz b.gz` makes them,
// inflated through zlib; each member's CRC and length are checked at its end. Anything after
// the last member that does not start another is damage.
class GzipSource : public DecompressingSource {
public:
    explicit GzipSource(ByteSource& compressed);
    ~GzipSource() override;

protected:
    std::size_t produce(char* to, std::size_t most) override;

private:
    // After a member's end: whether another follows, started; false at the end of the input.
    bool startNextMember(std::size_t produced);

    std::unique_ptr<z_stream_s> stream;
    bool betweenMembers = false;
};

#endif
