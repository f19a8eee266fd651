/*
 * Prints a report on the serial ports COM1 to kHighestComPort for --check-ports and returns 0 or
 * 1. Every port is diagnosed. A port with a [Ports] entry, or the window's port, is printed in
 * full with its device, condition and latency. The others are kept as (number, short condition)
 * pairs and folded into one summary line of neighbouring runs. The counts of configured and
 * unusable ports choose the closing sentence and the exit code.
 */
#include "app/port_check.h"

#include "app/usage.h"
#include "app/window_startup.h"
#include "config/startup_config.h"
#include "platform/com_ports.h"
#include "platform/port_diagnosis.h"
#include "platform/settings_store.h"

#include <cmath>

namespace tavrinel {

namespace {

constexpr const char* kIndent = "      ";

// The port the window opens: the stored COM setting, COM1 without one.
int WindowPort(const SettingsStore& settings) {
    // A stored value of "3" gives COM3. A value that rounds to something outside
    // 1..kHighestComPort falls back to COM1.
    const double stored =
        std::nearbyint(NumericPrefix(settings.read(kSettingsSection, "COM", "1")));
    return stored >= 1 && stored <= kHighestComPort ? static_cast<int>(stored) : 1;
}

bool Mapped(const SettingsStore& settings, int com) {
    // An entry with an empty value counts as no entry.
    return !settings.read("Ports", "COM" + std::to_string(com), "").empty();
}

// "COM2", "COM2 and COM3", "COM2 to COM15".
std::string PortRange(int first, int last) {
    const std::string from = "COM" + std::to_string(first);
    if (first == last)
        return from;
    // Two neighbours are joined with "and", and longer runs with "to": PortRange(2,3) is "COM2 and
    // COM3", PortRange(2,15) is "COM2 to COM15".
    return from + (last == first + 1 ? " and " : " to ") + "COM" + std::to_string(last);
}

// The condition of a port nobody configured, in a few words.
std::string ShortCondition(const PortDiagnosis& diagnosis) {
    switch (diagnosis.condition) {
    case PortCondition::Usable:
        return "usable";
    case PortCondition::Missing:
        return "not there";
    case PortCondition::NoHardware:
        return "no serial hardware";
    case PortCondition::NotSerial:
        return "not a serial device";
    case PortCondition::PermissionDenied:
        return "permission denied";
    case PortCondition::Busy:
        return "busy";
    // Unopenable breaks out to the text after the switch.
    case PortCondition::Unopenable:
        break;
    }
    return "cannot be opened";
}

void ShowConfiguredPort(int com, const PortDiagnosis& diagnosis, bool mapped, std::ostream& out) {
    const std::string name = "COM" + std::to_string(com);
    // Pads the name to six columns: "COM2" gets two spaces, "COM10" one.
    out << name << std::string(6 - name.size(), ' ') << diagnosis.device;
    // The arrow appears only when the resolved device differs from the configured one.
    if (!diagnosis.realDevice.empty() && diagnosis.realDevice != diagnosis.device)
        out << " -> " << diagnosis.realDevice;
    if (!mapped)
        out << " (no [Ports] entry; the window's port)";
    out << "\n" << kIndent << DescribePortCondition(diagnosis) << "\n";
    // The latency line is printed only when DescribeLatency has something to say.
    if (const std::string latency = DescribeLatency(diagnosis); !latency.empty())
        out << kIndent << latency << "\n";
}

// The ports nobody configured, in one line: runs of neighbouring ports in
// the same condition share their words.
std::string UnconfiguredSummary(const std::vector<std::pair<int, std::string>>& ports) {
    std::string text;
    for (std::size_t i = 0; i < ports.size();) {
        std::size_t end = i;
        // A run grows while the next port number follows on and its words match the run's first.
        // For example, 2, 3 and 4 "not there" followed by 6 "busy" give "COM2 to COM4 not there;
        // COM6 busy". A configured COM5 would be missing from the list and so break the run.
        while (end + 1 < ports.size() && ports[end + 1].first == ports[end].first + 1 &&
               ports[end + 1].second == ports[i].second)
            ++end;
        text += (text.empty() ? "" : "; ") + PortRange(ports[i].first, ports[end].first) + " " +
                ports[i].second;
        i = end + 1;
    }
    return text;
}

} // namespace

bool CheckPortsRequested(const std::vector<std::string>& arguments) {
    // Any other argument, or any extra argument, gives false.
    return arguments.size() == 1 && arguments[0] == "--check-ports";
}

int CheckPorts(const SettingsStore& settings, const std::string& settingsFile, std::ostream& out,
               const std::string& sysfsRoot) {
    out << VersionLine() << ": the serial ports\n"
        << "COM ports map to devices in [Ports] of " << settingsFile << "\n\n";
    const int windowPort = WindowPort(settings);
    int configured = 0;
    int unusable = 0;
    std::vector<std::pair<int, std::string>> unconfigured;
    for (int com = 1; com <= kHighestComPort; ++com) {
        const bool mapped = Mapped(settings, com);
        const PortDiagnosis diagnosis = DiagnosePort(DevicePathForCom(settings, com), sysfsRoot);
        // The window's port is always printed in full, even without a [Ports] entry, and is then
        // marked as such.
        if (!mapped && com != windowPort) {
            unconfigured.emplace_back(com, ShortCondition(diagnosis));
            continue;
        }
        ShowConfiguredPort(com, diagnosis, mapped, out);
        ++configured;
        if (diagnosis.condition != PortCondition::Usable)
            ++unusable;
    }
    if (!unconfigured.empty())
        out << "\nWithout a [Ports] entry (each on /dev/ttyS<n-1>): "
            << UnconfiguredSummary(unconfigured) << ".\n";
    out << "\n";
    // One configured port takes the singular sentence; otherwise the sentence depends on how many
    // are unusable.
    if (configured == 1)
        out << "The configured COM port is " << (unusable == 0 ? "" : "not ") << "usable.\n";
    else if (unusable == 0)
        out << "Every configured COM port is usable.\n";
    else
        out << unusable << " of the " << configured << " configured COM ports "
            << (unusable == 1 ? "is" : "are") << " not usable.\n";
    // Only configured ports decide the exit code; unconfigured ports in any condition never make
    // it 1.
    return unusable == 0 ? 0 : 1;
}

} // namespace tavrinel
