/*
 * Checks how ShowBoxMeasurements and ShowPreprogrammedParameter fill a MainWindowState. The
 * measured voltage goes to parameter[2] and the temperature to parameter[3]. The lot panel fills
 * parameter[0], [1] and [4], plus the serial number, the order number and five test values.
 * FenraBox and Block build the inputs: the raw voltage sits in byte 4, and the temperature is a
 * big-endian pair in bytes 6 and 7. Each test starts from a fresh window, or one seeded with text,
 * so it can show what a call writes and what it leaves alone.
 */
#include "records/box_measurements.h"
#include "app/presenter/box_data_display.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

// Only the main controller version varies between cases; the sub version stays at 42 so it cannot
// affect the voltage scale.
BoxIdentity FenraBox(std::int16_t mainVersion) {
    BoxIdentity box;
    box.typeCode = boxtype::kFenraSFenraB;
    box.familyFlag = 1;
    box.controller.main = mainVersion;
    box.controller.sub = 42;
    return box;
}

MeasurementBlock Block(std::uint8_t voltage, std::uint8_t temperatureHigh,
                       std::uint8_t temperatureLow) {
    // Value-initialised, so every byte other than 4, 6 and 7 is zero.
    MeasurementBlock block{};
    block[4] = voltage;
    block[6] = temperatureHigh;
    block[7] = temperatureLow;
    return block;
}

struct VoltageCase {
    std::uint8_t raw;
    std::int16_t mainVersion;
    const char* shown;
};

