#include "tests/app/safety/session_plan.h"

#include "tests/app/safety/dice.h"
#include "tests/app/safety/file_maker.h"
#include "tests/app/safety/file_oracle.h"

#include <algorithm>
#include <sstream>

namespace tavrinel::testing::safety {

namespace {

constexpr int kBeyondEnd = 2200; // files may name addresses past the image
constexpr std::uint8_t kNotAMarker = 0x5A;

// Whatever the box held before: bytes partly equal to the file, never the
// reset markers set.
void MakeBox(SessionPlan& plan, Dice& dice) {
    const KindFacts facts = FactsOf(plan.kind);
    sim::BoxModel& box = plan.box;
    box.setType(facts.family);
    box.setController(facts.controller);
    static const std::vector<std::uint8_t> kOld{0x00, 0x41, 0x7F, 0xFF};
    for (int address = 0; address <= kBeyondEnd + 2; ++address)
        box.setEepromByte(address, dice.oneOf(kOld));
    box.setSerialNumber(100000 + plan.seed);
    std::set<int> markerAddresses;
    for (const BoxKind kind : {BoxKind::TmsTmb, BoxKind::FenraSRev42}) {
        const ResetMarkers markers = MarkersOf(kind);
        box.setEepromByte(markers.first, kNotAMarker);
        box.setEepromByte(markers.second, kNotAMarker);
        markerAddresses.insert({markers.first, markers.second});
    }

    const FileContents file = ReadFileContents(plan.file);
    const std::map<int, std::uint8_t> written = WrittenBytes(file, true);
    const bool programmedBefore = plan.path == RunPath::WindowVerify || dice.chance(0.3);
    if (programmedBefore) {
        for (const auto& [address, value] : written)
            box.setEepromByte(address, value);
        for (int changes = dice.pick(-2, 3); changes > 0 && !written.empty(); --changes) {
            auto it = written.begin();
            std::advance(it, dice.pick(0, static_cast<int>(written.size()) - 1));
            const auto changed = static_cast<std::uint8_t>(it->second ^ (1 + dice.pick(0, 254)));
            if (!markerAddresses.contains(it->first))
                box.setEepromByte(it->first, changed);
        }
    }
    for (const int spot : plan.weakSpots)
        for (const int address : {spot, spot + 1})
            box.setEepromByte(address, static_cast<std::uint8_t>(written.at(address) ^ 0x5A));
    if (plan.kind == BoxKind::TmsTmb && dice.chance(0.6)) {
        // Program writes the info block from what it read there, not from
        // the file: a TMS-TMB box passes only when it holds the file's block.
        for (const auto& [address, value] : written)
            if (address >= 968 && address <= 1023)
                box.setEepromByte(address, value);
    }
    if (dice.chance(0.2)) {
        box.lock(kUnlockPassword);
        plan.wrongPassword = dice.chance(0.1);
    }
}

// One to three bytes the file writes, the last record's more often, that
// do not stick; the reset markers are left alone.
void MakeStuckBytes(const SessionPlan& plan, Dice& dice, sim::FaultSettings& f) {
    const FileContents file = ReadFileContents(plan.file);
    const std::map<int, std::uint8_t> written = WrittenBytes(file, true);
    if (written.empty())
        return;
    const ResetMarkers markers = MarkersOf(plan.kind);
    for (int n = dice.pick(1, 3); n > 0; --n) {
        int address = 0;
        if (dice.chance(0.5) && !file.records.empty()) {
            const auto& last = file.records.back();
            address = last.address + dice.pick(0, static_cast<int>(last.data.size()) - 1);
        } else {
            auto it = written.begin();
            std::advance(it, dice.pick(0, static_cast<int>(written.size()) - 1));
            address = it->first;
        }
        if (address != markers.first && address != markers.second)
            f.stuckAddresses.push_back(address);
    }
}

// From a clean line to one where a run gives up after 20 failed attempts.
void MakeFaults(SessionPlan& plan, Dice& dice, std::uint64_t frames) {
    static const std::vector<double> kScales{0.0, 0.0, 0.1, 0.3, 1.0, 2.5};
    const double scale = dice.oneOf(kScales);
    sim::FaultSettings& f = plan.faults;
    f.seed = dice.number();
    f.dropRate = 0.004 * scale;
    f.garbageRate = 0.002 * scale;
    f.badCheckRate = 0.003 * scale;
    f.lateRate = 0.006 * scale;
    f.duplicateRate = 0.004 * scale;
    f.splitRate = 0.004 * scale;
    f.mergeRate = 0.003 * scale;
    // Without a read-back the acknowledgements are all the tool knows: a
    // late one can stand in for a request that never arrived.
    const bool acknowledgementsOnly = plan.noVerify && plan.path != RunPath::WindowVerify;
    f.lostRequestRate = acknowledgementsOnly ? 0.0 : 0.004 * scale;
    if (dice.chance(0.3)) {
        f.lateMinMs = 41; // late enough to miss the next exchange too
        f.lateMaxMs = 150;
    }

    if (dice.chance(0.35))
        MakeStuckBytes(plan, dice, f);
    if (!plan.weakSpots.empty()) {
        // Late enough to land in the next exchange, and the spots stay wrong.
        f.lateRate = 0.1;
        f.lateMinMs = 41;
        f.lateMaxMs = 75;
        for (const int spot : plan.weakSpots)
            f.stuckAddresses.insert(f.stuckAddresses.end(), {spot, spot + 1});
    }
    const bool lateBytes = f.lateRate > 0 || f.splitRate > 0;
    if (dice.chance(0.1) && !(acknowledgementsOnly && lateBytes))
        f.unplugAfterFrames = static_cast<std::uint64_t>(dice.pick(1, static_cast<int>(frames)));
    const auto schedule = [&](std::set<std::uint64_t>& numbers) {
        for (int n = dice.pick(1, 3); n > 0; --n)
            numbers.insert(static_cast<std::uint64_t>(dice.pick(1, static_cast<int>(frames))));
    };
    if (dice.chance(0.08) && !acknowledgementsOnly)
        schedule(plan.failingWrites);
    if (dice.chance(0.08))
        schedule(plan.failingTakes);
    plan.loseResetRestart = IsFenra(plan.kind) && dice.chance(0.04);
}

void MakeRewrite(SessionPlan& plan, Dice& dice, std::uint64_t frames) {
    if (!dice.chance(0.1))
        return;
    FileRewrite rewrite;
    if (dice.chance(0.5)) {
        rewrite.what = FileRewrite::What::TruncateToHeader;
    } else {
        rewrite.what = FileRewrite::What::ReplaceWithOther;
        // The same file with other data in some records, or another file.
        rewrite.other = plan.file;
        for (std::size_t at = 12; at < rewrite.other.size(); ++at)
            if (dice.chance(0.2))
                rewrite.other[at] = static_cast<std::uint8_t>(rewrite.other[at] ^ 0x01);
        if (dice.chance(0.3))
            rewrite.other = MakeOtherFile(plan.kind, dice);
        if (rewrite.other == plan.file)
            rewrite.other.back() ^= 0x01; // a rewrite that changes nothing is no rewrite
    }
    if (plan.path == RunPath::Unattended || dice.chance(0.7))
        rewrite.atWrite = static_cast<std::uint64_t>(dice.pick(1, static_cast<int>(frames)));
    plan.rewrite = std::move(rewrite);
}

// A line that times every byte, a box that takes its time, and what such a
// line does to a reply: slower than usual but inside the pause, split with
// gaps shorter and longer than the quiet that ends a reply, stray bytes
// behind it, or late beyond the pause.
void MakeLine(SessionPlan& plan, Dice& dice, const LinkSetup& setup) {
    plan.timing = setup.timing;
    sim::LineTiming line;
    static const std::vector<int> kEepromWriteUs{0, 2000, 2000, 5000};
    line.eepromWriteUs = dice.oneOf(kEepromWriteUs);
    line.extraLatencyUs = dice.chance(0.3) ? dice.pick(1, 15) * 1000 : 0;
    plan.line = line;

    sim::FaultSettings& f = plan.faults;
    const double scale = f.dropRate / 0.004;
    if (plan.weakSpots.empty() && dice.chance(0.5)) {
        f.lateMinMs = 2; // slower than usual, mostly inside the pause
        f.lateMaxMs = 30;
    }
    static const std::vector<std::pair<int, int>> kSplitGaps{{1, 3}, {4, 12}, {30, 70}};
    const auto [splitMin, splitMax] = dice.oneOf(kSplitGaps);
    f.splitMinMs = splitMin;
    f.splitMaxMs = splitMax;
    f.splitRate = 0.01 * scale;
    // As with late bytes, a box that drops off a line the tool does not read
    // back is left out: stray bytes are no acknowledgement, but they are
    // bytes after the box went.
    const bool acknowledgementsOnly = plan.noVerify && plan.path != RunPath::WindowVerify;
    f.trailingRate = acknowledgementsOnly && f.unplugAfterFrames > 0 ? 0.0 : 0.004 * scale;
    f.trailingMinMs = 0;
    f.trailingMaxMs = 10;
}

// How long the box boots after a restart: next to nothing (it answers before
// the tool can see it go quiet), a few hundred milliseconds, up to beyond
// what the tool waits for it after a restart (2 s, 2.5 s at the end of a run,
// 4 s and a flush until the reset's markers are read). Now and then the box
// then takes no writes for a while, from a moment to longer than those waits.
void MakeBoot(SessionPlan& plan, Dice& dice) {
    static const std::vector<int> kBootMs{1, 5, 30, 120, 300, 300, 700, 1500, 1990, 2300, 4500};
    static const std::vector<int> kDeafToWritesMs{30, 200, 900, 2500, 6000};
    plan.bootVaried = true;
    plan.box.setBootMs(dice.oneOf(kBootMs));
    plan.box.setDeafToWritesMs(dice.chance(0.4) ? dice.oneOf(kDeafToWritesMs) : 0);
}

RunPath PickPath(Dice& dice, bool programs) {
    const int way = dice.pick(0, 99);
    if (way < 35)
        return RunPath::Unattended;
    if (programs)
        return RunPath::WindowProgram;
    return way < 55 ? RunPath::WindowVerify : RunPath::WindowProgram;
}

} // namespace

SessionPlan MakeSessionPlan(std::uint32_t seed, const LinkSetup& setup) {
    Dice dice(seed);
    SessionPlan plan;
    plan.seed = seed;
    plan.kind = kAllKinds[seed % kAllKinds.size()];
    plan.path = PickPath(dice, setup.noVerifyOnly);
    const bool programs = plan.path != RunPath::WindowVerify;
    plan.noVerify = programs && (dice.chance(0.15) || setup.noVerifyOnly);
    plan.noVerifySwitch = plan.noVerify && plan.path == RunPath::Unattended && dice.chance(0.5);
    plan.parallel = programs && dice.chance(0.06);
    plan.clearHistory =
        plan.path == RunPath::WindowProgram && IsFenra(plan.kind) && dice.chance(0.3);

    MadeFile made = MakeParameterFile(plan.kind, plan.clearHistory, dice);
    plan.file = std::move(made.bytes);
    plan.fileDescription = std::move(made.description);
    plan.weakSpots = std::move(made.weakSpots);
    MakeBox(plan, dice);
    // Frames of a run: identification and reset, the records, the read-back.
    const std::uint64_t frames = 120 + 2 * (plan.file.size() / 4);
    MakeFaults(plan, dice, frames);
    MakeRewrite(plan, dice, frames);
    // Last: the sessions of the setups before them stay as they were.
    if (setup.onTheWire)
        MakeLine(plan, dice, setup);
    if (setup.booting)
        MakeBoot(plan, dice);
    return plan;
}

std::string SessionPlan::fileName() const {
    return "unit" + std::to_string(seed) + FactsOf(kind).extension;
}

namespace {

// The line's faults of a session, as its description names them.
void DescribeFaults(const SessionPlan& plan, std::ostream& text) {
    const sim::FaultSettings& faults = plan.faults;
    text << "; faults: seed " << faults.seed;
    if (faults.dropRate > 0)
        text << ", rates x" << faults.dropRate / 0.004;
    if (faults.lateMaxMs > 75)
        text << ", very late";
    else if (faults.lateMaxMs < 40)
        text << ", late " << faults.lateMinMs << "-" << faults.lateMaxMs << " ms";
    if (faults.splitRate > 0)
        text << ", split " << faults.splitMinMs << "-" << faults.splitMaxMs << " ms";
    if (faults.trailingRate > 0)
        text << ", stray bytes";
    if (!faults.stuckAddresses.empty()) {
        text << ", stuck";
        for (const int address : faults.stuckAddresses)
            text << ' ' << address;
    }
    if (faults.unplugAfterFrames > 0)
        text << ", unplug after " << faults.unplugAfterFrames << " frames";
    for (const std::uint64_t n : plan.failingWrites)
        text << ", write " << n << " fails";
    for (const std::uint64_t n : plan.failingTakes)
        text << ", read " << n << " fails";
    if (plan.loseResetRestart)
        text << ", the reset's restart frame lost";
    if (const auto& rewrite = plan.rewrite) {
        text << (rewrite->what == FileRewrite::What::TruncateToHeader ? ", file cut to its header"
                                                                      : ", file replaced");
        if (rewrite->atWrite)
            text << " at write " << *rewrite->atWrite;
        else
            text << " after it was opened";
    }
}

} // namespace

std::string SessionPlan::describe() const {
    std::ostringstream text;
    text << FactsOf(kind).name << ", ";
    switch (path) {
    case RunPath::WindowProgram:
        text << "window Program";
        break;
    case RunPath::WindowVerify:
        text << "window Verify";
        break;
    case RunPath::Unattended:
        text << "unattended run";
        break;
    }
    if (noVerify)
        text << (noVerifySwitch ? ", /noverify" : ", NoVerify");
    if (parallel)
        text << ", parallel programming";
    if (clearHistory)
        text << ", history clearing";
    if (box.isLocked())
        text << (wrongPassword ? ", locked box, wrong password" : ", locked box");
    if (line) {
        text << (timing == LinkTiming::Fast ? ", Fast link" : ", Spec link") << " on the wire ("
             << line->eepromWriteUs << " us per EEPROM byte, " << line->extraLatencyUs
             << " us latency)";
    }
    if (bootVaried) {
        text << ", boots " << box.bootMs() << " ms";
        if (box.deafToWritesMs() > 0)
            text << " and takes no writes for " << box.deafToWritesMs() << " ms more";
    }
    text << "; file: " << fileDescription;
    DescribeFaults(*this, text);
    return text.str();
}

} // namespace tavrinel::testing::safety
