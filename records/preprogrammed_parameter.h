#pragma once

#include "app/state/window_state.h"
#include "link/box_identity.h"

#include <cstdint>
#include <string>

namespace tavrinel {

// The parameter-info block of the box as texts, decoded by the caller from
// the image addresses 968..1023 that ReadBoxProductionData filled.
struct ParameterInfoTexts {
    std::string name;
    std::string date; // "" when the stored date is not valid
    std::string operatorName;
};

// Fills the "Preprogrammed parameter" panel (lblParameter 0 name, 1 date,
// 4 operator) and the production value fields (serial number, order number,
// five motor-current test values) from what was last read from the box; with
// family flag 0 (no Fenra box) all of them are emptied.
void ShowPreprogrammedParameter(const ParameterInfoTexts& info, const ProductionData& production,
                                std::uint8_t familyFlag, MainWindowState& window);

} // namespace tavrinel
