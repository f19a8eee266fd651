#include "link/serial_link.h"

#include "platform/stop_request.h"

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

} // namespace

SerialLink::SerialLink(SerialPort& port, Clock& clock)
    : m_port(port)
    , m_clock(clock) {}

// Every exchange starts at a safe point: once a stop was requested, none goes
// out and each fails at once, without its pause, so the run in progress ends
// quickly through its own failure path.
Reply SerialLink::Exchange(const Bytes& frame, int pauseMs) {
    Reply reply;
    if (StopRequest::requested()) {
        reply.portError = true;
        return reply;
    }
    reply.portError = !m_port.write(frame);
    m_clock.sleep(pauseMs);
    if (!m_port.takeReceived(reply.bytes))
        reply.portError = true;
    Bound(reply);
    return reply;
}

bool SerialLink::Send(const Bytes& frame) {
    return !StopRequest::requested() && m_port.write(frame);
}

Reply SerialLink::Receive() {
    Reply reply;
    if (StopRequest::requested()) {
        reply.portError = true;
        return reply;
    }
    reply.portError = !m_port.takeReceived(reply.bytes);
    Bound(reply);
    return reply;
}

void SerialLink::PrepareBoxAndFlushData() {
    if (m_flushBusy || StopRequest::requested())
        return;
    m_flushBusy = true;

    m_port.write(frames::kFlushProbe);
    m_clock.sleep(pause::kSingleByteMs);
    constexpr int kMaxReads = 21;
    Bytes received;
    for (int pass = 1; pass <= kMaxReads; ++pass) {
        const bool ok = m_port.takeReceived(received);
        m_clock.sleep(pause::kSingleByteMs);
        if (!ok || received.empty())
            break;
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
