#pragma once

#include "config/version.h"
#include "platform/clock.h"
#include "platform/operator.h"
#include "records/lot_records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrinel {

// The three text fields of the lot dialog.
struct LotFields {
    std::string lotNumber;   // "Lot number:"
    std::string productName; // "Productname:"
    std::string date;        // "Date:"
    bool operator==(const LotFields&) const = default;
};

// The window of the lot dialog. It shows the fields as given and waits for
// the operator: OK gives the fields as they stand then, Cancel or closing the
// dialog gives nothing. The lot-number field takes only what
// IsLotNumberCharacter accepts, whether typed or pasted.
class LotDataPrompt {
public:
    virtual ~LotDataPrompt() = default;
    virtual std::optional<LotFields> askLotData(const LotFields& shown) = 0;
    // True where nobody can answer (no display): the dialog then ends at
    // once as Cancel, and nobody could use the window after it either.
    virtual bool nobodyCanAnswer() const { return false; }
};

// The lot number becomes a file name, so it is made of the digits 0 to 9.
bool IsLotNumberCharacter(char character);
bool IsLotNumberText(const std::string& text); // not empty, digits only

// How the lot dialog ended: a lot was started (OK with complete fields, its
// records file begun), or the operator cancelled or closed it.
enum class LotChoice { Started, Cancelled };

// The lot-data dialog that names a lot before a parameter file is opened and
// starts the lot's records file.
class LotDataDialog {
public:
    LotDataDialog(LotDataPrompt& prompt, Operator& person, const Clock& clock,
                  std::string programDirectory, std::string applicationTitle = kApplicationTitle);

    // Shows the dialog modally, with empty lot number and product name and
    // today's date, until an OK that starts the records file, Cancel or
    // closing.
    [[nodiscard]] LotChoice show(const std::string& currentParameterFile, LotRecords& records);

    // The OK action. A missing field, or a lot number that is not all digits,
    // is named in a critical message and nothing is written; otherwise the
    // header block goes into the records file and numbering restarts at 1.
    // True when the dialog may close.
    bool StartRecordsFile(const LotFields& fields, const std::string& currentParameterFile,
                          LotRecords& records);

    // Started after a successful OK in the last showing, otherwise Cancelled.
    LotChoice lastChoice() const { return m_lastChoice; }

    bool nobodyCanAnswer() const { return m_prompt.nobodyCanAnswer(); }

private:
    LotDataPrompt& m_prompt;
    Operator& m_operator;
    const Clock& m_clock;
    std::string m_programDirectory;
    std::string m_applicationTitle;
    LotChoice m_lastChoice = LotChoice::Cancelled;
};

// The header block of a lot, with its line ends.
std::string RecordsHeaderBlock(const LotFields& fields, const std::string& currentParameterFile);

// Goes in front of the header block when the records file already exists.
inline constexpr const char* kRecordsBlockSeparator = " \r\n-----\r\n \r\n";

} // namespace tavrinel
