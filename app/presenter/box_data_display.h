#pragma once

#include "app/presenter/window_state.h"
#include "domain/box_identity.h"
#include "paramfile/parameter_info.h"
#include "records/box_measurements.h"

#include <optional>

namespace tavrinel {

// `info` is the parameter-info block of the box as texts, decoded by the
// caller from the image addresses 968..1023 that ReadBoxProductionData filled.
// Fills the "Preprogrammed parameter" panel (lblParameter 0 name, 1 date,
// 4 operator) and the production value fields (serial number, order number,
// five motor-current test values) from what was last read from the box; for
// a box that is not a Fenra box all of them are emptied.
void ShowPreprogrammedParameter(const ParameterInfoTexts& info, const ProductionData& production,
                                BoxFamily family, MainWindowState& window);

// The voltage (lblParameter 2, "##0.00") and temperature (lblParameter 3,
// plain number) displays; both empty for nothing measured.
void ShowBoxMeasurements(const std::optional<BoxMeasurements>& measured, MainWindowState& window);

} // namespace tavrinel
