#pragma once

#include "domain/box_identity.h"

#include <cstdint>
#include <optional>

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

// What a Fenra box measures, as the window shows it and a lot record keeps it.
struct BoxMeasurements {
    std::int64_t voltageHundredths = 0;
    int temperature = 0; // °C
    bool operator==(const BoxMeasurements&) const = default;
};

// The measurements in the block; nothing when no Fenra box is connected.
[[nodiscard]] std::optional<BoxMeasurements> MeasurementsOf(const BoxIdentity& box,
                                                            const MeasurementBlock& block);

} // namespace tavrinel