TEST(ShowBoxMeasurements, ShowsTheVoltageByControllerGeneration) {
    // In these rows, main versions 0 and 3 scale raw 100 to 25.20 (0.252 per step), and versions 4
    // and 9 scale it to 22.50 (0.225 per step); raw 3 on version 4 is 0.675, shown as 0.68.
    const VoltageCase cases[] = {
        {100, 3, "25.20"}, {100, 4, "22.50"}, {100, 0, "25.20"}, {100, 9, "22.50"},
        {0, 3, "0.00"},    {1, 3, "0.25"},    {2, 4, "0.45"},    {3, 4, "0.68"}, // 0.675 rounds up
        {255, 3, "64.26"}, {255, 4, "57.38"},                                    // 57.375 rounds up
        {20, 3, "5.04"},   {99, 4, "22.28"},
    };
    for (const VoltageCase& c : cases) {
        MainWindowState window;
        ShowBoxMeasurements(FenraBox(c.mainVersion), Block(c.raw, 0, 20), window);
        EXPECT_EQ(window.parameter[2].text, c.shown)
            << "raw " << int(c.raw) << " on main version " << c.mainVersion;
        // Every block carries temperature bytes 0x00 0x14, which is raw 20, and the sensor table
        // maps raw 20 to 45 degrees.
        EXPECT_EQ(window.parameter[3].text, "45");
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
    // Starting at 0 forces the first range to begin at raw 0, and each later range must begin one
    // past the previous end.
    int expectedNext = 0;
    for (const TemperatureRange& range : table) {
        ASSERT_EQ(range.lowestRaw, expectedNext) << "the test table has a gap";
        expectedNext = range.highestRaw + 1;
        EXPECT_EQ(TemperatureFromRaw(range.lowestRaw), range.degrees) << range.lowestRaw;
        EXPECT_EQ(TemperatureFromRaw(range.highestRaw), range.degrees) << range.highestRaw;
    }
}

// 0x03E8 is raw 1000, the last 130-degree value, and 0x03E9 is 1001, the first that reads 0;
// 0x0100 is 256 and reads 130, whereas low-byte-first it would be raw 1 and read 25.
TEST(ShowBoxMeasurements, ReadsTheTemperatureHighByteFirst) {
    const struct {
        std::uint8_t high;
        std::uint8_t low;
        const char* shown;
    } cases[] = {
        {0x00, 0x14, "45"}, {0x03, 0xE9, "0"},   {0x03, 0xE8, "130"},
        {0x00, 0x01, "25"}, {0x01, 0x00, "130"}, {0xFF, 0xFF, "0"},
    };
    for (const auto& c : cases) {
        MainWindowState window;
        ShowBoxMeasurements(FenraBox(3), Block(100, c.high, c.low), window);
        EXPECT_EQ(window.parameter[3].text, c.shown) << int(c.high) << " " << int(c.low);
    }
}

TEST(ShowBoxMeasurements, EmptiesBothDisplaysWithoutAFenraBox) {
    MainWindowState window;
    window.parameter[2].text = "25.20";
    window.parameter[3].text = "45";
    window.parameter[0].text = "kept";
    BoxIdentity tms;
    tms.typeCode = boxtype::kTmsTmb;
    tms.familyFlag = 0;
    // A non-Fenra box clears the two measurement fields but leaves the other parameter fields,
    // such as parameter[0], as they were.
    ShowBoxMeasurements(tms, Block(100, 0, 20), window);
    EXPECT_EQ(window.parameter[2].text, "");
    EXPECT_EQ(window.parameter[3].text, "");
    EXPECT_EQ(window.parameter[0].text, "kept");
}

ProductionData SomeProduction() {
    ProductionData data;
    data.orderNumber = "12345";
    data.serialNumber = "123456";
    data.testValues = {"1", "22", "133", "0", "255"};
    return data;
}

TEST(ShowPreprogrammedParameter, FillsThePanelAndTheProductionFields) {
    MainWindowState window;
    window.parameter[2].text = "25.20";
    window.parameter[3].text = "45";
    // The third argument is 1 here and 0 in the emptying test below; with 1, the panel and
    // production fields are filled.
    ShowPreprogrammedParameter({"Pump 7.hxq", "05.03.2026", "meier"}, SomeProduction(), 1, window);

    EXPECT_EQ(window.parameter[0].text, "Pump 7.hxq");
    EXPECT_EQ(window.parameter[1].text, "05.03.2026");
    EXPECT_EQ(window.parameter[4].text, "meier");
    EXPECT_EQ(window.boxSerialNumber.text, "123456");
    EXPECT_EQ(window.boxOrderNumber.text, "12345");
    const char* tests[] = {"1", "22", "133", "0", "255"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(window.currentTestValues[i].text, tests[i]) << i;
    EXPECT_EQ(window.parameter[2].text, "25.20") << "the measurements are not part of the panel";
    EXPECT_EQ(window.parameter[3].text, "45");
}

TEST(ShowPreprogrammedParameter, AnInvalidStoredDateClearsTheOldOne) {
    MainWindowState window;
    window.parameter[1].text = "01.01.2025";
    // An empty stored date string replaces the earlier date text with nothing instead of leaving
    // it in place.
    ShowPreprogrammedParameter({"name", "", "op"}, SomeProduction(), 1, window);
    EXPECT_EQ(window.parameter[1].text, "");
}

TEST(ShowPreprogrammedParameter, EmptiesEverythingWithoutAFenraBox) {
    MainWindowState window;
    // The first call fills every field, so the second call with 0 has something to empty.
    ShowPreprogrammedParameter({"Pump 7.hxq", "05.03.2026", "meier"}, SomeProduction(), 1, window);
    window.parameter[2].text = "25.20";
    window.parameter[3].text = "45";

    ShowPreprogrammedParameter({"Pump 7.hxq", "05.03.2026", "meier"}, SomeProduction(), 0, window);
    for (int index : {0, 1, 4})
        EXPECT_EQ(window.parameter[index].text, "") << index;
    EXPECT_EQ(window.boxSerialNumber.text, "");
    EXPECT_EQ(window.boxOrderNumber.text, "");
    for (const Label& value : window.currentTestValues)
        EXPECT_EQ(value.text, "");
    // The measurement fields were set after the fill, and they survive the emptying call.
    EXPECT_EQ(window.parameter[2].text, "25.20");
    EXPECT_EQ(window.parameter[3].text, "45");
}

} // namespace
} // namespace tavrinel
