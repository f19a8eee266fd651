/*
 * Tests the two presenters that write box data into a MainWindowState. ShowBoxMeasurements fills
 * parameter slots 2 and 3 with voltage and temperature. ShowPreprogrammedParameter fills slots 0,
 * 1 and 4 along with the serial number, order number and five test values. Each test pre-fills the
 * other presenter's slots to show that neither presenter touches them. Both presenters work on a
 * plain window state, with no connection object involved.
 */
#include "app/presenter/box_data_display.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

// The voltage arrives as a whole count of hundredths and is printed with two decimals. For
// example, 2520 gives "25.20", 504 gives "5.04" with a padded second digit, and 68 gives "0.68"
// with a leading zero. The temperature is printed as a plain integer.
TEST(ShowBoxMeasurements, ShowsVoltageWithTwoDecimalsAndWholeDegrees) {
    const struct {
        std::int64_t hundredths;
        int degrees;
        const char* voltage;
        const char* temperature;
    } cases[] = {
        {2520, 45, "25.20", "45"}, {0, 0, "0.00", "0"},         {68, 130, "0.68", "130"},
        {504, 25, "5.04", "25"},   {12340, 45, "123.40", "45"},
    };
    for (const auto& c : cases) {
        MainWindowState window;
        ShowBoxMeasurements(BoxMeasurements{c.hundredths, c.degrees}, window);
        EXPECT_EQ(window.parameter[2].text, c.voltage);
        EXPECT_EQ(window.parameter[3].text, c.temperature);
    }
}

// No measurement empties slots 2 and 3 only, and slot 0, which belongs to the parameter panel,
// keeps its text.
TEST(ShowBoxMeasurements, EmptiesBothDisplaysWhenNothingIsMeasured) {
    MainWindowState window;
    window.parameter[2].text = "25.20";
    window.parameter[3].text = "45";
    window.parameter[0].text = "kept";
    ShowBoxMeasurements(std::nullopt, window);
    EXPECT_EQ(window.parameter[2].text, "");
    EXPECT_EQ(window.parameter[3].text, "");
    EXPECT_EQ(window.parameter[0].text, "kept");
}

// Shared production data: an order number, a serial number and exactly five test values, one for
// each test value label checked below.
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
    // The three strings of the first argument land in slots 0, 1 and 4, with the Fenra family
    // allowing them to be shown.
    ShowPreprogrammedParameter({"Pump 7.hxq", "05.03.2026", "meier"}, SomeProduction(),
                               BoxFamily::Fenra, window);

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

// An empty stored date overwrites the older date instead of leaving it in place.
TEST(ShowPreprogrammedParameter, AnInvalidStoredDateClearsTheOldOne) {
    MainWindowState window;
    window.parameter[1].text = "01.01.2025";
    ShowPreprogrammedParameter({"name", "", "op"}, SomeProduction(), BoxFamily::Fenra, window);
    EXPECT_EQ(window.parameter[1].text, "");
}

// The panel is filled for a Fenra box first, so the later Tms call must actively empty it. The
// same data is passed both times, which makes the family alone the deciding factor.
TEST(ShowPreprogrammedParameter, EmptiesEverythingWithoutAFenraBox) {
    MainWindowState window;
    ShowPreprogrammedParameter({"Pump 7.hxq", "05.03.2026", "meier"}, SomeProduction(),
                               BoxFamily::Fenra, window);
    window.parameter[2].text = "25.20";
    window.parameter[3].text = "45";

    ShowPreprogrammedParameter({"Pump 7.hxq", "05.03.2026", "meier"}, SomeProduction(),
                               BoxFamily::Tms, window);
    for (int index : {0, 1, 4})
        EXPECT_EQ(window.parameter[index].text, "") << index;
    EXPECT_EQ(window.boxSerialNumber.text, "");
    EXPECT_EQ(window.boxOrderNumber.text, "");
    for (const Label& value : window.currentTestValues)
        EXPECT_EQ(value.text, "");
    // The measurements written between the two calls survive, so emptying the panel leaves slots 2
    // and 3 alone.
    EXPECT_EQ(window.parameter[2].text, "25.20");
    EXPECT_EQ(window.parameter[3].text, "45");
}

} // namespace
} // namespace tavrinel
