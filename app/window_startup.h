#pragma once

#include "app/desktop.h"
#include "app/presenter/window_state.h"
#include "app/run_state.h"
#include "platform/operator.h"
#include "platform/serial_port.h"
#include "platform/settings_store.h"

#include <optional>

namespace tavrinel {

// The parts of the main window's load step that restore the window from the
// per-user settings and find the serial ports.
class WindowStartup {
public:
    WindowStartup(RunState& run, MainWindowState& window, SettingsStore& settings, SerialPort& port,
                  Operator& op, const ScreenInfo& screen);

    // Warns when the screen is smaller than 800 x 600 pixels.
    void CheckScreenResolution();
    // Window position, recent files and COM port from the settings.
    void RestoreWindowPosition();
    void RestoreRecentFiles();
    void RestoreComPort();
    // The stored option (1 Program, 2 Verify); 1 when out of range.
    [[nodiscard]] RunOption StoredOption() const;

    void CenterWindow();
    // Finds which of COM1..COM13 open and greys the others in the Interface
    // menu; with `only`, looks at that one port and at no other station's.
    void ProbeComPorts(std::optional<int> only = std::nullopt);

    // Puts the check mark on port `comNumber` and shows it in the status bar.
    void ShowComPort(int comNumber);

private:
    RunState& m_run;
    MainWindowState& m_window;
    SettingsStore& m_settings;
    SerialPort& m_port;
    Operator& m_operator;
    const ScreenInfo& m_screen;
};

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr int kTwipsPerPixel = 15;

} // namespace tavrinel
