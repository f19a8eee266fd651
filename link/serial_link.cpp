#include "link/serial_link.h"

#include <limits>

namespace tavrinel {

SerialLink::SerialLink(SerialPort& port, Clock& clock)
    : m_port(port)
    , m_clock(clock) {}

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

Reply SerialLink::Exchange(const Bytes& frame, int pauseMs) {
    Reply reply;
    reply.portError = !m_port.write(frame);
    m_clock.sleep(pauseMs);
    if (!m_port.takeReceived(reply.bytes))
        reply.portError = true;
    Bound(reply);
    return reply;
}

bool SerialLink::Send(const Bytes& frame) {
    return m_port.write(frame);
}

Reply SerialLink::Receive() {
    Reply reply;
    reply.portError = !m_port.takeReceived(reply.bytes);
    Bound(reply);
    return reply;
}

void SerialLink::PrepareBoxAndFlushData() {
    if (m_flushBusy)
        return;
    m_flushBusy = true;

    m_port.write(frames::kFlushProbe);
    m_clock.sleep(pause::kSingleByteMs);
    const int savedReadLength = m_port.readLength();
    m_port.setReadLength(0);
    constexpr int kMaxReads = 21;
    Bytes received;
    for (int pass = 1; pass <= kMaxReads; ++pass) {
        const bool ok = m_port.takeReceived(received);
        m_clock.sleep(pause::kSingleByteMs);
        if (!ok || received.empty())
            break;
    }
    m_port.setReadLength(savedReadLength);
    m_flushBusy = false;
}

void SerialLink::addCommError() {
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
