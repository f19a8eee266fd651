#pragma once

#include "platform/clock.h"

namespace tavrinel {

// The real clock. Sleeps end at an absolute monotonic deadline with the
// thread's timer slack cut to the minimum: the protocol's pauses add up over
// thousands of frames, so a few milliseconds of overshoot per pause would cost
// seconds per box.
class SystemClock : public Clock {
public:
    SystemClock();

    void sleep(int milliseconds) override;
    std::int64_t monotonicMs() const override;
    std::int64_t monotonicUs() const override;
    DateTime now() const override;
    std::string shortDateText(const DateTime& when) const override;
    std::string timeText(const DateTime& when) const override;

    // Sleeps until the monotonic deadline in nanoseconds; the pure timing core.
    static void sleepUntilNs(std::int64_t deadlineNs);
    static std::int64_t monotonicNs();
};

} // namespace tavrinel
