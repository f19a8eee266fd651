#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <vector>

namespace tavrinel::testing {

// A clock whose sleeps take no time: sleep() advances it at once. It keeps
// every pause so tests can check the protocol's timing exactly.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(DateTime start = {2026, 12, 12, 10, 0, 0});

    void sleep(int milliseconds) override;
    std::int64_t monotonicMs() const override { return m_elapsedMs; }
    DateTime now() const override;
    std::string shortDateText(const DateTime& when) const override; // dd.MM.yyyy
    std::string timeText(const DateTime& when) const override;      // HH:mm:ss

    void advance(int milliseconds) { m_elapsedMs += milliseconds; }
    void setStart(const DateTime& start) { m_start = start; }
    const std::vector<int>& sleeps() const { return m_sleeps; }
    std::int64_t totalSleptMs() const { return m_totalSleptMs; }

private:
    DateTime m_start;
    std::int64_t m_elapsedMs = 0;
    std::int64_t m_totalSleptMs = 0;
    std::vector<int> m_sleeps;
};

// A clock that lives elsewhere (a test's, a line's thread's), handed to a
// station that wants to own its clock.
class ClockOf : public Clock {
public:
    explicit ClockOf(Clock& clock)
        : m_clock(clock) {}
    void sleep(int milliseconds) override { m_clock.sleep(milliseconds); }
    std::int64_t monotonicMs() const override { return m_clock.monotonicMs(); }
    DateTime now() const override { return m_clock.now(); }
    std::string shortDateText(const DateTime& when) const override {
        return m_clock.shortDateText(when);
    }
    std::string timeText(const DateTime& when) const override { return m_clock.timeText(when); }

private:
    Clock& m_clock;
};

} // namespace tavrinel::testing
