#ifndef HEATMAP_LIB_COLLECTEDMESSAGES_H
#define HEATMAP_LIB_COLLECTEDMESSAGES_H

#include <string>

#include "app/MessageSink.h"
#include "heatmap/heatmap.h"

// The library's sink: the lines of one call, kept rather than printed. The result lines and the
// warnings make the call's Report; the messages, which only a failed run prints, its Error.
class CollectedMessages : public MessageSink {
public:
    void take(Kind kind, const std::string& text) override;

    const heatmap::Report& report() const { return collected; }

    // The lines that said why the call failed, joined by line breaks.
    std::string failure() const;

private:
    heatmap::Report collected;
    std::string messages;
};

#endif
