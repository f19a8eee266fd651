#include "app/presenter/box_data_display.h"

#include "records/number_text.h"

namespace tavrinel {

namespace {

constexpr int kNameIndex = 0;        // lblParameter beside "Name:"
constexpr int kDateIndex = 1;        // lblParameter beside "Date:"
constexpr int kOperatorIndex = 4;    // lblParameter beside "By:"
constexpr int kVoltageIndex = 2;     // lblParameter beside "Vout:"
constexpr int kTemperatureIndex = 3; // lblParameter beside "Temp:"

} // namespace

void ShowPreprogrammedParameter(const ParameterInfoTexts& info, const ProductionData& production,
                                BoxFamily family, MainWindowState& window) {
    const bool fenra = family == BoxFamily::Fenra;
    window.parameter[kDateIndex].text = fenra ? info.date : std::string();
    window.parameter[kNameIndex].text = fenra ? info.name : std::string();
    window.parameter[kOperatorIndex].text = fenra ? info.operatorName : std::string();
    window.boxSerialNumber.text = fenra ? production.serialNumber : std::string();
    window.boxOrderNumber.text = fenra ? production.orderNumber : std::string();
    for (std::size_t i = 0; i < window.currentTestValues.size(); ++i)
        window.currentTestValues[i].text = fenra ? production.testValues[i] : std::string();
}

void ShowBoxMeasurements(const std::optional<BoxMeasurements>& measured, MainWindowState& window) {
    Label& voltage = window.parameter[kVoltageIndex];
    Label& temperature = window.parameter[kTemperatureIndex];
    if (!measured) {
        voltage.text.clear();
        temperature.text.clear();
        return;
    }
    voltage.text = FormatHundredths(measured->voltageHundredths, 1);
    temperature.text = std::to_string(measured->temperature);
}

} // namespace tavrinel
