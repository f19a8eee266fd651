#pragma once

#include "programming/run_outcome.h"

#include <optional>
#include <string>

namespace tavrinel {

// Where an unattended run ended: early, with the reason in result.txt's
// words, or after the Program run, whose outcome then says the rest.
enum class UnattendedEnd {
    CommandLineError,   // a switch without ":" or an unbalanced quote
    InterfaceNotUsable, // none given, out of range, not there
    InterfaceBusy,      // "Selected interface busy": another station holds it
    FileRefused,        // missing, wrong magic, damaged
    NoConnection,       // "No connection"
    WrongFileKind,      // the file's extension does not suit the box
    NotCompatible,      // "Controller version not compatible with parameter"
    NoLotData,          // "No lot data": nobody could answer the lot dialog
    Ran,                // the Program run went to its end
};

struct UnattendedOutcome {
    UnattendedOutcome() = default;
    UnattendedOutcome(UnattendedEnd early, std::string resultText)
        : end(early)
        , message(std::move(resultText)) {}

    UnattendedEnd end = UnattendedEnd::Ran;
    std::string message;           // the result text of an early end
    std::optional<RunOutcome> run; // Ran: how the run ended
    // The signal that stopped the run ("SIGTERM"); empty when none did.
    std::string stoppedBy;
};

} // namespace tavrinel
