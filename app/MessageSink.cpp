#include "app/MessageSink.h"

#include "app/StandardStreams.h"

namespace {
// Null: the standard streams. A thread's own, so that one call's lines never reach another's.
thread_local MessageSink* installed = nullptr;
}  // namespace

MessageSink& MessageSink::current() { return installed ? *installed : standardStreamsSink(); }

MessageSink::Scope::Scope(MessageSink& sink) : previous(installed) { installed = &sink; }

MessageSink::Scope::~Scope() { installed = previous; }
