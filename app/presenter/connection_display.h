#pragma once

#include "app/presenter/window_state.h"
#include "app/station_state.h"
#include "config/startup_config.h"
#include "domain/box_identity.h"

#include <string>

namespace tavrinel {

// "Controllerversion 1.42", or with the third number "Controllerversion 1.42.3".
std::string ControllerVersionText(const ControllerVersion& version, bool withThird);
// Whether the three-number form is shown (AppType 1 or 2, or SubVersion).
bool ShowsThirdNumber(const StartupConfig& config);

// The connection display: the lamp and texts of the status bar and the
// controller-version label, as the station last decided the connection.
void ShowConnection(const StartupConfig& config, const StationState& state,
                    MainWindowState& window);

} // namespace tavrinel
