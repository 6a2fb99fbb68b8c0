/*
 * Carries the program's messages to the standard streams and turns a lost write into a failing
 * exit status. The print functions pass their text to the current sink; the one here writes it to
 * the stream in messages and keeps the first failure's errno, which finishStandardStreams reports
 * at the end. Descriptors must be made valid before other files are opened, and messages
 * redirected before the first is printed.
 */
#include "app/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "app/MessageSink.h"

namespace {
std::FILE* messages = stdout;
// Why the first write of a message failed; a later flush of an emptied buffer no longer says.
int messagesErrno = 0;

class StandardStreamsSink : public MessageSink {
public:
    void take(Kind kind, const std::string& text) override {
        if (kind == Kind::Warning) {
            std::cerr << text << std::flush;   // unit-buffered, as std::endl left it
            return;
        }
        std::fwrite(text.data(), 1, text.size(), messages);
        // Cleared so that a number left by an earlier call is not taken for the flush's reason.
        errno = 0;
        if (std::fflush(messages) != 0 && messagesErrno == 0) messagesErrno = errno;
    }
};
}  // namespace

MessageSink& standardStreamsSink() {
    static StandardStreamsSink sink;
    return sink;
}

void printText(const std::string& text) { MessageSink::current().take(MessageSink::Kind::Message, text); }

void printLine(const std::string& text) { printText(text + "\n"); }

void printResult(const std::string& text) { MessageSink::current().take(MessageSink::Kind::Result, text + "\n"); }

void printWarning(const std::string& text) { MessageSink::current().take(MessageSink::Kind::Warning, text + "\n"); }

void sendMessagesToStandardError() { messages = stderr; }

void makeStandardDescriptorsValid() {
    // Going upwards matters: with 0 and 1 both closed, 0 is filled first, so the next open() gets
    // 1.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free number, which is this one.
        const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != descriptor) ::close(opened);
    }
}

int finishStandardStreams(int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 && messages == stdout && messagesErrno == 0) messagesErrno = errno;
    const bool outputFailed = std::ferror(stdout) != 0;
    if (outputFailed) {
        std::string message = "Could not write standard output";
        if (messagesErrno != 0) message += std::string(": ") + std::strerror(messagesErrno);
        std::cerr << message << std::endl;
    }
    const bool errorFailed = !std::cerr || std::fflush(stderr) != 0 || std::ferror(stderr);
    // A failed stream replaces even a nonzero status with 1.
    return outputFailed || errorFailed ? 1 : status;
}
