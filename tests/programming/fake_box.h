#pragma once

#include "domain/box_identity.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim/box_model.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tavrinel::testing {

// What the line does to one request and its reply.
struct Fate {
    bool lost = false;       // the request never reaches the box
    bool unanswered = false; // the box acts on it, but its reply is lost
    int delayMs = 0;         // the reply arrives this long after the request
    std::size_t splitAt = 0; // > 0: reply bytes from this index on arrive...
    int tailDelayMs = 0;     // ...this much later again
    bool badCheckByte = false;
    bool writeFails = false; // the port reports an error and sends nothing
    Bytes trailing{};        // bytes that follow the whole reply...
    int trailingDelayMs = 0; // ...this much after it
};

// A control box behind a serial port, for the programming tests. The box is
// the simulator's box model (back at once after a restart); what the line
// does to each request and its reply is chosen per request, and replies
// arrive on the clock's time, so they can be late.
class FakeBox : public SerialPort {
public:
    using FateOf = std::function<Fate(const Bytes& request, std::size_t index)>;

    FakeBox(Clock& clock, BoxType type);

    bool open(int) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    bool write(const Bytes& frame) override;
    bool takeReceived(Bytes& received) override;
    // Lets the clock run to the next arrival when it comes within the timeout.
    bool waitForReceived(int timeoutMs) override;

    // The box on the line: its EEPROM, lock, type and firmware.
    sim::BoxModel& box() { return m_box; }
    const sim::BoxModel& box() const { return m_box; }
    // Writes to `address` are acknowledged but do not take.
    void stick(int address);

    // A fresh box of the same kind on the same line: erased EEPROM, no
    // faults, no history.
    void reset();

    void setFate(FateOf fate) { m_fate = std::move(fate); }
    // From the n-th written frame on (0-based) the cable is out: writes and
    // reads fail, nothing arrives.
    void unplugAt(std::size_t frameIndex) { m_unplugAt = frameIndex; }
    // The next read reports a port error (after taking what arrived).
    void failNextRead() { m_failNextRead = true; }
    // Bytes that arrive now without any request.
    void inject(Bytes bytes) { deliver(std::move(bytes), m_clock.monotonicMs()); }

    // What crossed the line, in order: frames written and non-empty reads.
    struct Event {
        bool written;
        Bytes bytes;
    };
    const std::vector<Event>& events() const { return m_events; }
    std::vector<Bytes> written() const;
    // The bytes taken by the first read after the first write of `frame`.
    std::optional<Bytes> answerAfterFirst(const Bytes& frame) const;
    int restarts() const { return m_box.restartCount(); }

private:
    void deliver(Bytes bytes, std::int64_t atMs);
    bool unplugged() const { return m_unplugAt && m_writes >= *m_unplugAt; }

    struct Pending {
        std::int64_t dueMs;
        Bytes bytes;
    };
    Clock& m_clock;
    sim::BoxModel m_box;
    FateOf m_fate;
    bool m_failNextRead = false;
    std::optional<std::size_t> m_unplugAt;
    std::size_t m_writes = 0;
    std::vector<Pending> m_pending; // in order of arrival
    std::vector<Event> m_events;
};

} // namespace tavrinel::testing
