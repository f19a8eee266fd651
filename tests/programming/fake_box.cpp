#include "tests/programming/fake_box.h"

#include "link/frame.h"

#include <algorithm>
#include <utility>

namespace tavrinel::testing {

FakeBox::FakeBox(Clock& clock, std::uint8_t code)
    : eeprom(0x8000, 0xFF)
    , answerCode(code)
    , m_clock(clock) {}

void FakeBox::reset() {
    eeprom.assign(0x8000, 0xFF);
    stuck.clear();
    answersHistoryMode = true;
    locked = false;
    m_fate = nullptr;
    m_unplugAt.reset();
    m_writes = 0;
    m_pending.clear();
    m_events.clear();
    m_restarts = 0;
}

Bytes FakeBox::respond(const Bytes& request) {
    // The box ignores anything that is not a whole frame.
    if (request.size() < 4 || XorOf(request, request.size() - 1) != request.back())
        return {};
    const std::uint8_t command = request[0];
    const int address = request[1] * 256 + request[2];
    const std::uint8_t high = request[1];
    const std::uint8_t low = request[2];

    if (locked && request == frames::kFlushProbe)
        return MakeFrame({answer::kLocked, 0x00, 0x00, 0x00, 0x00});
    if (command >= command::kRead1 && command <= command::kRead3 && request.size() == 4) {
        const int k = command - command::kRead1 + 1;
        Bytes reply{answerCode, high, low};
        for (int i = 0; i < k; ++i)
            reply.push_back(address + i < 0x8000 ? eeprom[address + i] : 0);
        return MakeFrame(reply);
    }
    if (command >= command::kWrite1 && command <= command::kWrite3 &&
        request.size() == static_cast<std::size_t>(5 + command - command::kWrite1)) {
        if (address == 0x8000) {
            ++m_restarts;
            // Armed reset markers (0x00 and 0xFF at 62 and 64, or at 1406
            // and 1408 on revision 42) make the restart erase the EEPROM.
            const int marker1 = firmwareRev42 ? 1406 : 62;
            const int marker2 = firmwareRev42 ? 1408 : 64;
            const bool armed = eeprom[marker1] == 0x00 && eeprom[marker2] == 0xFF;
            if (armed)
                eeprom.assign(0x8000, 0xFF);
            return {};
        }
        if (address == 0x8001)
            return answersHistoryMode ? MakeFrame({answerCode, 0x80, 0x01, 0x15, 0x0F}) : Bytes{};
        for (std::size_t i = 3; i + 1 < request.size(); ++i) {
            const int target = address + static_cast<int>(i) - 3;
            if (target < 0x8000 && !stuck.contains(target))
                eeprom[target] = request[i];
        }
        return MakeFrame({answerCode, low});
    }
    if (command == command::kUnlock) {
        locked = false;
        return MakeFrame({answerCode, 0x00, 0x00});
    }
    if (command == command::kUnlockWithPassword) // no password is right
        return MakeFrame({locked ? answer::kLocked : answerCode, 0x00, 0x00});
    return {};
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
    const std::size_t index = m_writes;
    if (unplugged()) {
        ++m_writes;
        return false;
    }
    ++m_writes;
    const Fate fate = m_fate ? m_fate(frame, index) : Fate{};
    if (fate.writeFails)
        return false;
    m_events.push_back({true, frame});
    if (fate.lost)
        return true;
    Bytes reply = respond(frame);
    if (fate.unanswered || reply.empty())
        return true;
    if (fate.badCheckByte)
        reply.back() ^= 0x5A;
    const std::int64_t now = m_clock.monotonicMs();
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
    return !std::exchange(m_failNextRead, false);
}

bool FakeBox::waitForReceived(int timeoutMs) {
    if (unplugged() || m_pending.empty())
        return false;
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
    if (it == m_events.end() || it->written)
        return Bytes{};
    return it->bytes;
}

} // namespace tavrinel::testing
