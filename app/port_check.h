#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tavrinel {

class SettingsStore;

// True when "--check-ports" is the whole command line.
bool CheckPortsRequested(const std::vector<std::string>& arguments);

// tavrinel-ostra --check-ports: for every port the station configured (a
// [Ports] entry of the per-user file named `settingsFile`, and the window's
// port) the device it maps to, whether it is there, a serial device, open to
// this user, held by another process, and the adapter's latency timer; the
// ports nobody configured (on their default /dev/ttyS<n-1>) in one line.
// Returns the exit code: 0 when every configured port is usable, 1 otherwise.
int CheckPorts(const SettingsStore& settings, const std::string& settingsFile, std::ostream& out,
               const std::string& sysfsRoot = "/sys");

} // namespace tavrinel
