#pragma once

#include "app/presenter/window_state.h"
#include "app/station_state.h"
#include "config/startup_config.h"

#include <string>

namespace tavrinel {

// The main window as it shows one station, drawn from the station's state
// alone each time it is asked for: this is the one place that decides what
// the window shows. Nothing is kept between two drawings.
[[nodiscard]] MainWindowState PresentMainWindow(const StartupConfig& config,
                                                const StationState& state);

// The window's height: lower in the automatic variant.
int WindowHeightTwips(const StartupConfig& config);

// "unit1.rvd - VORMASTEC Tavrinel-Ostra for operator1".
std::string WindowCaption(const std::string& path, const std::string& applicationTitle,
                          const std::string& loginName);

} // namespace tavrinel
