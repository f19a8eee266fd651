#include "records/box_measurements.h"

#include "records/number_text.h"

#include <array>

namespace tavrinel {

namespace {

struct TemperatureStep {
    int highestRaw;
    int degrees;
};

// Each step covers the raw values above the previous step up to highestRaw.
constexpr std::array<TemperatureStep, 22> kTemperatureTable{{
    {10, 25},   {12, 30},   {15, 35},   {19, 40},   {23, 45},   {27, 50},    {33, 55},  {39, 60},
    {47, 65},   {55, 70},   {64, 75},   {74, 80},   {86, 85},   {98, 90},    {111, 95}, {126, 100},
    {141, 105}, {157, 110}, {173, 115}, {190, 120}, {206, 125}, {1000, 130},
}};

} // namespace

std::int64_t OperatingVoltageHundredths(std::uint8_t raw, std::int16_t mainVersion) {
    // raw x 0.252 V = raw x 252 / 10 hundredths, kept in whole numbers.
    const std::int64_t thousandthsPerStep = mainVersion <= 3 ? 252 : 225;
    return RoundHalfAwayFromZero(raw * thousandthsPerStep, 10);
}

int RawTemperature(const MeasurementBlock& block) {
    return block[6] * 256 + block[7];
}

int TemperatureFromRaw(int raw) {
    for (const TemperatureStep& step : kTemperatureTable)
        if (raw <= step.highestRaw)
            return step.degrees;
    return 0; // beyond the sensor's range
}

std::optional<BoxMeasurements> MeasurementsOf(const BoxIdentity& box,
                                              const MeasurementBlock& block) {
    if (!box.isFenra())
        return std::nullopt;
    return BoxMeasurements{OperatingVoltageHundredths(block[4], box.controller.main),
                           TemperatureFromRaw(RawTemperature(block))};
}

} // namespace tavrinel
