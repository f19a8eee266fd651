/*
 * Decides whether a session run's "Success" was false, and returns one finding for each reason.
 * FalseSuccessFindings returns nothing unless the run claimed success. It then checks for parallel
 * mode, a damaged file, a file that arms the reset markers, and a rewrite not made at write. The
 * byte-level checks go to DifferingBytes and NotReadBack. Both re-read the plan's file, walk its
 * written bytes at compared addresses only, count every offender but list at most six, and add a
 * guess from SuspectedCause, which explains a failure without changing the verdict.
 */
#include "tests/app/safety/verdict.h"

#include "tests/app/safety/file_oracle.h"

#include <algorithm>
#include <cstdio>

namespace tavrinel::testing::safety {

namespace {

// Half-open range: HistoryFirst(kind) itself is inside, and HistoryFirst(kind) + kHistorySize is
// the first address outside.
bool InHistory(BoxKind kind, int address) {
    return address >= HistoryFirst(kind) && address < HistoryFirst(kind) + kHistorySize;
}

// Gives two upper-case hex digits. Four chars leave room for the terminator, and a byte never
// needs more than two digits.
std::string Hex(std::uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// The last record that writes `address`.
const FileContents::Record* WriterOf(const FileContents& file, int address) {
    // Later records win because the pointer keeps being overwritten. With records at 10 (two
    // bytes) and 11 (one byte), address 11 yields the second record. The result is null when no
    // record covers the address.
    const FileContents::Record* writer = nullptr;
    for (const FileContents::Record& record : file.records)
        if (address >= record.address &&
            address < record.address + static_cast<int>(record.data.size()))
            writer = &record;
    return writer;
}

// A guess at why compared bytes are wrong or unread, to point a failing seed
// at its cause; the verdict does not depend on it.
std::string SuspectedCause(const SessionPlan& plan, const FileContents& file,
                           const SessionResult& run, const std::vector<int>& addresses) {
    const std::vector<std::uint8_t> image = ImageOf(file);
    for (const int address : addresses) {
        const FileContents::Record* writer = WriterOf(file, address);
        // The first address, in the given order, decides the guess if its writer starts at a
        // different, uncompared address or if it lies in the TMS-TMB block.
        if (writer && writer->address != address && !Compared(plan.kind, writer->address, image))
            return "the record at " + std::to_string(writer->address) +
                   " starts at an address that is not compared";
        if (plan.kind == BoxKind::TmsTmb && address >= 968 && address <= 1024)
            return "a TMS-TMB record in the parameter-info block";
    }
    int erased = 0;
    for (const int address : addresses)
        erased += run.eeprom[static_cast<std::size_t>(address)] == 0xFF ? 1 : 0;
    // Erasure is suspected only when every listed address holds 0xFF and there are at least three
    // of them, so one or two 0xFF bytes do not count.
    if (erased == static_cast<int>(addresses.size()) && erased >= 3)
        return run.erasedAfterWriting
                   ? "the box erased itself at a restart after the records were written"
                   : "the box holds 0xFF there: never written";
    const auto& stuck = plan.faults.stuckAddresses;
    // A stuck fault address is blamed only when the file's last record is the one that writes it.
    for (const int address : addresses)
        if (std::find(stuck.begin(), stuck.end(), address) != stuck.end() &&
            WriterOf(file, address) == &file.records.back())
            return "the last record did not stick";
    return {};
}

// The compared addresses where the box does not hold the file's byte.
std::string DifferingBytes(const SessionPlan& plan, const SessionResult& run) {
    const FileContents file = ReadFileContents(plan.file);
    // Without a read-back "Success" rests on the acknowledgements: the box
    // took every write it acknowledged, except where a byte does not stick.
    const bool acknowledgementsOnly = plan.noVerify && plan.path != RunPath::WindowVerify;
    const std::vector<std::uint8_t> image = ImageOf(file);
    const auto& stuck = plan.faults.stuckAddresses;
    std::string differing;
    std::vector<int> addresses;
    int count = 0;
    for (const auto& [address, value] : WrittenBytes(file, !acknowledgementsOnly)) {
        if (!Compared(plan.kind, address, image))
            continue;
        // The history area is excused too when clearing was asked for, since the clearing writes
        // 0xFF over it after the records.
        if (acknowledgementsOnly &&
            (std::find(stuck.begin(), stuck.end(), address) != stuck.end() ||
             (plan.clearHistory && InHistory(plan.kind, address))))
            continue;
        const std::uint8_t held = run.eeprom[static_cast<std::size_t>(address)];
        if (held == value)
            continue;
        addresses.push_back(address);
        // Every mismatch counts, but only the first six are spelled out; " ..." marks the rest.
        if (++count <= 6)
            differing +=
                " " + std::to_string(address) + " (file " + Hex(value) + ", box " + Hex(held) + ")";
    }
    if (count == 0)
        return {};
    const std::string cause = SuspectedCause(plan, file, run, addresses);
    // For example, a stuck byte at 100 under a record {0x64, 0x64} gives "the box differs at 1
    // compared address(es): 100 (file 64, box FF)".
    return "the box differs at " + std::to_string(count) + " compared address(es):" + differing +
           (count > 6 ? " ..." : "") + (cause.empty() ? "" : "; suspect: " + cause);
}

// With verification, every compared byte of the file is read back from the
// box during the run, whatever it holds.
std::string NotReadBack(const SessionPlan& plan, const SessionResult& run) {
    // No read-back is promised when verification is off, except on the window's Verify path.
    if (plan.noVerify && plan.path != RunPath::WindowVerify)
        return {};
    const FileContents file = ReadFileContents(plan.file);
    const std::vector<std::uint8_t> image = ImageOf(file);
    std::string missing;
    std::vector<int> addresses;
    int count = 0;
    for (const auto& [address, value] : WrittenBytes(file, true)) {
        // An address counts as read back whatever value came back; wrong values are left to
        // DifferingBytes.
        if (!Compared(plan.kind, address, image) || run.readBack.contains(address))
            continue;
        addresses.push_back(address);
        if (++count <= 6)
            missing += " " + std::to_string(address);
    }
    if (count == 0)
        return {};
    const std::string cause = SuspectedCause(plan, file, run, addresses);
    return std::to_string(count) + " compared address(es) never read back:" + missing +
           (count > 6 ? " ..." : "") + (cause.empty() ? "" : "; suspect: " + cause);
}

} // namespace

std::vector<std::string> FalseSuccessFindings(const SessionPlan& plan, const SessionResult& run) {
    std::vector<std::string> findings;
    // A run that never claimed success cannot have claimed it falsely.
    if (!run.claimedSuccess)
        return findings;
    // The checks are independent, so one run can collect several findings, always in this order.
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
    const std::string unread = NotReadBack(plan, run);
    if (!unread.empty())
        findings.push_back("\"Success\" but " + unread);
    return findings;
}

} // namespace tavrinel::testing::safety
