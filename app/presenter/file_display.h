#pragma once

#include "app/presenter/window_state.h"
#include "app/station_state.h"
#include "paramfile/image_checksums.h"

#include <string>

namespace tavrinel {

// What the window shows of the parameter file: the directory and name of
// the file last opened, its two checksums (XOR, and the sum modulo 256),
// and the warning when its trailer names another controller version.
void ShowFile(const StationState& state, MainWindowState& window);

} // namespace tavrinel
