/*
 * Maps a RunRecord's result and fields to the words people read. A fixed table pairs each result
 * name with its words and marks the early ends of unattended runs, and Find looks a name up in it.
 * RunResultWords gives the short status, and RunFailureText builds one line from FailedStep plus
 * the signal that stopped the run. ResultNameWords translates a single name, and
 * ResultsBeforeTheBox lists the names of runs that never reached the box.
 */
#include "records/run_result_text.h"

#include <cstdio>
#include <string_view>

namespace tavrinel {

namespace {

struct ResultWords {
    std::string_view name;
    std::string_view words;
    // Set only for the unattended ends, which FailedStep reports as ending before programming.
    bool early; // an unattended run that ended before it could program
};

// Every result a record holds: the ends of a run, then the early ends of an
// unattended run.
constexpr ResultWords kResults[] = {
    {"Success", "Success", false},
    {"Finished", "Finished", false},
    {"FileRefused", "File refused", false},
    {"WrongPassword", "Unlocking failed", false},
    {"ResetFailed", "EEPROM reset failed", false},
    {"TransferFailed", "Programming failed", false},
    {"HistoryFailed", "Clearing the history failed", false},
    {"VerifyFailed", "Verification failed", false},
    {"CommandLineError", "Command line not understood", true},
    {"InterfaceNotUsable", "Interface not available", true},
    {"InterfaceBusy", "Interface busy", true},
    {"NoConnection", "No connection", true},
    {"WrongFileKind", "File does not suit the box", true},
    {"NotCompatible", "Controller version not compatible", true},
    {"NoLotData", "No lot data", true},
};

// Linear search; nullptr for an unknown name, and each caller has its own fallback.
const ResultWords* Find(const std::string& name) {
    for (const ResultWords& result : kResults)
        if (result.name == name)
            return &result;
    return nullptr;
}

bool StartsWith(const std::string& text, std::string_view start) {
    // compare returns 0 only when text begins with start; a shorter text never matches.
    return text.compare(0, start.size(), start) == 0;
}

std::string VerifyFailure(const RunRecord& run) {
    // 48 bytes hold the fixed words, up to eight hex digits and the longest int in decimal.
    char address[48];
    // Needs verifyAddress to be set; FailedStep calls this only when it is.
    std::snprintf(address, sizeof address, " at address &H%X (%d)", *run.verifyAddress,
                  *run.verifyAddress);
    return std::string("Verification failed") + address + ": expected " + run.verifyExpected +
           (run.verifyRead.empty() ? ", nothing read" : ", read " + run.verifyRead);
}

std::string AfterErrors(const RunRecord& run) {
    // A zero or negative count adds nothing; 1 gives "after 1 communication error", 3 gives "after
    // 3 communication errors".
    if (run.commErrors <= 0)
        return {};
    return " after " + std::to_string(run.commErrors) + " communication error" +
           (run.commErrors == 1 ? "" : "s");
}

// The step that failed, with what the record says of it.
std::string FailedStep(const RunRecord& run) {
    const ResultWords* result = Find(run.result);
    // The checks run in order: a VerifyFailed without an address falls through to the table's
    // words with the error count.
    if (run.result == "VerifyFailed" && run.verifyAddress)
        return VerifyFailure(run);
    if (run.result == "FileRefused")
        return run.resultText.empty() ? "File refused" : "File refused: " + run.resultText;
    if (run.result == "WrongPassword")
        return "Unlocking failed: the box stayed locked";
    if (result && result->early) {
        // The line of a stopped run says no more than the stop itself.
        if (run.resultText.empty() || StartsWith(run.resultText, "Stopped by "))
            return "Ended before programming";
        return "Ended before programming: " + run.resultText;
    }
    if (result)
        return std::string(result->words) + AfterErrors(run);
    // A result missing from the table gives "Failed", with the result text when there is one.
    return run.resultText.empty() ? "Failed" : "Failed: " + run.resultText;
}

} // namespace

std::string RunResultWords(const RunRecord& run) {
    // An unattended run reports its result line as it stands, before any of the status words.
    if (run.unattended && !run.resultText.empty())
        return run.resultText;
    if (run.succeeded)
        return run.result == "Finished" ? "Finished" : "Success";
    // Among failed runs, only FileRefused reads "Refused".
    return run.result == "FileRefused" ? "Refused" : "Failed";
}

std::string RunFailureText(const RunRecord& run) {
    if (run.succeeded)
        return {};
    std::string text = FailedStep(run);
    // For example " (stopped by SIGTERM)" is appended to the failed step.
    if (!run.stoppedBy.empty())
        text += " (stopped by " + run.stoppedBy + ")";
    return text;
}

std::vector<std::string> ResultsBeforeTheBox() {
    // FileRefused is not marked early, so putting it first adds no duplicate; the early names
    // follow in table order.
    std::vector<std::string> names{"FileRefused"};
    for (const ResultWords& result : kResults)
        if (result.early)
            names.emplace_back(result.name);
    return names;
}

std::string ResultNameWords(const std::string& resultName) {
    const ResultWords* result = Find(resultName);
    // An unknown name comes back unchanged.
    return result ? std::string(result->words) : resultName;
}

} // namespace tavrinel
