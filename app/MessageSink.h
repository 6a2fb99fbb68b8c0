#ifndef HEATMAP_APP_MESSAGESINK_H
#define HEATMAP_APP_MESSAGESINK_H

#include <string>

// Where the stages' lines go. The program's sink is its standard streams; the library's
// collects them into the report and the error of one call. A sink is chosen per thread, for
// the thread that runs a conversion: calls on several threads at once each keep their own
// lines. The stages print on that thread only, never on a worker's.
class MessageSink {
public:
    enum class Kind {
        Message,   // printLine: what stops a run, and the program's own lines (standard output)
        Result,    // the range and scale lines a successful run ends with (standard output)
        Warning,   // warnings, notes, hints and counts of missing cells (standard error)
    };

    virtual ~MessageSink() = default;

    // text ends with its line break, but for printText's, which may hold several lines or part of one.
    virtual void take(Kind kind, const std::string& text) = 0;

    // The sink of the calling thread: the one a Scope installed, else the standard streams.
    static MessageSink& current();

    // While it lives, the calling thread's lines go to sink.
    class Scope {
    public:
        explicit Scope(MessageSink& sink);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        MessageSink* previous;
    };
};

#endif
