#pragma once

#include "tests/app/safety/session_plan.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrinel::testing::safety {

// What a session's run showed and what it left in the box.
struct SessionResult {
    bool started = false;        // Program or Verify was pressed, or the unattended run began
    std::string status;          // the status label afterwards
    std::optional<int> exitCode; // of an unattended run
    std::string resultMessage;   // its line in result.txt, after date and time
    bool claimedSuccess = false; // "Success" shown, or exit code 0 outside parallel programming
    std::vector<std::uint8_t> eeprom; // after the run and the box's next restart
    // EEPROM byte addresses the box was asked to read once the run had
    // written its first EEPROM byte (Verify: once it began).
    std::set<int> readBack;
    bool erasedAfterWriting = false;   // the box erased its parameters after records were written
    std::vector<std::string> messages; // message boxes shown to the operator, or written out
};

// Runs the session on a whole station over the box simulator and the
// virtual clock; with `frameLog` the box's frames go to standard error.
SessionResult RunSession(const SessionPlan& plan, bool frameLog = false);

} // namespace tavrinel::testing::safety
