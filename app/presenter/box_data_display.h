#pragma once

#include "app/presenter/window_state.h"
#include "app/station_state.h"
#include "config/startup_config.h"

namespace tavrinel {

// The two frames of the box's data: the "Preprogrammed parameter" panel
// (name, date and operator of the last programming), the production values
// (serial number, order number, five motor-current test values) and the
// measured voltage ("##0.00") and temperature. A box that is not a Fenra box
// shows no data. Without measured values (Tempmessen not 1) the fields of
// the production frame are hidden once a box's data were read.
void ShowBoxData(const StartupConfig& config, const StationState& state, MainWindowState& window);

} // namespace tavrinel
