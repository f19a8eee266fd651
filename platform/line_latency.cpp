/*
 * Asks a serial line for low-latency mode and, for a USB adapter, lowers its latency timer to 1
 * ms, then reports how things stand. TuneLineLatency asks the driver first. It then resolves the
 * device to its real name, finds the timer file under sysfs, reads it, writes 1 and reads it back.
 * When the new value does not hold, it returns a one-line hint from LatencyTimerAdvice.
 */
#include "platform/line_latency.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace tavrinel {

namespace {

namespace fs = std::filesystem;

// Sets ASYNC_LOW_LATENCY only when the driver's settings lack it, and returns true when the flag
// stands afterwards. Without Linux it always returns false.
bool AskLowLatency(int descriptor) {
#ifdef __linux__
    if (descriptor < 0)
        return false;
    serial_struct settings{};
    if (ioctl(descriptor, TIOCGSERIAL, &settings) != 0)
        return false;
    if (settings.flags & ASYNC_LOW_LATENCY)
        return true;
    settings.flags |= ASYNC_LOW_LATENCY;
    return ioctl(descriptor, TIOCSSERIAL, &settings) == 0;
#else
    (void)descriptor;
    return false;
#endif
}

// Where the adapter's timer lives: usb-serial devices, or the tty's device.
std::string LatencyTimerPath(const std::string& sysfsRoot, const std::string& name) {
    const fs::path root(sysfsRoot);
    // The usb-serial entry is tried before the tty class entry, and the first one that exists
    // wins.
    for (const fs::path& path : {root / "bus/usb-serial/devices" / name / "latency_timer",
                                 root / "class/tty" / name / "device/latency_timer"}) {
        std::error_code error;
        if (fs::exists(path, error))
            return path.string();
    }
    return {};
}

std::optional<int> ReadNumber(const std::string& path) {
    std::ifstream in(path);
    int value = 0;
    if (!(in >> value))
        return std::nullopt;
    return value;
}

bool WriteNumber(const std::string& path, int value) {
    std::ofstream out(path);
    out << value << '\n';
    out.flush();
    return static_cast<bool>(out);
}

} // namespace

LineLatency TuneLineLatency(int descriptor, const std::string& device,
                            const std::string& sysfsRoot) {
    LineLatency latency;
    latency.lowLatencyMode = AskLowLatency(descriptor);

    std::error_code error;
    const fs::path real = fs::canonical(device, error);
    // Sysfs names entries after the real device, so a by-id link is resolved first; for example
    // /dev/ttyUSB0 gives ttyUSB0. When the device cannot be resolved, the given name is used.
    const std::string name = (error ? fs::path(device) : real).filename().string();
    const std::string timerPath = name.empty() ? std::string() : LatencyTimerPath(sysfsRoot, name);
    if (timerPath.empty())
        return latency;
    latency.latencyTimerMs = ReadNumber(timerPath);
    // A timer that cannot be read, or one already at 1 ms or below, is reported as it stands and
    // never written.
    if (!latency.latencyTimerMs || *latency.latencyTimerMs <= 1)
        return latency;
    // Reading the timer back confirms the write took: a timer at 16 that accepts 1 ends as 1, with
    // timerLowered set.
    if (WriteNumber(timerPath, 1) && ReadNumber(timerPath) == 1) {
        latency.latencyTimerMs = 1;
        latency.timerLowered = true;
        return latency;
    }
    // The advice names the value still read, for example 16 ms.
    latency.advice = LatencyTimerAdvice(timerPath, *latency.latencyTimerMs);
    return latency;
}

std::string LatencyTimerAdvice(const std::string& timerPath, int timerMs) {
    if (timerMs <= 1)
        return {};
    return "the USB serial adapter holds received bytes for " + std::to_string(timerMs) +
           " ms (its latency timer), which eats most of the fast link's gain; as root: echo 1 > " +
           timerPath + " (the package's udev rule does so for FTDI adapters when plugged in)";
}

} // namespace tavrinel
