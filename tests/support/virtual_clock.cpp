/*
 * Implements the virtual clock: sleeping only records the pause and adds it to the elapsed time,
 * and the wall time is the fixed start plus that elapsed time.
 */
#include "tests/support/virtual_clock.h"

#include <chrono>
#include <cstdio>

namespace tavrinel::testing {

VirtualClock::VirtualClock(DateTime start)
    : m_start(start) {}

// A negative pause is clamped to zero, so elapsed time never runs backwards, and sleeps() reports
// the clamped value.
void VirtualClock::sleep(int milliseconds) {
    if (milliseconds < 0)
        milliseconds = 0;
    // m_elapsedMs also moves with advance(); m_totalSleptMs counts only sleeps.
    m_sleeps.push_back(milliseconds);
    m_elapsedMs += milliseconds;
    m_totalSleptMs += milliseconds;
}

// Adds the elapsed milliseconds to the start as a sys_days time point, then splits the result back
// into a date and a time of day, so midnight and month ends carry over: 23:59:59 plus 1500 ms
// gives 00:00:00 of the next day, with the half second dropped by floor.
DateTime VirtualClock::now() const {
    using namespace std::chrono;
    const sys_days startDay = year{m_start.year} / month{static_cast<unsigned>(m_start.month)} /
                              day{static_cast<unsigned>(m_start.day)};
    const auto point = startDay + hours{m_start.hour} + minutes{m_start.minute} +
                       seconds{m_start.second} + milliseconds{m_elapsedMs};
    const sys_days today = floor<days>(point);
    const year_month_day date{today};
    const hh_mm_ss time{floor<seconds>(point - today)};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

// Day first and zero-padded, e.g. 12.12.2026 for the default start.
std::string VirtualClock::shortDateText(const DateTime& when) const {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", when.day, when.month, when.year);
    return text;
}

std::string VirtualClock::timeText(const DateTime& when) const {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", when.hour, when.minute, when.second);
    return text;
}

} // namespace tavrinel::testing
