#pragma once

#include "app/presenter/window_state.h"
#include "config/startup_config.h"
#include "domain/box_identity.h"
#include "link/box_queries.h"

#include <string>

namespace tavrinel {

// The connection display of the main window: the lamp and texts of the
// status bar, the controller-version label, the box's data frames and
// whether Program and Verify may be pressed.
class ConnectionDisplay : public BoxLossListener {
public:
    ConnectionDisplay(MainWindowState& window, const StartupConfig& config, const BoxIdentity& box);

    void ShowConnectionState(bool connected);
    // A query gave the box up: the hourglass goes, the box shows as gone.
    void boxLost() override;

    // "Controllerversion 1.42", or with the third number "Controllerversion 1.42.3".
    static std::string ControllerVersionText(const ControllerVersion& version, bool withThird);
    // Whether the three-number form is shown (AppType 1 or 2, or SubVersion).
    bool showsThirdNumber() const;

private:
    MainWindowState& m_window;
    const StartupConfig& m_config;
    const BoxIdentity& m_box;
};

} // namespace tavrinel
