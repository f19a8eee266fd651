#include "app/window_startup.h"

#include "app/presenter/window_presenter.h"
#include "config/startup_config.h"
#include "platform/com_ports.h"

#include <cmath>
#include <optional>

namespace tavrinel {

namespace {

// A whole number written as the program writes it; nothing for other text.
std::optional<int> WholeNumber(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    std::size_t end = text.size();
    while (end > pos && text[end - 1] == ' ')
        --end;
    if (pos == end)
        return std::nullopt;
    std::size_t digitsFrom = pos + (text[pos] == '-' || text[pos] == '+' ? 1 : 0);
    if (digitsFrom == end || end - digitsFrom > 9)
        return std::nullopt;
    for (std::size_t i = digitsFrom; i < end; ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    return std::stoi(text.substr(pos, end - pos));
}

// The integer value of a setting as its numeric prefix, rounded.
int IntegerValue(const std::string& text) {
    const double value = std::nearbyint(NumericPrefix(text));
    return (value >= -32768 && value <= 32767) ? static_cast<int>(value) : 0;
}

} // namespace

WindowStartup::WindowStartup(StationState& state, const StartupConfig& config,
                             SettingsStore& settings, SerialPort& port, Operator& op,
                             const ScreenInfo& screen)
    : m_state(state)
    , m_config(config)
    , m_settings(settings)
    , m_port(port)
    , m_operator(op)
    , m_screen(screen) {}

void WindowStartup::checkScreenResolution() {
    if (m_screen.widthPixels >= 800 && m_screen.heightPixels >= 600)
        return;
    m_operator.showMessage("Warning! Wrong screen-resolution!",
                           "Warning!\r\nThe minimum screen-resolution for this software is 800 x "
                           "600.\r\nSome windows are probably not correctly displayed!\r\nPlease "
                           "adjust your screen-resolution!",
                           MessageIcon::Exclamation);
}

void WindowStartup::restoreWindowPosition() {
    // A position that is not a number (the tool only stores numbers) falls
    // back to the default.
    WindowPlacement& placement = m_state.placement;
    placement.leftTwips =
        WholeNumber(m_settings.read(kSettingsSection, "MainLeft", "1000")).value_or(1000);
    placement.topTwips =
        WholeNumber(m_settings.read(kSettingsSection, "MainTop", "1000")).value_or(1000);
    if (placement.leftTwips == 0)
        CenterWindow();
    if (placement.topTwips == 0)
        CenterWindow();
}

void WindowStartup::restoreRecentFiles() {
    for (int i = 0; i < 4; ++i)
        m_state.recentFiles[i] =
            m_settings.read(kSettingsSection, "MRU" + std::to_string(i + 1), "");
}

void WindowStartup::restoreComPort() {
    int com = IntegerValue(m_settings.read(kSettingsSection, "COM", "1"));
    if (com < 1 || com > kHighestComPort)
        com = 1;
    m_state.comPort = com;
}

RunOption WindowStartup::storedOption() const {
    const int option = IntegerValue(m_settings.read(kSettingsSection, "Option", "1"));
    return option == 2 ? RunOption::Verify : RunOption::Program;
}

void WindowStartup::CenterWindow() {
    const double screenWidth = static_cast<double>(m_screen.widthPixels) * kTwipsPerPixel;
    const double screenHeight = static_cast<double>(m_screen.heightPixels) * kTwipsPerPixel;
    m_state.placement.leftTwips = static_cast<int>((screenWidth - m_screen.windowWidthTwips) / 2);
    m_state.placement.topTwips = static_cast<int>((screenHeight - WindowHeightTwips(m_config)) / 2);
}

void WindowStartup::ProbeComPorts(std::optional<int> only) {
    // COM14 and COM15 are never probed and keep their menu state.
    constexpr int kProbedPorts = 13;
    // The probe disturbs no other station: a port another one holds is
    // present (and may be chosen once it is free), but marked busy.
    for (int p = 1; p <= kProbedPorts; ++p) {
        if (only && p != *only)
            continue;
        const PortPresence presence = m_port.probe(p);
        m_state.lines[p - 1] = {presence != PortPresence::Missing, presence == PortPresence::Busy};
    }
    if (only || m_state.lines[m_state.comPort - 1].present)
        return;
    for (int k = 0; k < kHighestComPort; ++k) {
        if (m_state.lines[k].present) {
            m_state.comPort = k + 1;
            return;
        }
    }
}

} // namespace tavrinel
