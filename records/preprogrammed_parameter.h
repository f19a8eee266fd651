#pragma once

#include "app/state/window_state.h"
#include "link/box_identity.h"
#include "paramfile/parameter_info.h"

#include <cstdint>
#include <string>

namespace tavrinel {

// `info` is the parameter-info block of the box as texts, decoded by the
// caller from the image addresses 968..1023 that ReadBoxProductionData filled.
// Fills the "Preprogrammed parameter" panel (lblParameter 0 name, 1 date,
// 4 operator) and the production value fields (serial number, order number,
// five motor-current test values) from what was last read from the box; with
// family flag 0 (no Fenra box) all of them are emptied.
void ShowPreprogrammedParameter(const ParameterInfoTexts& info, const ProductionData& production,
                                std::uint8_t familyFlag, MainWindowState& window);

} // namespace tavrinel
