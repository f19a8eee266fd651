#pragma once

namespace tavrinel {

// A periodic timer of the main window (the connection monitor's, 1000 ms).
// start() restarts the interval; ticks arrive only between commands.
class PeriodicTimer {
public:
    virtual ~PeriodicTimer() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

} // namespace tavrinel
