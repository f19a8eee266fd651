/*
 * Maps a COM number to a device path, preferring a per-user [Ports] entry over the platform
 * default.
 */
#include "platform/com_ports.h"

#include "platform/settings_store.h"

namespace tavrinel {

std::string DevicePathForCom(const SettingsStore& settings, int comNumber) {
    const std::string name = "COM" + std::to_string(comNumber);
    std::string mapped = settings.read("Ports", name, "");
    if (!mapped.empty())
        return mapped;
#ifdef _WIN32
    return name;
#else
    // COM numbers start at 1 and ttyS at 0, so COM3 becomes /dev/ttyS2.
    return "/dev/ttyS" + std::to_string(comNumber - 1);
#endif
}

} // namespace tavrinel
