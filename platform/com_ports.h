#pragma once

#include <string>

namespace tavrinel {

class SettingsStore;

inline constexpr int kHighestComPort = 15;

// The device behind COM n. The per-user settings section [Ports] may name one
// per port (COM3=/dev/ttyUSB0, or a pseudo-terminal of the box simulator);
// otherwise COM n is /dev/ttyS(n-1) on Linux and COMn on Windows.
std::string DevicePathForCom(const SettingsStore& settings, int comNumber);

} // namespace tavrinel
