#pragma once

namespace tavrinel {

// SIGTERM, SIGINT or SIGHUP: a line controller's time-out, Ctrl-C, a
// shutdown. The process does not die at once, with a half-programmed box and
// no result line: the handler only notes the signal, and the station takes
// it at its next safe point between exchanges. From then on every exchange
// fails at once, without a pause, so a run ends within moments as failed,
// with its result and record lines.
class StopRequest {
public:
    // Installs the handlers; once, before other threads start.
    static void installSignalHandlers();

    static bool requested();
    // The signal that asked, e.g. "SIGTERM"; "" when none did.
    static const char* signalName();
    // Becomes readable when a stop is requested, for an event loop to wake;
    // -1 before the handlers are installed.
    static int wakeDescriptor();

    // What the handler does, for tests: `signalNumber` 0 takes the request back.
    static void set(int signalNumber);
};

} // namespace tavrinel
