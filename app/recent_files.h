#pragma once

#include "app/station_state.h"

namespace tavrinel {

// Puts the current parameter file at the top of the four most recently
// opened files, most recent first ("Noname" never enters; a path is listed
// once, letter case counting).
void AddToRecentFiles(StationState& state);

} // namespace tavrinel
