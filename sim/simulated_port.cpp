/*
 * Simulates a serial line with a BoxModel on its far end, timed by a Clock. write hands each frame
 * to the box, which fills m_replies. Without a line model each reply is queued whole in m_inFlight
 * with a due time; with one, LineModel turns the replies into timed bytes. takeReceived and
 * waitForReceived look at the clock: collectArrived moves everything now due, plus any flood
 * bytes, into m_arrived. Opening, closing or pulling the adapter drops whatever is still on the
 * line, so bytes sent meanwhile are lost.
 */
#include "sim/simulated_port.h"

#include "platform/com_ports.h"

#include <algorithm>

namespace tavrinel::sim {

namespace {
// Far more than a flush ever leaves unread; bounds a flood nobody reads.
constexpr std::size_t kReceiveBufferSize = 4096;
} // namespace

SimulatedPort::SimulatedPort(Clock& clock)
    : m_clock(clock) {}

SimulatedPort::SimulatedPort(Clock& clock, BoxModel box)
    : m_clock(clock) {
    attachBox(std::move(box));
}

// A COM number outside 1..kHighestComPort is refused even when it appears in the list; an empty
// list admits every number in that range.
bool SimulatedPort::portExists(int comNumber) const {
    if (comNumber < 1 || comNumber > kHighestComPort)
        return false;
    return m_availablePorts.empty() || std::find(m_availablePorts.begin(), m_availablePorts.end(),
                                                 comNumber) != m_availablePorts.end();
}

// Opening an already open port reopens it and also discards what was waiting to be read.
bool SimulatedPort::open(int comNumber) {
    if (!m_adapterPresent || !portExists(comNumber))
        return false;
    m_open = true;
    m_openedPort = comNumber;
    // Also restarts the flood count from now, so time spent before opening yields no flood bytes.
    dropLineContents();
    return true;
}

void SimulatedPort::close() {
    m_open = false;
    dropLineContents();
}

// A box port of 0 matches any opened port.
bool SimulatedPort::boxOnLine() const {
    return m_boxAttached && (m_boxPort == 0 || m_boxPort == m_openedPort);
}

// Bytes timed by the previous model are discarded, and a given timing builds a fresh LineModel;
// m_inFlight is left alone.
void SimulatedPort::setLineModel(std::optional<LineTiming> timing) {
    m_timedBytes.clear();
    if (timing)
        m_line.emplace(*timing);
    else
        m_line.reset();
}

void SimulatedPort::dropLineContents() {
    m_inFlight.clear();
    m_timedBytes.clear();
    if (m_line)
        m_line->clear();
    m_arrived.clear();
    m_floodSinceMs = m_clock.monotonicMs();
}

// Frames are counted even when no box is on the line, and by their first byte; an empty frame
// counts only toward the total.
bool SimulatedPort::write(const Bytes& frame) {
    if (!m_open || m_failWrites)
        return false;
    ++m_framesWritten;
    if (!frame.empty())
        ++m_commandCounts[frame.front()];
    if (!boxOnLine())
        return true;

    const std::int64_t now = m_clock.monotonicMs();
    // m_replies is reused, so the previous write's replies must be cleared before the box appends.
    m_replies.clear();
    if (m_line) {
        // The line model works in microseconds; the box is told the arrival time rounded up to
        // whole milliseconds, e.g. 10001 us gives 11 ms.
        const std::int64_t arrivedUs = m_line->requestArrives(now * 1000, frame.size());
        const std::uint64_t writtenBefore = m_box.eepromBytesWritten();
        m_box.receive(frame, (arrivedUs + 999) / 1000, m_replies);
        // Passes how many EEPROM bytes the box wrote while handling this frame, measured as the
        // difference around receive.
        m_line->sendReplies(m_replies, arrivedUs, m_box.eepromBytesWritten() - writtenBefore,
                            m_timedBytes);
        return true;
    }
    m_box.receive(frame, now, m_replies);
    for (BoxReply& reply : m_replies) {
        // The box answers in order: a late reply holds back the ones after it.
        const std::int64_t due =
            std::max(now + (reply.lateMs > 0 ? reply.lateMs : m_latencyMs), m_lastDueMs);
        // m_lastDueMs carries over between writes, so due times in m_inFlight never decrease.
        // Example: latency 1 and now 100; a reply late by 50 is due at 150; the next reply would
        // be due at 101 but waits until 150.
        m_lastDueMs = due;
        m_inFlight.push_back({due, std::move(reply.bytes)});
    }
    return true;
}

// Moves everything due by nowMs into m_arrived; it stops at the first entry not yet due, which
// relies on both queues being in order.
void SimulatedPort::collectArrived(std::int64_t nowMs) {
    while (!m_inFlight.empty() && m_inFlight.front().dueMs <= nowMs) {
        const Bytes& bytes = m_inFlight.front().bytes;
        m_arrived.insert(m_arrived.end(), bytes.begin(), bytes.end());
        m_inFlight.pop_front();
    }
    // Timed bytes are kept in microseconds, so nowMs is scaled up to compare.
    while (!m_timedBytes.empty() && m_timedBytes.front().dueUs <= nowMs * 1000) {
        m_arrived.push_back(m_timedBytes.front().byte);
        m_timedBytes.pop_front();
    }
    if (boxOnLine() && m_box.isPluggedIn() && m_box.faults().flood) {
        // Flood bytes accrue per millisecond since the last collection, capped by the room left in
        // the receive buffer. Example: 30 ms elapsed gives 30 bytes, but with 4000 bytes already
        // waiting only 96.
        const std::int64_t elapsed = std::max<std::int64_t>(nowMs - m_floodSinceMs, 0);
        const std::size_t room =
            m_arrived.size() < kReceiveBufferSize ? kReceiveBufferSize - m_arrived.size() : 0;
        const auto count = std::min(static_cast<std::size_t>(elapsed) * kFloodBytesPerMs, room);
        m_box.faultPlan().appendFlood(m_arrived, count);
    }
    // Updated even when no flood runs, so that time is never counted twice or counted from before
    // the flood started.
    m_floodSinceMs = nowMs;
}

// Every call counts, including failing ones, and `received` is emptied even on failure.
bool SimulatedPort::takeReceived(Bytes& received) {
    ++m_takeCount;
    received.clear();
    if (!m_open || m_failReads)
        return false;
    collectArrived(m_clock.monotonicMs());
    received.assign(m_arrived.begin(), m_arrived.end());
    m_arrived.clear();
    return true;
}

std::optional<std::int64_t> SimulatedPort::nextArrivalMs() const {
    std::optional<std::int64_t> next;
    if (!m_inFlight.empty())
        next = m_inFlight.front().dueMs;
    if (!m_timedBytes.empty()) {
        // Rounded up so that sleeping to this time gets past the byte: 2500 us becomes 3 ms.
        const std::int64_t dueMs = (m_timedBytes.front().dueUs + 999) / 1000;
        next = next ? std::min(*next, dueMs) : dueMs;
    }
    if (boxOnLine() && m_box.isPluggedIn() && m_box.faults().flood) {
        // A flooding box always has a byte coming within the next millisecond.
        const std::int64_t floodMs = m_clock.monotonicMs() + 1;
        next = next ? std::min(*next, floodMs) : floodMs;
    }
    return next;
}

// Only sleeps the clock up to the next arrival; collecting the bytes is left to takeReceived.
bool SimulatedPort::waitForReceived(int timeoutMs) {
    if (!m_open || m_failReads)
        return false;
    if (!m_arrived.empty())
        return true;
    const std::optional<std::int64_t> next = nextArrivalMs();
    const std::int64_t now = m_clock.monotonicMs();
    // Example: now 100, next arrival 105 and timeout 3 gives false without sleeping; with timeout
    // 5 the clock sleeps 5 ms and the result is true.
    if (!next || *next - now > timeoutMs)
        return false;
    if (*next > now)
        m_clock.sleep(static_cast<int>(*next - now));
    return true;
}

// Replies still queued from the previous box are dropped, while bytes already in m_arrived stay
// readable.
void SimulatedPort::attachBox(BoxModel box) {
    m_box = std::move(box);
    m_boxAttached = true;
    m_inFlight.clear();
    m_timedBytes.clear();
    m_box.plug(m_clock.monotonicMs());
}

// The model stays in m_box, so its EEPROM can still be examined after this.
void SimulatedPort::detachBox() {
    if (m_boxAttached)
        m_box.unplug(m_clock.monotonicMs());
    m_boxAttached = false;
    m_inFlight.clear();
    m_timedBytes.clear();
}

// Bytes that already arrived stay readable; only replies still travelling are lost.
void SimulatedPort::unplugBox() {
    if (!m_boxAttached)
        return;
    m_box.unplug(m_clock.monotonicMs());
    m_inFlight.clear();
    m_timedBytes.clear();
}

// Does nothing when no box is attached.
void SimulatedPort::plugBox() {
    if (m_boxAttached)
        m_box.plug(m_clock.monotonicMs());
}

void SimulatedPort::pullAdapter() {
    m_adapterPresent = false;
    m_open = false;
    dropLineContents();
}

// Counts the arrived, whole-reply and timed bytes; flood bytes that collectArrived has not yet
// made are not counted.
std::size_t SimulatedPort::bytesOnTheWay() const {
    std::size_t count = m_arrived.size();
    for (const InFlight& reply : m_inFlight)
        count += reply.bytes.size();
    count += m_timedBytes.size();
    return count;
}

// Only the counters are reset; the port, box and line contents are left as they are.
void SimulatedPort::resetCounters() {
    m_framesWritten = 0;
    m_takeCount = 0;
    m_commandCounts.fill(0);
}

} // namespace tavrinel::sim
