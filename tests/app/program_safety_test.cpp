// Whatever the line and the box do, a Program run that shows "Success" has
// put the file into the box on every address the verification compares.
// Each session is a whole station on the box simulator: the window's File >
// Open, the connection monitor, the Program command, two boxes one after the
// other, each under its own seeded fault schedule.
#include "programming/verify_exclusions.h"
#include "tests/app/simulated_station.h"

#include <cstdio>
#include <optional>
#include <random>

#include <gtest/gtest.h>

namespace tavrinel::testing {
namespace {

using sim::BoxFamily;

constexpr int kHistoryFirst = 1988; // the history area of a box not on revision 42
constexpr int kHistoryEnd = 2048;
constexpr int kNeverWritten = 1024;
constexpr int kBoxesPerSession = 2;
const std::string kPassword = "secret1";

struct FileRecord {
    int address;
    std::uint8_t d1;
    std::uint8_t d2;
};

struct BoxPlan {
    sim::BoxModel model;
    sim::FaultSettings faults;
    bool clearHistory = false;
};

struct SessionPlan {
    bool tmsTmb = false;
    std::vector<FileRecord> records;
    ParameterImage image{}; // what loading the file puts into the image
    std::vector<BoxPlan> boxes;

    ParameterFileBuilder file() const {
        ParameterFileBuilder builder(tmsTmb ? "Kemtrax-File" : "Plowmer-File");
        for (const FileRecord& r : records)
            builder.record(r.address, {r.d1, r.d2});
        builder.endRecord();
        return builder;
    }
    std::string fileName() const { return tmsTmb ? "full.hxq" : "full.rvd"; }
    std::uint8_t familyFlag() const { return tmsTmb ? 0 : 1; }
    bool compared(int address) const {
        return CheckOfAddress(address, familyFlag(), false, image) == RecordCheck::Compared;
    }
};

struct ReadRequest {
    int address;
    bool late;
};

struct RunOutcome {
    std::string status;
    Rgb color;
    int progress = 0;
    std::string connection;     // first status bar panel
    std::vector<int> differing; // compared records the box does not hold
    bool historyErased = true;
    std::vector<ReadRequest> reads; // two-byte EEPROM reads in order, when logged
};

// About a thousand two-byte records over the whole EEPROM, with data from a
// few values only (as in a file of blank parameters), so that an answer meant
// for another record often carries the expected bytes.
std::vector<FileRecord> FullSizeRecords(bool tmsTmb, int valueCount, bool blankHistory,
                                        std::mt19937& random) {
    static constexpr std::uint8_t kValues[] = {0x00, 0x41, 0x7F, 0xFF};
    std::uniform_int_distribution<int> value(0, valueCount - 1);
    std::vector<FileRecord> records;
    for (int address = 10; address + 1 < kHistoryEnd; address += 2) {
        // The transfer never writes 1024, and a TMS-TMB box compares it: such
        // a file can only fail there, which tests nothing here.
        if (tmsTmb && address == kNeverWritten)
            continue;
        FileRecord r{address, kValues[value(random)], kValues[value(random)]};
        if (blankHistory && address >= kHistoryFirst)
            r.d1 = r.d2 = 0xFF;
        records.push_back(r);
    }
    // 0x00 at 62 and 0xFF at 64 make the box erase its parameters at its next
    // restart, the one after a successful verification included: that is the
    // box's business, not the tool's.
    FileRecord* marker1 = nullptr;
    for (FileRecord& r : records) {
        if (r.address == 62)
            marker1 = &r;
        if (r.address == 64 && r.d1 == 0xFF && marker1 && marker1->d1 == 0x00)
            r.d1 = 0x41;
    }
    return records;
}

SessionPlan MakePlan(std::uint32_t seed, bool aimed) {
    std::mt19937 random(seed);
    const auto pick = [&random](int first, int last) {
        return std::uniform_int_distribution<int>(first, last)(random);
    };
    const auto chance = [&random](double p) {
        return std::uniform_real_distribution<double>(0, 1)(random) < p;
    };

    SessionPlan plan;
    plan.tmsTmb = seed % 4 == 3;
    static constexpr int kValueCounts[] = {1, 2, 4};
    const bool clearHistory = !plan.tmsTmb && chance(0.3);
    // Aimed sessions need data of one value: the answer to another record
    // then carries the expected bytes.
    const int valueCount = aimed ? 1 : kValueCounts[pick(0, 2)];
    plan.records = FullSizeRecords(plan.tmsTmb, valueCount, clearHistory, random);
    for (const FileRecord& r : plan.records) {
        plan.image[static_cast<std::size_t>(r.address)] = r.d1;
        plan.image[static_cast<std::size_t>(r.address) + 1] = r.d2;
    }

    for (int i = 0; i < kBoxesPerSession; ++i) {
        BoxPlan box;
        box.model =
            plan.tmsTmb ? SimBox(BoxFamily::TmsTmb, 1, 40) : SimBox(BoxFamily::FenraSFenraB, 4, 30);
        // Whatever the box held before, partly equal to the file.
        static constexpr std::uint8_t kOld[] = {0x00, 0x41, 0x7F, 0xFF};
        for (int a = 0; a < kHistoryEnd; ++a)
            box.model.setEepromByte(a, kOld[pick(0, 3)]);
        box.model.setSerialNumber(static_cast<std::uint32_t>(100000 + seed * 10 + i));
        if (chance(0.25))
            box.model.lock(kPassword);
        box.clearHistory = clearHistory;

        // From a clean line to one where the transfer or the verification
        // runs out of its 20 failed attempts.
        static constexpr double kScales[] = {0.0, 0.1, 0.25, 0.5, 1.0, 3.0};
        const double scale = aimed ? 1.0 : kScales[pick(0, 5)];
        sim::FaultSettings& faults = box.faults;
        faults.seed = seed * 7919u + static_cast<std::uint32_t>(i);
        faults.dropRate = 0.004 * scale;
        faults.garbageRate = 0.002 * scale;
        faults.badCheckRate = 0.003 * scale;
        faults.lateRate = 0.006 * scale;
        if (chance(0.3)) {
            // Late enough to miss the next exchange too.
            faults.lateMinMs = 41;
            faults.lateMaxMs = 150;
        }
        for (int stuck = pick(-3, 3); stuck > 0; --stuck) {
            const FileRecord& r = plan.records[static_cast<std::size_t>(
                pick(5, static_cast<int>(plan.records.size()) - 1))];
            faults.stuckAddresses.push_back(r.address + pick(0, 1));
        }
        if (chance(0.2))
            faults.unplugAfterFrames = static_cast<std::uint64_t>(pick(1, 4500));
        plan.boxes.push_back(std::move(box));
    }
    return plan;
}

// Logs every two-byte EEPROM read the box takes and whether its reply is late.
sim::FrameLog ReadLog(std::vector<ReadRequest>& reads) {
    return [&reads, lastWasRead = false](const sim::LogEntry& entry) mutable {
        if (entry.kind == sim::LogKind::Request) {
            const bool read = entry.bytes.size() == 4 && entry.bytes[0] == command::kRead2 &&
                              entry.bytes[1] < 0x80;
            lastWasRead = read;
            if (read)
                reads.push_back({entry.bytes[1] * 256 + entry.bytes[2], false});
        } else if (entry.kind == sim::LogKind::Reply && lastWasRead &&
                   entry.note.find("late") != std::string_view::npos) {
            reads.back().late = true;
        }
    };
}

std::vector<RunOutcome> RunSession(const SessionPlan& plan, bool logReads) {
    SimulatedStation s(SimulatedStation::Normal(), plan.boxes[0].model);
    for (int i = 0; i < 10; ++i)
        s.prompts.unlockAnswers.push_back(kPassword);
    s.station->Load("");
    s.open(plan.file(), plan.fileName());

    std::vector<RunOutcome> outcomes;
    for (std::size_t i = 0; i < plan.boxes.size(); ++i) {
        const BoxPlan& box = plan.boxes[i];
        if (i > 0)
            s.port.attachBox(box.model);
        s.tick();
        EXPECT_TRUE(s.window().program.enabled) << "box " << i << " not taken";
        s.station->SetClearHistory(box.clearHistory);

        RunOutcome outcome;
        if (logReads)
            s.box().setFrameLog(ReadLog(outcome.reads));
        s.box().setFaults(box.faults);
        s.station->Program();
        s.box().setFrameLog({});

        outcome.status = s.window().status.text;
        outcome.color = s.window().status.color;
        outcome.progress = s.window().progress;
        outcome.connection = s.window().statusBar[0].text;
        for (const FileRecord& r : plan.records) {
            if (!plan.compared(r.address))
                continue;
            if (s.box().eepromByte(r.address) != r.d1 || s.box().eepromByte(r.address + 1) != r.d2)
                outcome.differing.push_back(r.address);
        }
        for (int a = kHistoryFirst; a < kHistoryEnd; ++a)
            outcome.historyErased = outcome.historyErased && s.box().eepromByte(a) == 0xFF;
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

// The weak spot of a read-back: a record that is read back but not compared
// takes no look at its answer, so a late answer to it lands in front of the
// next record's answer. Where a dry run of the same schedule shows such a late
// answer, the next record is made to stay wrong in the box: it is then
// compared with an answer meant for the record before it, unless the
// verification looks at the whole answer.
std::optional<int> WeakSpot(const SessionPlan& plan, const std::vector<ReadRequest>& reads) {
    const auto recordAt = [&plan](int address) -> const FileRecord* {
        for (const FileRecord& r : plan.records)
            if (r.address == address)
                return &r;
        return nullptr;
    };
    for (std::size_t j = 0; j + 1 < reads.size(); ++j) {
        const int before = reads[j].address;
        const int address = reads[j + 1].address;
        if (!reads[j].late || address != before + 2)
            continue;
        const FileRecord* stale = recordAt(before);
        const FileRecord* target = recordAt(address);
        // The record before must hold the file's data (the info block holds
        // the stamp, 1024 is never written) and that data must be the data
        // expected next.
        const bool written = before < kInfoBlockAddress || before > kNeverWritten;
        if (!stale || !target || !written || plan.compared(before) || !plan.compared(address))
            continue;
        if (stale->d1 == target->d1 && stale->d2 == target->d2)
            return address;
    }
    return std::nullopt;
}

bool MakeWrongAndStuck(BoxPlan& box, const SessionPlan& plan, int address) {
    for (const FileRecord& r : plan.records) {
        if (r.address != address)
            continue;
        // A Fenra box is erased to 0xFF by the reset before the transfer.
        const std::uint8_t held = plan.tmsTmb ? static_cast<std::uint8_t>(~r.d1) : 0xFF;
        if (held == r.d1)
            return false;
        box.model.setEepromByte(address, held);
        box.faults.stuckAddresses = {address};
        return true;
    }
    return false;
}

// Tries fault schedules on dry runs until one shows a weak spot on the first
// box, and makes the spot of every box stay wrong. Returns how many boxes got
// one.
int AimAtWeakSpots(SessionPlan& plan) {
    constexpr int kTries = 10;
    for (BoxPlan& box : plan.boxes)
        box.faults.unplugAfterFrames = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const std::vector<RunOutcome> dry = RunSession(plan, true);
        std::vector<std::optional<int>> spots;
        for (const RunOutcome& run : dry)
            spots.push_back(WeakSpot(plan, run.reads));
        if (!spots.front()) {
            for (BoxPlan& box : plan.boxes)
                box.faults.seed += 1000003u;
            continue;
        }
        int count = 0;
        for (std::size_t i = 0; i < spots.size(); ++i)
            if (spots[i] && MakeWrongAndStuck(plan.boxes[i], plan, *spots[i]))
                ++count;
        return count;
    }
    return 0;
}

TEST(ProgramSafety, SuccessMeansTheBoxHoldsTheFile) {
    constexpr std::uint32_t kSessions = 300;
    int successes = 0;
    int failures = 0;
    int tmsTmbSuccesses = 0;
    int weakSpots = 0;
    for (std::uint32_t seed = 1; seed <= kSessions; ++seed) {
        // Every third session aims a stuck byte at the weak spot.
        const bool aimed = seed % 3 == 0;
        SessionPlan plan = MakePlan(seed, aimed);
        if (aimed)
            weakSpots += AimAtWeakSpots(plan);

        const std::vector<RunOutcome> outcomes = RunSession(plan, false);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const RunOutcome& run = outcomes[i];
            const std::string where = "seed " + std::to_string(seed) + " box " + std::to_string(i) +
                                      (plan.tmsTmb ? " TMS-TMB" : " FenraS");
            if (run.status != "Success") {
                ++failures;
                EXPECT_EQ(run.status, "Failed") << where;
                EXPECT_EQ(run.color, colors::kStatusFailed) << where;
                continue;
            }
            ++successes;
            tmsTmbSuccesses += plan.tmsTmb ? 1 : 0;
            EXPECT_EQ(run.color, colors::kStatusSuccess) << where;
            // Only a box gone during the read-back of its production data
            // afterwards takes the bar back to 0 with the not-connected display.
            EXPECT_TRUE(run.progress == 100 || run.connection == "No connection")
                << where << ": progress " << run.progress;
            EXPECT_TRUE(run.differing.empty()) << where << ": \"Success\" but the box differs at "
                                               << ::testing::PrintToString(run.differing);
            if (plan.boxes[i].clearHistory) {
                EXPECT_TRUE(run.historyErased) << where << ": history not cleared";
            }
        }
    }
    std::printf("Program runs: %d Success (%d of them TMS-TMB), %d Failed; %d boxes with a "
                "stuck byte at the weak spot\n",
                successes, tmsTmbSuccesses, failures, weakSpots);
    // Both outcomes must occur, or the schedules test nothing.
    EXPECT_GT(successes, 40);
    EXPECT_GT(tmsTmbSuccesses, 10);
    EXPECT_GT(failures, 40);
    EXPECT_GT(weakSpots, 5);
}

} // namespace
} // namespace tavrinel::testing
