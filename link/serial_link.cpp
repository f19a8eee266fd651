#include "link/serial_link.h"

#include "platform/stop_request.h"

#include <algorithm>
#include <limits>

namespace tavrinel {

namespace {

// Whatever the port, a take over the limit is no reply: the exchange fails.
void Bound(Reply& reply) {
    if (reply.bytes.size() <= kReceiveLimit)
        return;
    reply.bytes.clear();
    reply.bytes.shrink_to_fit();
    reply.portError = true;
}

// The flush probe reads address 0: the reply of any box, locked or not.
ExpectedReply FlushProbeReply() {
    constexpr int kDataBytes = 2;
    return {replylength::OfRead(kDataBytes), [](const Reply& reply) {
                return IsReadReplyTo(reply, 0, kDataBytes) && IsBoxOrLockCode(reply.at(1));
            }};
}

} // namespace

SerialLink::SerialLink(SerialPort& port, Clock& clock)
    : m_port(port)
    , m_clock(clock) {}

// Every exchange starts at a safe point: once a stop was requested, none goes
// out and each fails at once, without its pause, so the run in progress ends
// quickly through its own failure path.
Reply SerialLink::exchange(const Bytes& frame, int pauseMs, const ExpectedReply& expected) {
    Reply reply;
    if (StopRequest::requested()) {
        reply.portError = true;
        reply.sent = false;
        return reply;
    }
    const bool fast = m_timing == LinkTiming::Fast && expected.judged();
    if (fast) {
        // Set aside what waits already, so that only bytes that come after
        // the write can complete the reply: a late reply to an earlier
        // request is never taken for this one.
        if (!m_port.takeReceived(reply.bytes))
            reply.portError = true;
    }
    reply.sent = m_port.write(frame);
    if (!reply.sent)
        reply.portError = true;
    if (fast && reply.sent) {
        reply = awaitReply(std::move(reply), m_clock.monotonicUs(), pauseMs, expected);
    } else {
        m_clock.sleep(pauseMs);
        Bytes received;
        if (!m_port.takeReceived(received))
            reply.portError = true;
        reply.bytes.insert(reply.bytes.end(), received.begin(), received.end());
    }
    Bound(reply);
    return reply;
}

Reply SerialLink::awaitReply(Reply reply, std::int64_t writtenAtUs, int pauseMs,
                             const ExpectedReply& expected) {
    // Microseconds, so that the pause is the pause whatever the fraction of
    // a millisecond the write ended at.
    const std::int64_t ceilingUs = writtenAtUs + std::int64_t{pauseMs} * 1000;
    std::size_t arrived = 0;   // bytes since the write
    bool lineWasQuiet = false; // the last wait was for quiet, and nothing came
    Bytes chunk;
    for (;;) {
        if (!m_port.takeReceived(chunk)) {
            // As when the one take of a fixed pause fails: nothing is taken.
            reply.bytes.clear();
            reply.portError = true;
            return reply;
        }
        reply.bytes.insert(reply.bytes.end(), chunk.begin(), chunk.end());
        arrived += chunk.size();
        if (reply.bytes.size() > kReceiveLimit)
            return reply;
        // The reply itself, all of it after the write and nothing more, and
        // it checks out: taken now. Whatever may trail it is set aside by
        // the next exchange, which then fails and is repeated.
        if (arrived == expected.length && reply.bytes.size() == arrived && expected.passes(reply))
            return reply;
        const bool complete = arrived >= expected.length;
        if (complete && chunk.empty() && lineWasQuiet)
            return reply;
        const std::int64_t leftUs = ceilingUs - m_clock.monotonicUs();
        if (leftUs <= 0)
            return reply; // the pause is over: judged as it stands, as in Spec
        // Complete but not right: wait for the quiet that says nothing more
        // belongs to it (trailing bytes make it too long, as they do in Spec).
        const std::int64_t leftMs = (leftUs + 999) / 1000;
        const int wait =
            static_cast<int>(complete ? std::min<std::int64_t>(kReplyQuietMs, leftMs) : leftMs);
        const bool more = waitForBytes(wait);
        lineWasQuiet = complete && !more && wait == kReplyQuietMs;
    }
}

bool SerialLink::waitForBytes(int milliseconds) {
    const std::int64_t start = m_clock.monotonicMs();
    if (m_port.waitForReceived(milliseconds))
        return true;
    // A port that cannot wait (or woke early) leaves the rest to the clock.
    const std::int64_t waited = m_clock.monotonicMs() - start;
    if (waited < milliseconds)
        m_clock.sleep(static_cast<int>(milliseconds - waited));
    return false;
}

bool SerialLink::send(const Bytes& frame) {
    return !StopRequest::requested() && m_port.write(frame);
}

Reply SerialLink::receive() {
    Reply reply;
    if (StopRequest::requested()) {
        reply.portError = true;
        return reply;
    }
    reply.portError = !m_port.takeReceived(reply.bytes);
    Bound(reply);
    return reply;
}

void SerialLink::PrepareBoxAndFlushData(FlushEnd end) {
    if (m_flushBusy || StopRequest::requested())
        return;
    m_flushBusy = true;

    constexpr int kMaxReads = 21;
    int reads = 0;
    bool more = true; // the last read found bytes
    if (m_timing == LinkTiming::Fast && end == FlushEnd::OnProbeReply) {
        // The box answers in order: once the probe's own reply has come
        // whole and clean and the line then stays quiet (no copy of it, no
        // stray byte behind it), nothing is left to drain. Otherwise the
        // probe's exchange was the drain's first read.
        const ExpectedReply probeReply = FlushProbeReply();
        const Reply reply = exchange(frames::kFlushProbe, pause::kSingleByteMs, probeReply);
        if (!reply.portError && probeReply.passes(reply) && !waitForBytes(kReplyQuietMs)) {
            m_flushBusy = false;
            return;
        }
        ++reads;
        more = !reply.portError && !reply.bytes.empty();
    } else {
        m_port.write(frames::kFlushProbe);
    }
    m_clock.sleep(pause::kSingleByteMs);
    Bytes received;
    while (more && reads < kMaxReads) {
        more = m_port.takeReceived(received) && !received.empty();
        ++reads;
        m_clock.sleep(pause::kSingleByteMs);
    }
    m_flushBusy = false;
}

void SerialLink::addCommError() {
    ++m_commErrorsTotal;
    if (m_commErrors < std::numeric_limits<std::int16_t>::max())
        ++m_commErrors;
}

bool SerialLink::CountCommError(int errorNumber) {
    if (errorNumber == 0)
        return false;
    addCommError();
    return true;
}

} // namespace tavrinel
