/*
 * Fills the window's preprogrammed-parameter labels, serial and order number fields and current
 * test value fields from the decoded info texts and production data, or empties every one of them
 * when the family flag is zero.
 */
#include "records/preprogrammed_parameter.h"

namespace tavrinel {

namespace {

// Indexes into window.parameter; entries 2 and 3 are not touched here.
constexpr int kNameIndex = 0;     // lblParameter beside "Name:"
constexpr int kDateIndex = 1;     // lblParameter beside "Date:"
constexpr int kOperatorIndex = 4; // lblParameter beside "By:"

} // namespace

void ShowPreprogrammedParameter(const ParameterInfoTexts& info, const ProductionData& production,
                                std::uint8_t familyFlag, MainWindowState& window) {
    const bool fenra = familyFlag != 0;
    window.parameter[kDateIndex].text = fenra ? info.date : std::string();
    window.parameter[kNameIndex].text = fenra ? info.name : std::string();
    window.parameter[kOperatorIndex].text = fenra ? info.operatorName : std::string();
    window.boxSerialNumber.text = fenra ? production.serialNumber : std::string();
    window.boxOrderNumber.text = fenra ? production.orderNumber : std::string();
    // The loop runs over the window's fields, so production.testValues needs at least as many
    // entries as currentTestValues.
    for (std::size_t i = 0; i < window.currentTestValues.size(); ++i)
        window.currentTestValues[i].text = fenra ? production.testValues[i] : std::string();
}

} // namespace tavrinel
