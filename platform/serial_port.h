#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrinel {

using Bytes = std::vector<std::uint8_t>;

// The most one take may hold. The longest valid reply is 7 bytes; whatever
// stands between the exchanges (a late reply, some noise) fits many times.
// More only comes from a device that streams without pause (a wrong device,
// a runaway box): that take fails and the rest is dropped, so the memory
// stays flat however long it streams.
inline constexpr std::size_t kReceiveLimit = 256;

// What the start-up probe finds at a COM port.
enum class PortPresence { Missing, Free, Busy };

// The serial line to the control box, used synchronously: a request frame is
// written whole, the caller sleeps a fixed pause (or waits for the reply's
// bytes, at most that pause), then takes whatever arrived.
//
// Errors are values. Every operation that can fail returns false; the core
// treats such a failure as the run-time error of the exchange it belongs to
// (a failed attempt, a counted communication error or the not-connected state).
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens COM1..COM15 at 9600 baud, 8 data bits. False when the port is
    // missing, busy or the number is out of range.
    virtual bool open(int comNumber) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Whether COMn is there and free, without disturbing a line in use: a
    // device another station holds is reported busy and not opened, and
    // nothing is flushed or set. The port's own open line is left as it is.
    // A port that knows no better opens and closes.
    virtual PortPresence probe(int comNumber) {
        const bool opened = open(comNumber);
        close();
        return opened ? PortPresence::Free : PortPresence::Missing;
    }

    // Writes the whole frame in one write and returns once it has left.
    virtual bool write(const Bytes& frame) = 0;

    // Moves everything received so far into `received`, which is cleared
    // first. Never blocks. More than kReceiveLimit bytes waiting is a
    // failure: nothing is taken and what waits is dropped.
    virtual bool takeReceived(Bytes& received) = 0;

    // Waits until received bytes wait to be taken, at most `timeoutMs`, and
    // says whether they do. A port that cannot wait says false at once; the
    // caller then lets its clock wait instead.
    virtual bool waitForReceived(int /*timeoutMs*/) { return false; }

    // From now on, and at every (re)opening, asks the device to hand on each
    // received byte at once: the fast link waits for replies byte by byte.
    virtual void requestLowLatency() {}
    // What still holds received bytes back on the open port and how to fix
    // it, in one line; empty when nothing does or the port cannot tell.
    virtual std::string latencyAdvice() const { return {}; }

    // Why COM n does not open, in one line that names the cause and its fix
    // ("COM3 (/dev/ttyUSB0): permission denied; ..."), looked at now; empty
    // when nothing is found wrong or the port cannot tell.
    virtual std::string diagnose(int /*comNumber*/) { return {}; }
};

} // namespace tavrinel
