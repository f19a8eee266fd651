/*
 * Simulates a serial line in front of the simulator's box model. Each write counts a frame and
 * asks the fate callback what the line does to it. A frame that gets through goes to the box
 * model, and the reply is queued as pending bytes sorted by due time. Reads collect everything due
 * on the clock, and waits move the clock on to the next arrival. Writes and non-empty reads are
 * logged in order so tests can inspect them.
 */
#include "tests/programming/fake_box.h"

#include <algorithm>
#include <utility>

namespace tavrinel::testing {

namespace {

// A boot time of zero brings the model back at once after a restart.
sim::BoxModel FreshBox(BoxType type, sim::FirmwareVersion controller) {
    sim::BoxConfig config;
    config.type = type;
    config.controller = controller;
    config.bootMs = 0;
    return sim::BoxModel(config);
}

} // namespace

FakeBox::FakeBox(Clock& clock, BoxType type)
    : m_clock(clock)
    , m_box(FreshBox(type, sim::FirmwareVersion{})) {}

void FakeBox::stick(int address) {
    // setFaults replaces the whole set, so the current faults are read, extended and set again;
    // sticking an address twice stores it twice.
    sim::FaultSettings faults = m_box.faults();
    faults.stuckAddresses.push_back(address);
    m_box.setFaults(faults);
}

void FakeBox::reset() {
    m_box = FreshBox(m_box.type(), m_box.controller());
    m_fate = nullptr;
    m_failNextRead = false;
    m_unplugAt.reset();
    m_writes = 0;
    m_pending.clear();
    m_events.clear();
}

void FakeBox::deliver(Bytes bytes, std::int64_t atMs) {
    if (bytes.empty())
        return;
    // Arrival order is time order; equal times keep their order.
    auto at = std::upper_bound(m_pending.begin(), m_pending.end(), atMs,
                               [](std::int64_t due, const Pending& p) { return due < p.dueMs; });
    m_pending.insert(at, Pending{atMs, std::move(bytes)});
}

bool FakeBox::write(const Bytes& frame) {
    // The index is taken before the count rises, so the first frame is 0, and unplugAt(0) fails
    // that first write. Writes while unplugged still count.
    const std::size_t index = m_writes;
    if (unplugged()) {
        ++m_writes;
        return false;
    }
    ++m_writes;
    // With no fate callback, the default Fate delivers the reply at once, unharmed.
    const Fate fate = m_fate ? m_fate(frame, index) : Fate{};
    if (fate.writeFails)
        return false;
    // The frame is logged before the lost check, so a lost frame still shows in written().
    m_events.push_back({true, frame});
    if (fate.lost)
        return true;
    const std::int64_t now = m_clock.monotonicMs();
    Bytes reply = m_box.exchange(frame, now);
    if (fate.unanswered || reply.empty())
        return true;
    if (fate.badCheckByte)
        reply.back() ^= 0x5A;
    // splitAt 2 on a 5-byte reply: bytes 0–1 arrive at now+delayMs and bytes 2–4 at
    // now+delayMs+tailDelayMs. A splitAt at or past the reply's size leaves it whole.
    if (fate.splitAt > 0 && fate.splitAt < reply.size()) {
        Bytes tail(reply.begin() + static_cast<std::ptrdiff_t>(fate.splitAt), reply.end());
        reply.resize(fate.splitAt);
        deliver(std::move(tail), now + fate.delayMs + fate.tailDelayMs);
    }
    deliver(std::move(reply), now + fate.delayMs);
    deliver(fate.trailing, now + fate.delayMs + fate.tailDelayMs + fate.trailingDelayMs);
    return true;
}

bool FakeBox::takeReceived(Bytes& received) {
    received.clear();
    if (unplugged())
        return false;
    const std::int64_t now = m_clock.monotonicMs();
    auto it = m_pending.begin();
    for (; it != m_pending.end() && it->dueMs <= now; ++it)
        received.insert(received.end(), it->bytes.begin(), it->bytes.end());
    m_pending.erase(m_pending.begin(), it);
    if (!received.empty())
        m_events.push_back({false, received});
    // Due bytes are taken and logged even when the read reports an error; the flag clears after
    // one read.
    return !std::exchange(m_failNextRead, false);
}

bool FakeBox::waitForReceived(int timeoutMs) {
    if (unplugged() || m_pending.empty())
        return false;
    // A negative wait means bytes are already due, so this returns true without sleeping.
    const std::int64_t wait = m_pending.front().dueMs - m_clock.monotonicMs();
    if (wait > timeoutMs)
        return false;
    if (wait > 0)
        m_clock.sleep(static_cast<int>(wait));
    return true;
}

std::vector<Bytes> FakeBox::written() const {
    std::vector<Bytes> frames;
    for (const Event& event : m_events)
        if (event.written)
            frames.push_back(event.bytes);
    return frames;
}

std::optional<Bytes> FakeBox::answerAfterFirst(const Bytes& frame) const {
    auto it = std::find_if(m_events.begin(), m_events.end(),
                           [&](const Event& e) { return e.written && e.bytes == frame; });
    if (it == m_events.end())
        return std::nullopt;
    ++it;
    // Empty bytes when no read followed that write.
    if (it == m_events.end() || it->written)
        return Bytes{};
    return it->bytes;
}

} // namespace tavrinel::testing
