/*
 * Records the first of SIGTERM, SIGINT or SIGHUP in an atomic and writes a byte to a non-blocking
 * pipe. A polling loop sees requested(), and an event loop wakes on the pipe's read end.
 * installSignalHandlers must run first, or there is no pipe to wake on.
 */
#include "platform/stop_request.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tavrinel {

namespace {

// Read and written by the signal handler: a lock-free atomic and a pipe.
std::atomic<int> g_signal{0};
int g_wakePipe[2] = {-1, -1};
static_assert(std::atomic<int>::is_always_lock_free);

void NoteSignal(int signalNumber) {
    const int savedErrno = errno;
    int none = 0;
    // Only the first signal is kept: the exchange succeeds only while the value is still 0.
    g_signal.compare_exchange_strong(none, signalNumber);
    if (g_wakePipe[1] >= 0) {
        const char byte = 1;
        // The pipe is non-blocking, so a full pipe drops the byte instead of blocking the handler.
        [[maybe_unused]] const ssize_t written = ::write(g_wakePipe[1], &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

void StopRequest::installSignalHandlers() {
    if (g_wakePipe[0] < 0 && ::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wakePipe[0] = g_wakePipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

bool StopRequest::requested() {
    return g_signal.load() != 0;
}

const char* StopRequest::signalName() {
    switch (g_signal.load()) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    case 0:
        return "";
    default:
        return "a signal";
    }
}

int StopRequest::wakeDescriptor() {
    return g_wakePipe[0];
}

void StopRequest::set(int signalNumber) {
    if (signalNumber == 0)
        g_signal = 0;
    else
        NoteSignal(signalNumber);
}

} // namespace tavrinel
