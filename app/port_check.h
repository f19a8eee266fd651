#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tavrinel {

class SettingsStore;

// True when "--check-ports" is the whole command line.
bool CheckPortsRequested(const std::vector<std::string>& arguments);

// tavrinel-ostra --check-ports: for COM1 to COM15 the device each maps to
// (from [Ports] of the per-user file named `settingsFile`, or the default
// /dev/ttyS<n-1>), whether it is there, a serial device, open to this user,
// held by another process, and the adapter's latency timer. Returns the exit
// code: 0 when every port whose device is there is usable, 1 otherwise.
int CheckPorts(const SettingsStore& settings, const std::string& settingsFile, std::ostream& out,
               const std::string& sysfsRoot = "/sys");

} // namespace tavrinel
