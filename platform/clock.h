#pragma once

#include <cstdint>
#include <string>

namespace tavrinel {

struct DateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Time as the core sees it. The real clock sleeps precisely (the protocol's
// pauses are its timing); the test clock is virtual and sleeps in no time.
class Clock {
public:
    virtual ~Clock() = default;

    virtual void sleep(int milliseconds) = 0;
    // Milliseconds on a monotonic scale with an arbitrary origin.
    virtual std::int64_t monotonicMs() const = 0;
    // The same scale in microseconds, as finely as the clock can tell.
    virtual std::int64_t monotonicUs() const { return monotonicMs() * 1000; }
    virtual DateTime now() const = 0;

    // The date and time of `when` in the system's short-date and time formats.
    virtual std::string shortDateText(const DateTime& when) const = 0;
    virtual std::string timeText(const DateTime& when) const = 0;
};

} // namespace tavrinel
