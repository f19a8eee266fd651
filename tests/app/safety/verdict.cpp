#include "tests/app/safety/verdict.h"

#include "tests/app/safety/file_oracle.h"

#include <algorithm>
#include <cstdio>

namespace tavrinel::testing::safety {

namespace {

bool InHistory(BoxKind kind, int address) {
    return address >= HistoryFirst(kind) && address < HistoryFirst(kind) + kHistorySize;
}

std::string Hex(std::uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// The compared addresses where the box does not hold the file's byte.
std::string DifferingBytes(const SessionPlan& plan, const RunOutcome& run) {
    const FileContents file = ReadFileContents(plan.file);
    // Without a read-back "Success" rests on the acknowledgements: the box
    // took every write it acknowledged, except where a byte does not stick.
    const bool acknowledgementsOnly = plan.noVerify && plan.path != RunPath::WindowVerify;
    const std::vector<std::uint8_t> image = ImageOf(file);
    const auto& stuck = plan.faults.stuckAddresses;
    std::string differing;
    int count = 0;
    for (const auto& [address, value] : WrittenBytes(file, !acknowledgementsOnly)) {
        if (!Compared(plan.kind, address, image))
            continue;
        if (acknowledgementsOnly &&
            (std::find(stuck.begin(), stuck.end(), address) != stuck.end() ||
             (plan.clearHistory && InHistory(plan.kind, address))))
            continue;
        const std::uint8_t held = run.eeprom[static_cast<std::size_t>(address)];
        if (held == value)
            continue;
        if (++count <= 6)
            differing +=
                " " + std::to_string(address) + " (file " + Hex(value) + ", box " + Hex(held) + ")";
    }
    if (count == 0)
        return {};
    return "the box differs at " + std::to_string(count) + " compared address(es):" + differing +
           (count > 6 ? " ..." : "");
}

} // namespace

std::vector<std::string> FalseSuccessFindings(const SessionPlan& plan, const RunOutcome& run) {
    std::vector<std::string> findings;
    if (!run.claimedSuccess)
        return findings;
    if (plan.parallel)
        findings.push_back("\"Success\" in parallel programming mode");
    const FileContents file = ReadFileContents(plan.file);
    if (file.damaged)
        findings.push_back("\"Success\" for a damaged file (no complete end record)");
    if (ArmsResetMarkers(plan.kind, file))
        findings.push_back("\"Success\" for a file that sets the box's reset markers");
    if (plan.rewrite && !plan.rewrite->atWrite)
        findings.push_back("\"Success\" for a file changed on disk after it was opened");
    const std::string differing = DifferingBytes(plan, run);
    if (!differing.empty())
        findings.push_back("\"Success\" but " + differing);
    return findings;
}

} // namespace tavrinel::testing::safety
