#pragma once

#include "tests/app/safety/session_plan.h"
#include "tests/app/safety/session_runner.h"

#include <string>
#include <vector>

namespace tavrinel::testing::safety {

// Why a "Success" was false; empty when the run claimed no success or the
// box holds the file wherever the promise reaches.
std::vector<std::string> FalseSuccessFindings(const SessionPlan& plan, const SessionResult& run);

} // namespace tavrinel::testing::safety
