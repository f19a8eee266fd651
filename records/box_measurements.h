#pragma once

#include "app/state/window_state.h"
#include "link/box_identity.h"

#include <cstdint>

namespace tavrinel {

// The operating voltage the box measures, in hundredths of a volt, from the
// raw byte 4 of the measurement block: 0.252 V per step on controllers up to
// main version 3, 0.225 V from main version 4 on.
std::int64_t OperatingVoltageHundredths(std::uint8_t raw, std::int16_t mainVersion);

// The raw temperature of the measurement block: byte 6 high, byte 7 low.
int RawTemperature(const MeasurementBlock& block);

// °C for a raw temperature by the sensor's table; 0 above 1000 (no sensor
// value the table knows).
int TemperatureFromRaw(int raw);

// Fills the voltage (lblParameter 2, "##0.00") and temperature (lblParameter
// 3, plain number) displays from the measurement block; empties both when no
// Fenra box is connected.
void ShowBoxMeasurements(const BoxIdentity& box, const MeasurementBlock& block,
                         MainWindowState& window);

} // namespace tavrinel
