#pragma once

#include "records/run_record.h"

#include <string>
#include <vector>

namespace tavrinel {

// How a recorded run ended, in the words the station uses where people read
// them: the history, the exports' readers, the main window.

// What the operator was told: the status word of a run of the window
// ("Success", "Finished", "Failed"; "Refused" when the run refused the file),
// the result line of an unattended run ("Success", "No connection",
// "Stopped by SIGTERM").
std::string RunResultWords(const RunRecord& run);

// Why a run did not succeed, in one line: the step that failed and, for a
// verification, the address with the bytes expected and read, as the verify
// log gives them ("Verification failed at address &H3C8 (968): expected
// 12 34, read 12 FF"). "" for a run that did its job.
std::string RunFailureText(const RunRecord& run);

// A recorded result ("VerifyFailed") in words ("Verification failed"), for
// choosing runs by how they ended; an unknown one as it stands.
std::string ResultNameWords(const std::string& resultName);

// The results of the runs that ended before they reached the box: a refused
// file, and every early end of an unattended run.
std::vector<std::string> ResultsBeforeTheBox();

} // namespace tavrinel
