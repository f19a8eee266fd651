/*
 * Checks MeasurementsOf, which turns a box identity and a raw measurement block into a voltage in
 * hundredths of a volt and a temperature in degrees, or nothing for a box outside the Fenra
 * family. It also checks the TemperatureFromRaw sensor table. The builders put the voltage in byte
 * 4 and the temperature, high byte first, in bytes 6 and 7.
 */
#include "records/box_measurements.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

BoxIdentity FenraBox(std::int16_t mainVersion) {
    BoxIdentity box;
    box.typeCode = BoxType::FenraSFenraB;
    box.family = BoxFamily::Fenra;
    box.controller.main = mainVersion;
    box.controller.sub = 42;
    return box;
}

MeasurementBlock Block(std::uint8_t voltage, std::uint8_t temperatureHigh,
                       std::uint8_t temperatureLow) {
    MeasurementBlock block{};
    block[4] = voltage;
    block[6] = temperatureHigh;
    block[7] = temperatureLow;
    return block;
}

struct VoltageCase {
    std::uint8_t raw;
    std::int16_t mainVersion;
    // Voltage in hundredths: 2520 stands for 25.20 volts.
    std::int64_t hundredths;
};

TEST(MeasurementsOf, TheVoltageFollowsTheControllerGeneration) {
    const VoltageCase cases[] = {
        {100, 3, 2520}, {100, 4, 2250}, {100, 0, 2520}, {100, 9, 2250},
        {0, 3, 0},      {1, 3, 25},     {2, 4, 45},     {3, 4, 68}, // 0.675 rounds up
        {255, 3, 6426}, {255, 4, 5738},                             // 57.375 rounds up
        {20, 3, 504},   {99, 4, 2228},
    };
    for (const VoltageCase& c : cases) {
        // Comparing the whole struct also checks the temperature, which raw 20 maps to 45 degrees.
        EXPECT_EQ(MeasurementsOf(FenraBox(c.mainVersion), Block(c.raw, 0, 20)),
                  (BoxMeasurements{c.hundredths, 45}))
            << "raw " << int(c.raw) << " on main version " << c.mainVersion;
    }
}

struct TemperatureRange {
    int lowestRaw;
    int highestRaw;
    int degrees;
};

TEST(TemperatureFromRaw, FollowsTheSensorTableAtEveryBoundary) {
    const TemperatureRange table[] = {
        {0, 10, 25},     {11, 12, 30},     {13, 15, 35},     {16, 19, 40},    {20, 23, 45},
        {24, 27, 50},    {28, 33, 55},     {34, 39, 60},     {40, 47, 65},    {48, 55, 70},
        {56, 64, 75},    {65, 74, 80},     {75, 86, 85},     {87, 98, 90},    {99, 111, 95},
        {112, 126, 100}, {127, 141, 105},  {142, 157, 110},  {158, 173, 115}, {174, 190, 120},
        {191, 206, 125}, {207, 1000, 130}, {1001, 65535, 0},
    };
    // Each range must start one past the previous end, so the loop proves the table covers raw 0
    // to 65535 without gaps.
    int expectedNext = 0;
    for (const TemperatureRange& range : table) {
        ASSERT_EQ(range.lowestRaw, expectedNext) << "the test table has a gap";
        expectedNext = range.highestRaw + 1;
        EXPECT_EQ(TemperatureFromRaw(range.lowestRaw), range.degrees) << range.lowestRaw;
        EXPECT_EQ(TemperatureFromRaw(range.highestRaw), range.degrees) << range.highestRaw;
    }
}

// 0xFFFF is raw 65535, which falls in the last range and reads 0 degrees.
TEST(MeasurementsOf, ReadsTheTemperatureHighByteFirst) {
    const struct {
        std::uint8_t high;
        std::uint8_t low;
        int degrees;
    } cases[] = {
        {0x00, 0x14, 45}, {0x03, 0xE9, 0},   {0x03, 0xE8, 130},
        {0x00, 0x01, 25}, {0x01, 0x00, 130}, {0xFF, 0xFF, 0},
    };
    for (const auto& c : cases) {
        const auto measured = MeasurementsOf(FenraBox(3), Block(100, c.high, c.low));
        // The ASSERT stops the case before measured-> could read an empty optional.
        ASSERT_TRUE(measured.has_value());
        EXPECT_EQ(measured->temperature, c.degrees) << int(c.high) << " " << int(c.low);
    }
}

TEST(MeasurementsOf, NothingWithoutAFenraBox) {
    BoxIdentity tms;
    tms.typeCode = BoxType::TmsTmb;
    tms.family = BoxFamily::Tms;
    // The TMS family gives no measurements at all, not zeros.
    EXPECT_EQ(MeasurementsOf(tms, Block(100, 0, 20)), std::nullopt);
}

} // namespace
} // namespace tavrinel
