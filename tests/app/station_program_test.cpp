// The Program and Verify commands through the whole station on the box
// simulator: unlock, history clearing, the window lock, the quiet connection
// monitor and the lot records.
#include "link/box_unlock.h"
#include "programming/rev42_files.h"
#include "tests/app/simulated_station.h"
#include "tests/support/case_name.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include <gtest/gtest.h>

namespace tavrinel::testing {
namespace {

// Used both as a box's lock password and as the operator's answer. Its seven characters pass the
// dialog's length rule, which asks for at least 6 and fewer than 15.
const std::string kPassword = "secret1";
// SmallRecords and BoxHoldsSmallFile both cover [kRecordsFirst, kRecordsEnd), which is 195
// two-byte records from 10 to 398.
constexpr int kRecordsFirst = 10;
constexpr int kRecordsEnd = 400;

// Every frame the box takes, in order.
class FrameRecorder {
public:
    // Replaces the box's frame log, so it must be attached again whenever another box model goes
    // on the line. Only requests, the frames the box takes, are kept.
    void attach(sim::BoxModel& box) {
        box.setFrameLog([this](const sim::LogEntry& entry) {
            if (entry.kind == sim::LogKind::Request)
                frames.emplace_back(entry.bytes.begin(), entry.bytes.end());
        });
    }
    // Matches on the first byte only, so every frame of one command is returned in the order sent.
    std::vector<Bytes> withCommand(std::uint8_t command) const {
        std::vector<Bytes> found;
        for (const Bytes& frame : frames)
            if (frame.front() == command)
                found.push_back(frame);
        return found;
    }
    // Counts frames that equal `frame` in every byte.
    std::size_t count(const Bytes& frame) const {
        return static_cast<std::size_t>(std::count(frames.begin(), frames.end(), frame));
    }
    std::vector<Bytes> frames;
};

// The command byte is followed by the password checksum, high byte first. UnlockFrame("") is the
// frame for an empty remembered password.
Bytes UnlockFrame(const std::string& password) {
    const std::uint16_t crc = PasswordChecksum(password);
    return MakeFrame({command::kUnlockWithPassword, HighByte(crc), LowByte(crc)});
}

// A read command whose high address byte is below 0x80. The flush probe frame is left out
// explicitly.
bool IsEepromRead(const Bytes& frame) {
    return frame[0] >= command::kRead1 && frame[0] <= command::kRead3 && frame[1] < 0x80 &&
           frame != frames::kFlushProbe;
}

// The write counterpart of IsEepromRead, without any frame left out.
bool IsEepromWrite(const Bytes& frame) {
    return frame[0] >= command::kWrite1 && frame[0] <= command::kWrite3 && frame[1] < 0x80;
}

// Two-byte records over the first few hundred addresses, each its address's
// low byte twice; for revision 42 only where that firmware allows.
ParameterFileBuilder SmallRecords(const std::string& magic = "Plowmer-File", bool rev42 = false) {
    // Address 10 gives the record {0x0A, 0x0A}, address 12 gives {0x0C, 0x0C}, and so on. With
    // rev42, a pair is dropped when either of its two addresses is not allowed.
    ParameterFileBuilder file(magic);
    for (int address = kRecordsFirst; address < kRecordsEnd; address += 2)
        if (!rev42 || (IsRev42AddressAllowed(address) && IsRev42AddressAllowed(address + 1)))
            file.record(address, {LowByte(address), LowByte(address)});
    return file;
}

// SmallRecords leaves the file open, so callers can add records or a trailer first; this closes it
// with the end record.
ParameterFileBuilder SmallFile() {
    return SmallRecords().endRecord();
}

// address & ~1 finds the even start of the pair, so address 11 expects LowByte(10), which is 0x0A.
// Because the whole range is checked, a file that skipped addresses would fail here.
bool BoxHoldsSmallFile(const sim::BoxModel& box) {
    for (int address = kRecordsFirst; address < kRecordsEnd; ++address)
        if (box.eepromByte(address) != LowByte(address & ~1))
            return false;
    return true;
}

// With lot records kept, each recorded run adds a line to the lot's file, 4711.txt.
StartupConfig WithLots() {
    StartupConfig config = SimulatedStation::normal();
    config.keepLotRecords = true;
    return config;
}

class StationProgram : public ::testing::Test {
protected:
    // A station with a lot started and the small file open on `box`.
    SimulatedStation& start(sim::BoxModel box, const StartupConfig& config = WithLots(),
                            const ParameterFileBuilder& file = SmallFile(),
                            const std::string& name = "small.rvd") {
        // Any earlier station is destroyed here, so references from an earlier start() must not be
        // used afterwards.
        m_station = std::make_unique<SimulatedStation>(config, std::move(box));
        SimulatedStation& s = *m_station;
        // Lot 4711 is queued before the load step, so its answer is ready when the station asks
        // for the lot; recordLines reads the file named by it.
        s.prompts.lotAnswers.push_back(LotFields{"4711", "Widget", "12.12.2026"});
        s.station->load("");
        s.open(file, name);
        frames.attach(s.box());
        s.tick();
        // EXPECT rather than ASSERT, because the helper must still return the station.
        EXPECT_TRUE(s.window().program.enabled) << "the box does not take the file";
        // Clearing drops the monitor's connection frames, so tests see only the frames of their
        // own run.
        frames.frames.clear();
        return s;
    }
    void exchangeBox(sim::BoxModel box) {
        // The new box model has a frame log of its own, so the recorder is attached again before
        // the tick lets the monitor find the box.
        m_station->port.attachBox(std::move(box));
        frames.attach(m_station->box());
        m_station->tick();
        frames.frames.clear();
    }
    // The record lines written so far, without the lot's header block.
    std::vector<std::string> recordLines() {
        const std::string text = ReadFileBytes(m_station->home.file("4711.txt"));
        std::vector<std::string> lines;
        // Without the column line there is no record block yet, and no lines are returned.
        std::size_t start = text.find(kRecordsColumnLine);
        if (start == std::string::npos)
            return lines;
        // Lines end in CRLF. Reading starts just after the column line's CRLF and takes each
        // following line without its terminator.
        start = text.find("\r\n", start) + 2;
        while (start < text.size()) {
            const std::size_t end = text.find("\r\n", start);
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

    FrameRecorder frames;

private:
    std::unique_ptr<SimulatedStation> m_station;
};

// Controller main version 3: the default raw voltage shows as 24.19.
sim::BoxModel FenraS(std::uint8_t sub = 29) {
    // Sub-version 29 by default. HistoryByBox shows that 29 clears the history area and 28 does
    // not.
    return SimBox(BoxType::FenraSFenraB, 3, sub);
}

// Takes the box by value and returns it locked, leaving the caller's model unchanged.
sim::BoxModel Locked(sim::BoxModel box, const std::string& password) {
    box.lock(password);
    return box;
}

// ---------------------------------------------------------------- unlock

struct UnlockCase {
    const char* name;
    AppType appType;
    // An empty string still locks the box, which differs from std::nullopt.
    std::optional<std::string> lock;                 // the box's lock password; none = not locked
    std::vector<std::optional<std::string>> answers; // the unlock dialog's, in turn
    std::vector<std::string> shown;                  // what the dialog showed, in turn
    std::vector<Bytes> unlockFrames;                 // 0x90 and 0x91 frames sent
    std::vector<std::string> messages;
    const char* status;
    // Whether the run adds exactly one line to the lot's records.
    bool recorded;
};

std::ostream& operator<<(std::ostream& out, const UnlockCase& c) {
    return out << c.name;
}

class UnlockThroughProgram : public StationProgram,
                             public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(UnlockThroughProgram, ProgramsOrStopsAsTheBoxAndOperatorSay) {
    const UnlockCase& c = GetParam();
    StartupConfig config = WithLots();
    config.appType = c.appType;
    // Any engaged lock, even an empty one, yields a locked box.
    SimulatedStation& s = start(c.lock ? Locked(FenraS(), *c.lock) : FenraS(), config);
    for (const auto& answer : c.answers)
        s.prompts.unlockAnswers.push_back(answer);

    s.station->program();

    EXPECT_EQ(s.window().status.text, c.status);
    EXPECT_EQ(s.prompts.unlockShown, c.shown);
    // Frames without a password come first, then those with one, so the expected list must keep
    // that order and not the order sent.
    std::vector<Bytes> unlockFrames = frames.withCommand(command::kUnlock);
    for (const Bytes& frame : frames.withCommand(command::kUnlockWithPassword))
        unlockFrames.push_back(frame);
    EXPECT_EQ(unlockFrames, c.unlockFrames);
    EXPECT_EQ(s.person.texts(), c.messages);
    EXPECT_EQ(recordLines().size(), c.recorded ? 1u : 0u);
    // A successful run must leave the small file in the box and the box unlocked. Any other status
    // must show in the failed colour with the file not written.
    if (std::string(c.status) == "Success") {
        EXPECT_TRUE(BoxHoldsSmallFile(s.box()));
        EXPECT_FALSE(s.box().isLocked());
    } else {
        EXPECT_EQ(s.window().status.color, colors::kStatusFailed);
        EXPECT_FALSE(BoxHoldsSmallFile(s.box()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Station, UnlockThroughProgram,
    ::testing::Values(
        UnlockCase{"NotLocked", AppType::Standard, std::nullopt, {}, {}, {}, {}, "Success", true},
        // The automatic variant sends the unlock without password and goes on
        // whatever the box answers: an empty lock opens, a password lock does
        // not and the EEPROM reset that follows fails (not recorded).
        UnlockCase{"AppType2EmptyLock",
                   AppType::Automatic,
                   "",
                   {},
                   {},
                   {frames::kUnlockWithoutPassword},
                   {},
                   "Success",
                   true},
        UnlockCase{"AppType2PasswordLock",
                   AppType::Automatic,
                   kPassword,
                   {},
                   {},
                   {frames::kUnlockWithoutPassword},
                   {},
                   "Failed",
                   false},
        // The first try is the remembered password, empty at the first box.
        UnlockCase{"EmptyRememberedPassword",
                   AppType::Standard,
                   kPassword,
                   {kPassword},
                   {""},
                   {UnlockFrame(""), UnlockFrame(kPassword)},
                   {},
                   "Success",
                   true},
        UnlockCase{"WrongThenRight",
                   AppType::Standard,
                   kPassword,
                   {"wrong12", kPassword},
                   {"", "wrong12"},
                   {UnlockFrame(""), UnlockFrame("wrong12"), UnlockFrame(kPassword)},
                   {},
                   "Success",
                   true},
        // Too short and too long stay in the dialog; 14 characters are taken.
        UnlockCase{"PasswordLengthRule",
                   AppType::Standard,
                   "fourteen-chars",
                   {"abcde", "fifteen-chars!!", "fourteen-chars"},
                   {"", "abcde", "fifteen-chars!!"},
                   {UnlockFrame(""), UnlockFrame("fourteen-chars")},
                   {"Your password must have at least 6 characters!",
                    "Your password must have less then 15 characters!"},
                   "Success",
                   true},
        // "WRONG PASSWORD" is not recorded.
        UnlockCase{"Cancel",
                   AppType::Standard,
                   kPassword,
                   {std::nullopt},
                   {""},
                   {UnlockFrame("")},
                   {},
                   "Failed",
                   false}),
    testing::kCaseNameOfRow);

// After a wrong and then a right answer at the first box, a second box with the same lock must
// open with the remembered password alone.
TEST_F(StationProgram, TheAcceptedPasswordUnlocksTheNextBoxWithoutAsking) {
    SimulatedStation& s = start(Locked(FenraS(), kPassword));
    s.prompts.unlockAnswers = {"wrong12", kPassword};
    s.station->program();
    ASSERT_EQ(s.window().status.text, "Success");

    exchangeBox(Locked(FenraS(), kPassword));
    ASSERT_TRUE(s.window().program.enabled);
    s.station->program();
    EXPECT_EQ(s.window().status.text, "Success");
    // Both dialogs come from the first box: they showed "" and then "wrong12".
    EXPECT_EQ(s.prompts.unlockShown.size(), 2u) << "no dialog at the second box";
    // exchangeBox cleared the frames, so only the second run's single unlock frame remains.
    EXPECT_EQ(frames.withCommand(command::kUnlockWithPassword),
              std::vector<Bytes>{UnlockFrame(kPassword)});
    EXPECT_TRUE(BoxHoldsSmallFile(s.box()));
}

TEST_F(StationProgram, CancelForgetsTheRememberedPassword) {
    SimulatedStation& s = start(Locked(FenraS(), kPassword));
    s.prompts.unlockAnswers = {kPassword};
    s.station->program();
    ASSERT_EQ(s.window().status.text, "Success");

    // A box with another password: the remembered one fails, Cancel.
    exchangeBox(Locked(FenraS(), "another1"));
    s.station->program();
    EXPECT_EQ(s.window().status.text, "Failed");
    EXPECT_EQ(s.prompts.unlockShown.back(), kPassword) << "the dialog shows the remembered one";

    // The next box is tried with the empty password first.
    exchangeBox(Locked(FenraS(), kPassword));
    s.prompts.unlockAnswers = {kPassword};
    s.station->program();
    EXPECT_EQ(s.window().status.text, "Success");
    // The remembered password was forgotten by Cancel, so the station tries "" first again and
    // then asks.
    EXPECT_EQ(frames.withCommand(command::kUnlockWithPassword),
              (std::vector<Bytes>{UnlockFrame(""), UnlockFrame(kPassword)}));
    // The first and third runs are recorded.
    EXPECT_EQ(recordLines().size(), 2u) << "the cancelled run is not recorded";
}

// ---------------------------------------------------------------- history

struct HistoryCase {
    const char* name;
    BoxType family;
    std::uint8_t sub;
    bool ticked;
    bool cleared;
};

std::ostream& operator<<(std::ostream& out, const HistoryCase& c) {
    return out << c.name;
}

class HistoryByBox : public StationProgram, public ::testing::WithParamInterface<HistoryCase> {};

// With verification off the box keeps what the clearing left: the file puts
// 0x5A into the whole history area, the clearing 0xFF.
TEST_P(HistoryByBox, ClearsTheHistoryAreaOnlyWhereItMay) {
    const HistoryCase& c = GetParam();
    // Only a Fenra-S/B box with sub-version 42 takes the revision-42 file layout.
    const bool rev42 = c.family == BoxType::FenraSFenraB && c.sub == 42;
    // The history area starts at 1972 on revision 42 and at 1988 otherwise. Sixty bytes from there
    // make 30 pairs.
    const int first = rev42 ? 1972 : 1988;
    const bool tmsTmb = c.family == BoxType::TmsTmb;
    ParameterFileBuilder file = SmallRecords(tmsTmb ? "Kemtrax-File" : "Plowmer-File", rev42);
    for (int address = first; address < first + 60; address += 2)
        file.record(address, {0x5A, 0x5A});
    // A revision-42 file ends in a trailer instead of an end record.
    if (rev42)
        file.trailer(0, 4, 42);
    else
        file.endRecord();
    // Each family opens its own file extension.
    static const std::map<BoxType, std::string> kNames{{BoxType::TmsTmb, "h.hxq"},
                                                       {BoxType::FenraSFenraB, "h.rvd"},
                                                       {BoxType::FenraSPOlvin, "h.wzo"}};
    StartupConfig config = WithLots();
    config.noVerify = true;
    // Controller main version 1 for TMS-TMB and 4 for the Fenra families.
    SimulatedStation& s =
        start(SimBox(c.family, tmsTmb ? 1 : 4, c.sub), config, file, kNames.at(c.family));
    s.station->setClearHistory(c.ticked);

    s.station->program();

    EXPECT_EQ(s.window().status.text, "Success");
    // Clearing is marked by exactly one prepare-history-clear frame, and there is none when
    // clearing is skipped.
    EXPECT_EQ(frames.count(frames::kPrepareHistoryClear), c.cleared ? 1u : 0u);
    // ASSERT stops at the first wrong address and names it.
    for (int address = first; address < first + 60; ++address)
        ASSERT_EQ(s.box().eepromByte(address), c.cleared ? 0xFF : 0x5A) << address;
}

// Clearing happens only when the box ticked allows it: Fenra-S 28 and TMS-TMB leave 0x5A in place
// even when ticked.
INSTANTIATE_TEST_SUITE_P(
    Station, HistoryByBox,
    ::testing::Values(HistoryCase{"FenraS28", BoxType::FenraSFenraB, 28, true, false},
                      HistoryCase{"FenraS29", BoxType::FenraSFenraB, 29, true, true},
                      HistoryCase{"FenraS29NotTicked", BoxType::FenraSFenraB, 29, false, false},
                      HistoryCase{"FenraSRev42", BoxType::FenraSFenraB, 42, true, true},
                      HistoryCase{"FenraSPOlvin20", BoxType::FenraSPOlvin, 20, true, true},
                      HistoryCase{"TmsTmb", BoxType::TmsTmb, 40, true, false}),
    testing::kCaseNameOfRow);

TEST_F(StationProgram, HistoryIsClearedBetweenTransferAndVerification) {
    SimulatedStation& s = start(FenraS(29));
    s.station->setClearHistory(true);
    // Snapshots of every repaint are recorded, so the timer state can be checked during
    // verification.
    s.view.recording = true;

    s.station->program();

    EXPECT_EQ(s.window().status.text, "Success");
    // Every record is written before the clearing starts and read back after
    // the 30 history pairs are written.
    const auto mode =
        std::find(frames.frames.begin(), frames.frames.end(), frames::kPrepareHistoryClear);
    ASSERT_NE(mode, frames.frames.end());
    // The address is taken from bytes 1 and 2: {cmd, 0x00, 0x64} gives 100.
    const auto isRecord = [](const Bytes& f) {
        const int address = f[1] * 256 + f[2];
        return address >= kRecordsFirst && address < kRecordsEnd;
    };
    EXPECT_TRUE(std::none_of(mode, frames.frames.end(),
                             [&](const Bytes& f) { return IsEepromWrite(f) && isRecord(f); }));
    // Record reads are recognised by the kRead2 form, the same form the check before the clearing
    // looks for.
    const auto firstRead = std::find_if(mode, frames.frames.end(), [&](const Bytes& f) {
        return f[0] == command::kRead2 && IsEepromRead(f) && isRecord(f);
    });
    EXPECT_TRUE(std::none_of(frames.frames.begin(), mode, [&](const Bytes& f) {
        return f[0] == command::kRead2 && IsEepromRead(f) && isRecord(f);
    }));
    std::vector<Bytes> historyWrites;
    // The writes between the clearing marker and the first record read are the clearing itself, 30
    // pairs running from 1988 up to 1988 + 2 × 29 = 2046.
    std::copy_if(mode, firstRead, std::back_inserter(historyWrites), IsEepromWrite);
    ASSERT_EQ(historyWrites.size(), 30u);
    EXPECT_EQ(historyWrites.front(), WriteRequest(1988, {0xFF, 0xFF}));
    EXPECT_EQ(historyWrites.back(), WriteRequest(2046, {0xFF, 0xFF}));
    // The monitor's timer runs only from the end of the clearing until the
    // verification begins: of the repaints while "Verifying ..." shows, only
    // the one that announces the step may see it still running.
    int verificationRepaints = 0;
    int withTimer = 0;
    for (const SnapshotView::Snapshot& shot : s.view.snapshots) {
        if (shot.window.status.text != "Verifying ...")
            continue;
        ++verificationRepaints;
        // A bool counts as 1, so this totals the repaints that saw the timer running.
        withTimer += shot.timerActive;
    }
    EXPECT_GT(verificationRepaints, 100);
    EXPECT_LE(withTimer, 1);
}

// ---------------------------------------------------------------- the run's lock

struct LockCase {
    const char* name;
    int option; // 1 Program, 2 Verify
    bool boxAnswers;
    const char* status;
};

std::ostream& operator<<(std::ostream& out, const LockCase& c) {
    return out << c.name;
}

class WindowDuringARun : public StationProgram, public ::testing::WithParamInterface<LockCase> {};

TEST_P(WindowDuringARun, IsLockedAndTheMonitorQuietUntilTheEnd) {
    const LockCase& c = GetParam();
    SimulatedStation& s = start(FenraS());
    // The Verify case first programs the box, so the box holds the file. After a tick it selects
    // option index 1, which these tests use for Verify.
    if (c.option == 2) {
        s.station->program();
        s.tick();
        s.station->selectOption(1);
    }
    if (!c.boxAnswers) {
        // A silent box answers nothing, so the run ends as "Failed".
        sim::FaultSettings silent;
        silent.silent = true;
        s.box().setFaults(silent);
    }
    ASSERT_TRUE(s.window().program.enabled);
    frames.frames.clear();
    // Recording starts only now, so the snapshots cover the run alone.
    s.view.recording = true;

    if (c.option == 1)
        s.station->program();
    else
        s.station->verify();

    EXPECT_EQ(s.window().status.text, c.status);
    const std::vector<SnapshotView::Snapshot>& shots = s.view.snapshots;
    ASSERT_FALSE(shots.empty());
    if (c.boxAnswers) {
        // Only a box that answers gives a repaint per record; a silent box fails early.
        EXPECT_GT(shots.size(), 100u) << "the window is brought up to date at every record";
    }
    for (const SnapshotView::Snapshot& shot : shots) {
        const auto& w = shot.window;
        // No snapshot taken during the run may offer a menu, the toolbar or the running command's
        // button.
        EXPECT_FALSE(w.fileMenuEnabled || w.interfaceMenuEnabled || w.optionsMenuEnabled ||
                     w.helpMenuEnabled || w.toolbarEnabled)
            << "menus or toolbar usable during the run, status " << w.status.text;
        EXPECT_FALSE(c.option == 1 ? w.program.enabled : w.verify.enabled);
    }
    // The monitor sent nothing between the run's first and last frame.
    EXPECT_EQ(frames.count(frames::kIdentification), 0u);

    const auto after = s.window();
    EXPECT_TRUE(after.fileMenuEnabled && after.interfaceMenuEnabled && after.optionsMenuEnabled &&
                after.helpMenuEnabled && after.toolbarEnabled);
    EXPECT_TRUE(s.timer.isActive());
    // The button comes back only when the monitor finds the box again, and not as soon as the run
    // ends.
    EXPECT_FALSE(c.option == 1 ? after.program.enabled : after.verify.enabled)
        << "until the monitor's next tick";

    // The next tick treats the box as newly connected and enables the button.
    if (!c.boxAnswers)
        s.box().setFaults({});
    frames.frames.clear();
    s.tick();
    // One sub-version request shows the monitor handled the box as newly connected.
    EXPECT_EQ(frames.count(frames::kSubVersion), 1u);
    EXPECT_TRUE(c.option == 1 ? s.window().program.enabled : s.window().verify.enabled);
}

INSTANTIATE_TEST_SUITE_P(Station, WindowDuringARun,
                         ::testing::Values(LockCase{"ProgramSuccess", 1, true, "Success"},
                                           LockCase{"ProgramFailed", 1, false, "Failed"},
                                           LockCase{"VerifySuccess", 2, true, "Success"},
                                           LockCase{"VerifyFailed", 2, false, "Failed"}),
                         testing::kCaseNameOfRow);

// ---------------------------------------------------------------- records

// A run's result belongs to its box. The next box, put on the line between
// two ticks with the same firmware, must not show the previous "Success".
TEST_F(StationProgram, AResultStaysShownOnlyWhileItsBoxIsOnTheLine) {
    sim::BoxModel first = FenraS();
    first.setSerialNumber(1001);
    SimulatedStation& s = start(first);
    s.station->program();
    ASSERT_EQ(s.window().status.text, "Success");
    // Ticks with the same serial number keep the result shown.
    s.tick();
    s.tick();
    EXPECT_EQ(s.window().status.text, "Success") << "the same box";

    sim::BoxModel next = FenraS();
    next.setSerialNumber(1002);
    // Attached directly, with no frame recording, since this test checks only the window.
    s.port.attachBox(next);
    s.tick();

    // The next serial number clears the status and progress and shows the new box, ready to
    // program.
    EXPECT_EQ(s.window().status.text, "");
    EXPECT_EQ(s.window().progress, 0);
    EXPECT_EQ(s.window().boxSerialNumber.text, "1002");
    EXPECT_TRUE(s.window().program.enabled);
}

// ---------------------------------------------------------------- the result

// What happens after a run, before the window is looked at again.
enum class After {
    SameBoxFound,
    FileOpened,
    RecentFileOpened,
    FileNew,
    OptionChanged,
    FileRefused, // the file changed on disk since it was opened, then Program
    BoxChanged,
};

struct ResultCase {
    const char* name;
    // Stuck address 100 makes the read-back fail there.
    bool boxFailsVerification; // the box does not take byte 100
    After event;
    const char* status;
    Rgb color;              // of a status word that shows
    // Only a prefix is compared, because the rest of the line varies.
    const char* runFailure; // how the line under the bar begins; "" no line
};

std::ostream& operator<<(std::ostream& out, const ResultCase& c) {
    return out << c.name;
}

class ResultAfter : public StationProgram, public ::testing::WithParamInterface<ResultCase> {};

// "Success" stands only beside the file, option and box it was earned with;
// a failure says why until its word goes.
TEST_P(ResultAfter, ShowsTheWordOnlyWhileFileOptionAndBoxStay) {
    const ResultCase& c = GetParam();
    sim::BoxModel box = FenraS();
    box.setSerialNumber(1001);
    if (c.boxFailsVerification) {
        sim::FaultSettings stuck;
        stuck.stuckAddresses = {100};
        box.setFaults(stuck);
    }
    // Normal settings without lot records, because this test looks at the window and not at the
    // records.
    SimulatedStation& s = start(box, SimulatedStation::normal());
    s.station->program();
    // A tick after the run lets the monitor see the box before the event.
    s.tick();
    ASSERT_EQ(s.window().status.text, c.boxFailsVerification ? "Failed" : "Success");

    switch (c.event) {
    case After::SameBoxFound:
        s.tick();
        break;
    case After::FileOpened:
        s.open(SmallFile(), "other.rvd");
        break;
    case After::RecentFileOpened:
        s.station->openRecentFile(0);
        break;
    case After::FileNew:
        s.station->fileNew();
        break;
    case After::OptionChanged:
        s.station->selectOption(1);
        break;
    case After::FileRefused:
        // Writing the file again under the same name with an extra record at 400 changes it on
        // disk, so the following Program refuses it.
        SmallRecords().record(kRecordsEnd, {1, 2}).endRecord().writeTo(s.home.file("small.rvd"));
        s.station->program();
        break;
    case After::BoxChanged: {
        sim::BoxModel next = FenraS();
        next.setSerialNumber(1002);
        exchangeBox(next);
        break;
    }
    }

    const MainWindowState w = s.window();
    EXPECT_EQ(w.status.text, c.status);
    if (!w.status.text.empty()) {
        EXPECT_EQ(w.status.color, c.color);
    }
    // An empty expected prefix only matches an empty line, through the check below.
    EXPECT_EQ(w.runFailure.substr(0, std::strlen(c.runFailure)), c.runFailure);
    EXPECT_EQ(w.runFailure.empty(), *c.runFailure == '\0') << w.runFailure;
}

// The stuck case's line: address 100 is &H64, the file expects the pair 64 64, and the stuck byte
// reads FF.
INSTANTIATE_TEST_SUITE_P(
    Station, ResultAfter,
    ::testing::Values(
        ResultCase{"same box found again", false, After::SameBoxFound, "Success",
                   colors::kStatusSuccess, ""},
        ResultCase{"failed verification", true, After::SameBoxFound, "Failed",
                   colors::kStatusFailed,
                   "Verification failed at address &H64 (100): expected 64 64, read FF 64"},
        ResultCase{"file opened", false, After::FileOpened, "", {}, ""},
        ResultCase{"recent file opened", false, After::RecentFileOpened, "", {}, ""},
        ResultCase{"file new", false, After::FileNew, "", {}, ""},
        ResultCase{"option changed", false, After::OptionChanged, "", {}, ""},
        ResultCase{"file refused", false, After::FileRefused, "", {}, "File refused: File <<"},
        ResultCase{"box changed", false, After::BoxChanged, "", {}, ""},
        ResultCase{"failure then file opened", true, After::FileOpened, "", {}, ""},
        ResultCase{"failure then box changed", true, After::BoxChanged, "", {}, ""}),
    testing::kCaseNameOfRow);

// The lot's file cannot take the record line (here a directory stands in its
// place): the operator is told which file and why.
TEST_F(StationProgram, ARecordLineThatCannotBeWrittenIsShown) {
    SimulatedStation& s = start(FenraS());
    const std::string records = s.home.file("4711.txt");
    // A directory at the records file's path makes the line write fail.
    std::filesystem::remove(records);
    std::filesystem::create_directory(records);

    s.station->program();

    EXPECT_EQ(s.window().status.text, "Success") << "the box holds the file all the same";
    // The message gives the path and the system's reason.
    EXPECT_EQ(s.person.texts(), std::vector<std::string>{"Cannot write the records file " +
                                                         records + ": Is a directory"});
}

TEST_F(StationProgram, EveryRecordedRunOfTheLotAddsOneLine) {
    sim::BoxModel good = FenraS();
    good.setVoltageRaw(100); // 25.20 V
    SimulatedStation& s = start(good);
    // The lot's header is already written at start, before any run.
    const std::string header = ReadFileBytes(s.home.file("4711.txt"));
    EXPECT_NE(header.find("Number of Manufactory order: 4711\r\n"), std::string::npos);

    s.station->program();
    ASSERT_EQ(s.window().status.text, "Success");
    // A copy of the programmed box, so it can be put back later and verified.
    sim::BoxModel programmed = s.box();

    // A box with a byte that does not take its value.
    sim::BoxModel stuck = FenraS();
    sim::FaultSettings faults;
    faults.stuckAddresses = {100};
    stuck.setFaults(faults);
    // The stuck box fails Program, which becomes record 2, and then fails Verify, which becomes
    // record 3.
    exchangeBox(stuck);
    s.station->program();
    EXPECT_EQ(s.window().status.text, "Failed");
    s.tick();
    s.station->selectOption(1);
    s.station->verify();
    EXPECT_EQ(s.window().status.text, "Failed");

    // The box that was programmed first holds the file.
    exchangeBox(programmed);
    s.station->verify();
    EXPECT_EQ(s.window().status.text, "Success");

    // A cancelled unlock is not recorded.
    s.station->selectOption(0);
    exchangeBox(Locked(FenraS(), kPassword));
    s.station->program();
    EXPECT_EQ(s.window().status.text, "Failed");

    // The string literal is split so the hex escape \xB0 stops there and does not swallow the "C",
    // which is a hex digit.
    const std::string degrees = " \xB0"
                                "C        -  ";
    // Runs are numbered 0001 to 0004. The good box shows 25.20 V, and the stuck box shows the
    // default 24.19 V.
    EXPECT_EQ(recordLines(),
              (std::vector<std::string>{
                  "0001 - 25.20 VDC          -  45" + degrees + "PROGRAM + VERIFY SUCCESSFUL",
                  "0002 - 24.19 VDC          -  45" + degrees + "PROGRAM + VERIFY FAILED",
                  "0003 - 24.19 VDC          -  45" + degrees + "VERIFY FAILED",
                  "0004 - 25.20 VDC          -  45" + degrees + "VERIFY SUCCESSFUL",
              }));
}

} // namespace
} // namespace tavrinel::testing
