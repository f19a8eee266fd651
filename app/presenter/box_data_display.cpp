/*
 * Fills the two box-data frames of the main window from the station state. The frames' visibility
 * follows connection.boxDataShown. Stored data go into the text labels and measured voltage and
 * temperature into theirs. Without box measurement, the production fields are hidden once data
 * exist. The helpers only write into MainWindowState.
 */
#include "app/presenter/box_data_display.h"

#include "records/number_text.h"

namespace tavrinel {

namespace {

// The indexes of the labels of the data frames.
constexpr int kNameIndex = 0;        // beside "Name:"
constexpr int kDateIndex = 1;        // beside "Date:"
// The operator label is index 4, after the two measured values at 2 and 3.
constexpr int kOperatorIndex = 4;    // beside "By:"
constexpr int kVoltageIndex = 2;     // beside "Vout:"
constexpr int kTemperatureIndex = 3; // beside "Temp:"

void ShowStoredData(const BoxData& data, MainWindowState& window) {
    const bool fenra = data.family == BoxFamily::Fenra;
    // Data of a box that is not Fenra blank every field instead of leaving it alone, so they clear
    // what a Fenra box showed earlier.
    const auto shown = [fenra](const std::string& text) { return fenra ? text : std::string(); };
    window.parameter[kDateIndex].text = shown(data.info.date);
    window.parameter[kNameIndex].text = shown(data.info.name);
    window.parameter[kOperatorIndex].text = shown(data.info.operatorName);
    window.boxSerialNumber.text = shown(data.production.serialNumber);
    window.boxOrderNumber.text = shown(data.production.orderNumber);
    // The loop is bounded by the window's labels, so testValues must hold at least as many
    // entries.
    for (std::size_t i = 0; i < window.currentTestValues.size(); ++i)
        window.currentTestValues[i].text = shown(data.production.testValues[i]);
}

void HideProductionFields(MainWindowState& window) {
    window.parameter[kVoltageIndex].visible = false;
    window.parameter[kTemperatureIndex].visible = false;
    // Only the production labels go; the name, date and operator labels stay visible.
    window.labelVisible.fill(false);
    window.boxSerialNumber.visible = false;
    window.boxOrderNumber.visible = false;
    for (Label& value : window.currentTestValues)
        value.visible = false;
}

} // namespace

void ShowBoxData(const StartupConfig& config, const StationState& state, MainWindowState& window) {
    window.parameterFrameVisible = state.connection.boxDataShown;
    window.productionFrameVisible = state.connection.boxDataShown;
    // Without stored data, the labels keep whatever text they had.
    if (state.boxData)
        ShowStoredData(*state.boxData, window);
    // Measured values are shown for any family, and they are written after the stored data.
    if (const auto& measured = state.measurements) {
        window.parameter[kVoltageIndex].text = FormatHundredths(measured->voltageHundredths, 1);
        window.parameter[kTemperatureIndex].text = std::to_string(measured->temperature);
    }
    // Nothing is hidden before a box's data were read, so the fields keep their visibility until
    // then.
    if (!config.measureBoxValues && state.boxData)
        HideProductionFields(window);
}

} // namespace tavrinel
