#pragma once

#include "app/desktop.h"
#include "app/station_state.h"
#include "config/startup_config.h"
#include "platform/operator.h"
#include "platform/serial_port.h"
#include "platform/settings_store.h"

#include <optional>

namespace tavrinel {

// The parts of the main window's load step that restore the station from the
// per-user settings and find the serial ports.
class WindowStartup {
public:
    WindowStartup(StationState& state, const StartupConfig& config, SettingsStore& settings,
                  SerialPort& port, Operator& op, const ScreenInfo& screen);

    // Warns when the screen is smaller than 800 x 600 pixels.
    void checkScreenResolution();
    // Window position, recent files and COM port from the settings.
    void restoreWindowPosition();
    void restoreRecentFiles();
    void restoreComPort();
    // The stored option (1 Program, 2 Verify); 1 when out of range.
    [[nodiscard]] RunOption storedOption() const;

    void CenterWindow();
    // Finds which of COM1..COM13 are there and which another station holds;
    // a port that is not there gives way to the first one that is. With
    // `only`, looks at that one port and at no other station's.
    void ProbeComPorts(std::optional<int> only = std::nullopt);

private:
    StationState& m_state;
    const StartupConfig& m_config;
    SettingsStore& m_settings;
    SerialPort& m_port;
    Operator& m_operator;
    const ScreenInfo& m_screen;
};

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr int kTwipsPerPixel = 15;

} // namespace tavrinel
