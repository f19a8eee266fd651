#include "app/port_check.h"

#include "app/usage.h"
#include "platform/com_ports.h"
#include "platform/port_diagnosis.h"
#include "platform/settings_store.h"

namespace tavrinel {

namespace {
constexpr const char* kIndent = "      ";
} // namespace

bool CheckPortsRequested(const std::vector<std::string>& arguments) {
    return arguments.size() == 1 && arguments[0] == "--check-ports";
}

int CheckPorts(const SettingsStore& settings, const std::string& settingsFile, std::ostream& out,
               const std::string& sysfsRoot) {
    out << VersionLine() << ": the serial ports\n"
        << "COM ports map to devices in [Ports] of " << settingsFile << "\n\n";
    int present = 0;
    int unusable = 0;
    for (int com = 1; com <= kHighestComPort; ++com) {
        const bool mapped = !settings.read("Ports", "COM" + std::to_string(com), "").empty();
        const PortDiagnosis diagnosis = DiagnosePort(DevicePathForCom(settings, com), sysfsRoot);
        const std::string name = "COM" + std::to_string(com);
        out << name << std::string(6 - name.size(), ' ') << diagnosis.device;
        if (!diagnosis.realDevice.empty() && diagnosis.realDevice != diagnosis.device)
            out << " -> " << diagnosis.realDevice;
        if (!mapped)
            out << " (no [Ports] entry)";
        out << "\n" << kIndent << DescribePortCondition(diagnosis) << "\n";
        if (const std::string latency = DescribeLatency(diagnosis); !latency.empty())
            out << kIndent << latency << "\n";
        if (!PortIsPresent(diagnosis))
            continue;
        ++present;
        if (diagnosis.condition != PortCondition::Usable)
            ++unusable;
    }
    out << "\n";
    if (present == 0)
        out << "No COM port has a device.\n";
    else if (unusable == 0)
        out << "Every COM port whose device is there is usable.\n";
    else
        out << unusable << " of the " << present << " COM ports whose device is there "
            << (unusable == 1 ? "is" : "are") << " not usable.\n";
    return unusable == 0 ? 0 : 1;
}

} // namespace tavrinel
