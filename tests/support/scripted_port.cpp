/*
 * A test serial port that answers each write from a queue of canned replies, or from a responder
 * once the queue is empty, gathering answers in a buffer that takeReceived hands out whole. It
 * records every written frame and can fail writes or reads.
 */
#include "tests/support/scripted_port.h"

#include <algorithm>

namespace tavrinel::testing {

bool ScriptedPort::open(int comNumber) {
    // An empty list lets any port number open.
    if (!m_availablePorts.empty() && std::find(m_availablePorts.begin(), m_availablePorts.end(),
                                               comNumber) == m_availablePorts.end())
        return false;
    m_open = true;
    m_openedPort = comNumber;
    return true;
}

bool ScriptedPort::write(const Bytes& frame) {
    if (!m_open || m_failWrites)
        return false;
    m_written.push_back(frame);
    // Queued replies come before the responder; with neither, the write succeeds and nothing
    // arrives.
    if (!m_replies.empty()) {
        const Bytes reply = m_replies.front();
        m_replies.pop_front();
        m_buffer.insert(m_buffer.end(), reply.begin(), reply.end());
    } else if (m_responder) {
        const Bytes reply = m_responder(frame);
        m_buffer.insert(m_buffer.end(), reply.begin(), reply.end());
    }
    return true;
}

bool ScriptedPort::takeReceived(Bytes& received) {
    // Counted even when the take then fails.
    ++m_takeCount;
    received.clear();
    if (!m_open || m_failReads)
        return false;
    received.assign(m_buffer.begin(), m_buffer.end());
    m_buffer.clear();
    return true;
}

} // namespace tavrinel::testing
