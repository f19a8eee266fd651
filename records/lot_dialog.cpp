#include "records/lot_dialog.h"

#include "platform/program_directory.h"
#include "records/append_file.h"

#include <algorithm>
#include <utility>

namespace tavrinel {

bool IsLotNumberCharacter(char character) {
    return character >= '0' && character <= '9';
}

bool IsLotNumberText(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsLotNumberCharacter);
}

std::string RecordsHeaderBlock(const LotFields& fields, const std::string& currentParameterFile) {
    return "Date: " + fields.date + "\r\n" + "Number of Manufactory order: " + fields.lotNumber +
           "\r\n" + "Productname: " + fields.productName + "\r\n" +
           "Parametername: " + currentParameterFile + "\r\n" + " \r\n" + kRecordsColumnLine +
           "\r\n";
}

LotDataDialog::LotDataDialog(LotDataPrompt& prompt, Operator& person, const Clock& clock,
                             std::string programDirectory, std::string applicationTitle)
    : m_prompt(prompt)
    , m_operator(person)
    , m_clock(clock)
    , m_programDirectory(std::move(programDirectory))
    , m_applicationTitle(std::move(applicationTitle)) {}

LotChoice LotDataDialog::show(const std::string& currentParameterFile, LotRecords& records) {
    m_lastChoice = LotChoice::Cancelled;
    LotFields shown;
    shown.date = m_clock.shortDateText(m_clock.now());
    for (;;) {
        const std::optional<LotFields> entered = m_prompt.askLotData(shown);
        if (!entered)
            return m_lastChoice;
        if (StartRecordsFile(*entered, currentParameterFile, records))
            return m_lastChoice;
        shown = *entered; // the dialog stays open with the fields as the operator left them
    }
}

bool LotDataDialog::StartRecordsFile(const LotFields& fields,
                                     const std::string& currentParameterFile, LotRecords& records) {
    m_lastChoice = LotChoice::Cancelled;
    // Tested in this order, so the last missing field is the one named. A lot
    // number with anything but digits cannot become the file name; it counts
    // as no lot number at all (the window filters keys and pasting already,
    // this catches whatever still slips through).
    std::string missing;
    if (!IsLotNumberText(fields.lotNumber))
        missing = "Number of Manufactory order";
    if (fields.productName.empty())
        missing = "Productname";
    if (fields.date.empty())
        missing = "Date";
    if (!missing.empty()) {
        m_operator.showMessage(m_applicationTitle, "Please enter a " + missing + "!   ",
                               MessageIcon::Critical);
        return false;
    }

    const std::string path = InDirectory(m_programDirectory, fields.lotNumber + ".txt");
    const Appended appended =
        AppendWhole(path, RecordsHeaderBlock(fields, currentParameterFile), kRecordsBlockSeparator);
    if (!appended) {
        // Without its header the lot would record nothing; the operator can
        // free the directory or cancel.
        m_operator.showMessage(m_applicationTitle,
                               RecordsFileNotWritten(path, appended.errorText()),
                               MessageIcon::Critical);
        return false;
    }
    records.path = path;
    records.runningNumber = 1;
    records.lotNumber = fields.lotNumber;
    records.productName = fields.productName;
    m_lastChoice = LotChoice::Started;
    return true;
}

} // namespace tavrinel
