#pragma once

#include <optional>
#include <string>

namespace tavrinel {

// What stands between a byte on the wire and the program that reads it, once
// the port was asked to hand on every byte at once.
struct LineLatency {
    bool lowLatencyMode = false;       // the driver took ASYNC_LOW_LATENCY
    std::optional<int> latencyTimerMs; // a USB adapter's latency timer, as it now stands
    bool timerLowered = false;         // it was above 1 ms and is 1 ms now
    // Empty unless the timer still holds bytes back: how to set it.
    std::string advice;
};

// For the open terminal `descriptor` (-1: none) on `device`: asks its driver
// for low latency, and lowers a USB serial adapter's latency timer (found
// under `sysfsRoot`) to 1 ms when it is above and may be written. A device
// that is no USB adapter (a built-in port, a pseudo-terminal) has no timer;
// a driver without the low-latency flag is left as it is.
LineLatency TuneLineLatency(int descriptor, const std::string& device,
                            const std::string& sysfsRoot = "/sys");

// How to set a latency timer at `timerPath` that stands at `timerMs`, in one
// line; empty when it holds nothing back (1 ms or less).
std::string LatencyTimerAdvice(const std::string& timerPath, int timerMs);

} // namespace tavrinel
