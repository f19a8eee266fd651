#pragma once

#include "config/startup_config.h"
#include "link/frame.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

#include <cstddef>
#include <cstdint>

namespace tavrinel {

// Whether a flush with Fast timing may end on the probe's reply. Parallel
// programming relies on no reply: its flushes always drain.
enum class FlushEnd { OnProbeReply, OnceDrained };

// The serial line as every box exchange uses it: write a request, wait for
// the reply, take whatever arrived. With Spec timing the wait is the fixed
// pause; with Fast timing it ends once the reply has come and checks out, and
// lasts at most that pause. Once a stop is requested (StopRequest) nothing
// goes out any more and every exchange fails at once. It also holds the
// communication error counter that the queries, the transfer and the
// verification share.
class SerialLink {
public:
    SerialLink(SerialPort& port, Clock& clock);

    SerialPort& port() { return m_port; }
    Clock& clock() { return m_clock; }

    // How replies are waited for; Spec until set.
    void setTiming(LinkTiming timing) { m_timing = timing; }
    LinkTiming timing() const { return m_timing; }

    // Writes the frame whole and returns what arrived. Spec: sleeps
    // `pauseMs`, then takes the receive buffer. Fast, for a reply it judges:
    // takes it the moment exactly its length has arrived since the write and
    // it passes the exchange's checks; bytes that trail it stay for the next
    // exchange. A reply of that length that fails them is taken once the line
    // has then been quiet for kReplyQuietMs (trailing bytes make it longer,
    // as with the fixed pause), and at `pauseMs` whatever has arrived is
    // taken. In both timings bytes that waited before the write stand in
    // front of the reply, so that the exchange fails, and a late reply stays
    // in the buffer and becomes the start of the next one.
    Reply exchange(const Bytes& frame, int pauseMs, const ExpectedReply& expected = {});
    // Writes a frame whose reply is not read. False on a port error.
    bool send(const Bytes& frame);
    // Takes the receive buffer once.
    Reply receive();

    // Sends the flush probe and drains the receive buffer: at most 21 reads,
    // 50 ms apart, stopping at the first empty one. With Fast timing (and
    // FlushEnd::OnProbeReply) the flush ends as soon as the probe's own reply
    // has come whole and clean, nothing in front of it, and the line has then
    // been quiet for kReplyQuietMs: the box answers in order, so nothing
    // older is on its way. A call that arrives while a flush runs returns at
    // once. Port errors are swallowed.
    void PrepareBoxAndFlushData(FlushEnd end = FlushEnd::OnProbeReply);
    bool flushBusy() const { return m_flushBusy; }

    // The communication error counter (16-bit, saturating).
    std::int16_t commErrors() const { return m_commErrors; }
    void setCommErrors(std::int16_t count) { m_commErrors = count; }
    void addCommError();
    // Adds 1 to the counter when `errorNumber` is not 0 and says so.
    bool CountCommError(int errorNumber);

    // 3.5 character times at 9600 baud 8N1 (3.65 ms), rounded up to the
    // clock's whole milliseconds: a line quiet this long after a reply that
    // does not check out (or after the flush probe's) carries nothing more.
    static constexpr int kReplyQuietMs = 4;
    // Totals since the link was made, never reset, for the record of a run:
    // every communication error counted, and every failed attempt of a
    // transfer or read-back exchange (each is retried or ends the run).
    std::int64_t commErrorsTotal() const { return m_commErrorsTotal; }
    std::int64_t failedAttemptsTotal() const { return m_failedAttemptsTotal; }
    void countFailedAttempt() { ++m_failedAttemptsTotal; }

private:
    Reply awaitReply(Reply reply, std::int64_t writtenAtUs, int pauseMs,
                     const ExpectedReply& expected);
    // Waits up to `milliseconds` for bytes; false when none came.
    bool waitForBytes(int milliseconds);

    SerialPort& m_port;
    Clock& m_clock;
    std::int16_t m_commErrors = 0;
    std::int64_t m_commErrorsTotal = 0;
    std::int64_t m_failedAttemptsTotal = 0;
    bool m_flushBusy = false;
    LinkTiming m_timing = LinkTiming::Spec;
};

} // namespace tavrinel
