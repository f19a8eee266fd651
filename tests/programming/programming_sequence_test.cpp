/*
 * Tests the Program and Verify runs from end to end against a fake box built by
 * ProgrammingFixture. The runs are checked for refusing a file by its extension or its Rev 42
 * conversion, for the outcome of each way a Program run can fail, for when history is cleared, and
 * for what Verify reports. SequenceTest sets the login name, keeps lot records and adds helpers
 * that search the frames the fake port received. Each test loads a built parameter file, arranges
 * the box through setFate, lock or stick, calls program() or verify(), then checks the outcome,
 * the window status, the frames sent and the records text. expectEndSteps holds the closing state
 * that most runs must reach.
 */
#include "config/version.h"
#include "tests/programming/programming_fixture.h"
#include "tests/support/case_name.h"

#include <algorithm>

namespace tavrinel::testing {
namespace {

// A small file of each kind, with records the tool compares on every box.
ParameterFileBuilder SmallFile(bool kemtrax = false) {
    // The builder's argument is the file's magic; the flag picks the one these tests pair with
    // *.hxq files on TMS-TMB boxes.
    ParameterFileBuilder file(kemtrax ? "Kemtrax-File" : "Plowmer-File");
    // Record 320 carries three bytes, so the box ends up holding them at 320..322. The end record
    // closes the file, and without it the transfer would not complete.
    return file.record(300, {0x11, 0x22})
        .record(310, {0x33})
        .record(320, {0x44, 0x55, 0x66})
        .endRecord();
}

// Both record addresses, 300 and 1500, lie outside the ranges the Rev 42 check forbids. The
// trailer with B0 = 0 and B2 = 42 marks the file as converted.
ParameterFileBuilder Rev42File() {
    return PlowmerFile().record(300, {0x11, 0x22}).record(1500, {0x33}).trailer(0, 4, 42);
}

class SequenceTest : public ProgrammingFixture {
protected:
    SequenceTest() {
        // The run stamps this name into the info block: it is read back as parameter[4], and
        // EEPROM byte 968 holds its first letter.
        loginName = "tester";
        // Without kept records, recordsText() would stay empty and the lot-record checks would
        // prove nothing.
        keepRecords();
    }

    bool sent(const Bytes& frame) const {
        // Takes a copy of every frame the fake port received, in order; sent() asks only whether
        // one of them equals the frame exactly.
        const std::vector<Bytes> written = port.written();
        return std::find(written.begin(), written.end(), frame) != written.end();
    }
    bool anyWriteTo(int address) const {
        // The command byte must lie in kWrite1..kWrite3, and bytes 1 and 2 are the address, high
        // byte first; for example bytes 7 and 196 give 7 * 256 + 196 = 1988.
        for (const Bytes& frame : port.written())
            if (frame[0] >= command::kWrite1 && frame[0] <= command::kWrite3 &&
                frame[1] * 256 + frame[2] == address)
                return true;
        return false;
    }
    // The record line as AppendMeasurementRecord writes it with no
    // measurement shown.
    static std::string recordLineOf(const std::string& status) {
        // The fixed part stands for the zeroed measurement columns; the run's status text is
        // appended, followed by CR LF.
        return "0001 - 00.00 VDC          -  0 \xB0"
               "C        -  " +
               status + "\r\n";
    }

    // The monitor was quiet from the run's first step on and is told once
    // that the run is done with the box; the window is unlocked.
    void expectEndSteps() {
        // These counts run from the fixture's construction, so a test that runs twice on one
        // fixture would see 2 here.
        EXPECT_EQ(monitor.pauses, 1);
        EXPECT_EQ(monitor.releases, 1);
        EXPECT_FALSE(window().busyCursor);
        EXPECT_TRUE(window().toolbarEnabled);
        EXPECT_TRUE(window().fileMenuEnabled);
        EXPECT_TRUE(window().interfaceMenuEnabled);
        EXPECT_TRUE(window().optionsMenuEnabled);
        EXPECT_TRUE(window().helpMenuEnabled);
    }
};

// ---- refused files ----

struct RefusedFileCase {
    const char* name;
    BoxKind box;
    int sub;
    const char* fileName;
    // When true, the file is Rev42File with one extra byte after its trailer, which makes a
    // converted file count as unconverted; when false, it is SmallFile.
    bool rev42File;
    const char* message;
};

class RefusedFileTest : public SequenceTest,
                        public ::testing::WithParamInterface<RefusedFileCase> {};

TEST_P(RefusedFileTest, ProgramShowsTheMessageAndSendsNothing) {
    const RefusedFileCase& c = GetParam();
    SCOPED_TRACE(c.name);
    // The row's sub value goes in as the third argument; only the Rev 42 rows set it to 42.
    identifyAs(c.box, 4, c.sub, 0);
    // The check is case-sensitive, so "p.RVD" gets a Plowmer file, and only its upper-case
    // extension is left to refuse.
    const bool kemtrax = std::string(c.fileName).ends_with(".hxq");
    load(c.rev42File ? Rev42File().raw({0}) : SmallFile(kemtrax), c.fileName);
    // With the run allowed, the file check is the only thing left that can refuse it.
    state.runsAllowed.program = true;

    const RunOutcome outcome = program();

    EXPECT_EQ(outcome.result, RunResult::FileRefused);
    EXPECT_EQ(outcome.refusal, c.message);
    // There must be exactly one message box, and it must carry the same text as the outcome's
    // refusal.
    ASSERT_EQ(person.messages().size(), 1u);
    EXPECT_EQ(person.messages()[0].text, c.message);
    EXPECT_EQ(person.messages()[0].title, kApplicationTitle);
    EXPECT_EQ(person.messages()[0].icon, MessageIcon::Information);
    // A refused run leaves the status blank, sends no frame, writes no record line and leaves
    // Program disabled.
    EXPECT_EQ(window().status.text, "");
    EXPECT_TRUE(port.written().empty());
    EXPECT_EQ(outcome.resultText(), "");
    EXPECT_EQ(recordsText(), "");
    EXPECT_FALSE(window().program.enabled);
    expectEndSteps();
}

// The message depends on the box family: the row with BoxType::None but family Tms still expects
// the *.hxq message.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFileTest,
    ::testing::Values(
        RefusedFileCase{"upper-case RVD", kFenraSBox, 30, "p.RVD", false,
                        "Only *.rvd files can be used with FenraS or FenraB!"},
        RefusedFileCase{"wzo on FenraS-FenraB", kFenraSBox, 30, "p.wzo", false,
                        "Only *.rvd files can be used with FenraS or FenraB!"},
        RefusedFileCase{"no box identified", BoxKind{0, BoxType::None, BoxFamily::Tms}, 255,
                        "p.rvd", false, "Only *.hxq files can be used with TMS or TMB!"},
        RefusedFileCase{"kpt on TMS-TMB", kTmsTmbBox, 40, "p.kpt", false,
                        "Only *.hxq files can be used with TMS or TMB!"},
        RefusedFileCase{"rvd on FenraK", kFenraKBox, 30, "p.rvd", false,
                        "Only *.kpt files can be used with FenraK!"},
        RefusedFileCase{"kpt on FenraSP-Olvin", kOlvinBox, 30, "p.kpt", false,
                        "Only *.wzo files can be used with FenraSP-Olvin!"},
        RefusedFileCase{"unconverted file on Rev 42", kFenraSBox, 42, "p.rvd", false,
                        "This file was not converted for use with firmware = Rev 42!"},
        RefusedFileCase{"trailer followed by one byte on Rev 42", kFenraSBox, 42, "p.rvd", true,
                        "This file was not converted for use with firmware = Rev 42!"}),
    kCaseNameOfRow);

TEST_F(SequenceTest, VerifyRefusesAnUnconvertedFileOnRev42) {
    for (const bool extraByte : {false, true}) {
        SCOPED_TRACE(extraByte);
        // Clearing the messages lets each pass see only its own message.
        person.clear();
        identifyRev42();
        load(extraByte ? Rev42File().raw({0}) : SmallFile(), "p.rvd");
        state.runsAllowed.verify = true;
        state.busy = false;
        // A snapshot of the counts before the run, so the checks below show that Verify neither
        // paused nor released the monitor.
        const CountingMonitor before = monitor;

        verify();

        EXPECT_EQ(person.texts(), std::vector<std::string>{
                                      "This file was not converted for use with firmware Rev 42!"});
        EXPECT_FALSE(window().verify.enabled); // the command does not enable it again
        EXPECT_FALSE(window().busyCursor);
        EXPECT_TRUE(window().toolbarEnabled);
        EXPECT_EQ(monitor.pauses, before.pauses) << "the line was not used";
        EXPECT_EQ(monitor.releases, before.releases);
        EXPECT_TRUE(port.written().empty());
        EXPECT_EQ(recordsText(), "");
    }
}

TEST_F(SequenceTest, Rev42ConvertedFileIsProgrammedAndVerified) {
    // Rev42File passes the conversion check, so both Program and the later Verify run go through
    // to Success.
    identifyRev42();
    load(Rev42File(), "p.rvd");
    const RunOutcome programmed = program();
    EXPECT_EQ(programmed.result, RunResult::Success);
    EXPECT_EQ(programmed.resultText(), "PROGRAM + VERIFY SUCCESSFUL");
    EXPECT_EQ(window().status.text, "Success");

    // Clearing the messages first shows that Verify on its own raises no message.
    person.clear();
    EXPECT_EQ(verify().result, RunResult::Success);
    EXPECT_EQ(window().status.text, "Success");
    EXPECT_TRUE(person.messages().empty());
}

// ---- outcomes of a Program run ----

struct OutcomeCase {
    const char* name;
    std::function<void(FakeBox&)> arrange; // what the box does wrong
    RunResult result;
    const char* status;
    Rgb color;
    const char* resultText;
    // Whether the run writes a lot record line, with the result text as its status.
    bool recorded;
    int restartFrames; // one from the EEPROM reset, one after a success
};

class ProgramOutcomeTest : public SequenceTest,
                           public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ProgramOutcomeTest, ShowsStatusAndRecordsTheResult) {
    const OutcomeCase& c = GetParam();
    SCOPED_TRACE(c.name);
    load(SmallFile(), "p.rvd");
    // Ticking history clearing makes the clearing step run, so the "history clearing fails" row
    // can fail in it.
    state.clearHistory = true;
    // The row's fault is set on the fake box before the run, so it holds for every frame of the
    // run.
    c.arrange(port);

    const RunOutcome outcome = program();

    EXPECT_EQ(outcome.result, c.result);
    // A run that records nothing reports NotDue, not Written.
    EXPECT_EQ(outcome.record, c.recorded ? LotRecord::Written : LotRecord::NotDue);
    EXPECT_EQ(window().status.text, c.status);
    EXPECT_EQ(window().status.color, c.color);
    EXPECT_EQ(outcome.resultText(), c.resultText);
    EXPECT_EQ(recordsText(), c.recorded ? recordLineOf(c.resultText) : "");
    const std::vector<Bytes> written = port.written();
    // The restart frames are counted exactly. A success sends two of them; failures before the
    // transfer send none; failures from the transfer on send one.
    EXPECT_EQ(std::count(written.begin(), written.end(), frames::kRestart), c.restartFrames);
    expectEndSteps();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgramOutcomeTest,
    ::testing::Values(OutcomeCase{"success", [](FakeBox&) {}, RunResult::Success, "Success",
                                  colors::kStatusSuccess, "PROGRAM + VERIFY SUCCESSFUL", true, 2},
                      OutcomeCase{"locked box, password dialog cancelled",
                                  [](FakeBox& box) { box.box().lock("a password nobody gave"); },
                                  RunResult::WrongPassword, "Failed", colors::kStatusFailed,
                                  "WRONG PASSWORD", false, 0},
                      OutcomeCase{"lock probe not answered",
                                  [](FakeBox& box) {
                                      // No frame gets an answer, so the lock probe goes
                                      // unanswered, and the run reports it the same way as a wrong
                                      // password.
                                      box.setFate([](const Bytes&, std::size_t) {
                                          return Fate{.unanswered = true};
                                      });
                                  },
                                  RunResult::WrongPassword, "Failed", colors::kStatusFailed,
                                  "WRONG PASSWORD", false, 0},
                      OutcomeCase{"EEPROM reset fails",
                                  [](FakeBox& box) {
                                      box.setFate([](const Bytes& frame, std::size_t) {
                                          // Read(1, 60) is the first frame of the EEPROM reset on
                                          // a box other than Rev 42, as ResetTest shows, so the
                                          // reset fails at its first exchange.
                                          return Fate{.unanswered = frame == Read(1, 60)};
                                      });
                                  },
                                  RunResult::ResetFailed, "Failed", colors::kStatusFailed,
                                  "FAILED RESETING EEPROM", false, 0},
                      OutcomeCase{"transfer not completed",
                                  [](FakeBox& box) {
                                      box.setFate([](const Bytes& frame, std::size_t) {
                                          // Only the frames that IsRecordWrite2 matches are lost;
                                          // the transfer gives up on them, but the run still
                                          // records a line.
                                          return Fate{.lost = IsRecordWrite2(frame)};
                                      });
                                  },
                                  RunResult::TransferFailed, "Failed", colors::kStatusFailed,
                                  "PROGRAM + VERIFY FAILED", true, 1},
                      OutcomeCase{"history clearing fails",
                                  [](FakeBox& box) {
                                      box.setFate([](const Bytes& frame, std::size_t) {
                                          // Only the prepare frame of history clearing goes
                                          // unanswered, so every step before it succeeds.
                                          return Fate{.unanswered =
                                                          frame == frames::kPrepareHistoryClear};
                                      });
                                  },
                                  RunResult::HistoryFailed, "Failed", colors::kStatusFailed,
                                  "CLEAR HISTORY FAILED", true, 1},
                      OutcomeCase{"verification fails", [](FakeBox& box) { box.stick(310); },
                                  RunResult::VerifyFailed, "Failed", colors::kStatusFailed,
                                  "PROGRAM + VERIFY FAILED", true, 1}),
    testing::kCaseNameOfRow);

TEST_F(SequenceTest, ATransferThatDidNotCompleteLeavesTheProgressAtZero) {
    // Because the transfer stops short, the run ends with the bar at 0, loadFailed set and the
    // completed flag clear.
    load(SmallFile(), "p.rvd");
    port.setFate(
        [](const Bytes& frame, std::size_t) { return Fate{.lost = IsRecordWrite2(frame)}; });
    program();
    EXPECT_EQ(window().progress, 0);
    EXPECT_TRUE(files.loadFailed);
    EXPECT_FALSE(sequence().programmingCompleted());
}

TEST_F(SequenceTest, SuccessfulRunWritesTheBoxAndShowsWhatItHolds) {
    const std::string path = load(SmallFile(), "p.rvd");
    int refreshesWhileLocked = 0;
    // Counts the refreshes made while the toolbar and every menu are disabled and the busy cursor
    // shows, which proves the window is locked during the run.
    view.onRefresh = [&] {
        refreshesWhileLocked += !window().toolbarEnabled && !window().fileMenuEnabled &&
                                !window().interfaceMenuEnabled && !window().optionsMenuEnabled &&
                                !window().helpMenuEnabled && window().busyCursor;
    };
    program();

    EXPECT_EQ(window().status.text, "Success");
    EXPECT_EQ(window().progress, 100);
    EXPECT_EQ(port.box().eepromByte(300), 0x11);
    // Record 320 holds three bytes, so its last byte, 0x66, lands at 322.
    EXPECT_EQ(port.box().eepromByte(322), 0x66);
    // Stamped info block, written into the box and read back for the panel.
    EXPECT_EQ(window().parameter[0].text, "p.rvd");
    EXPECT_EQ(window().parameter[4].text, "tester");
    EXPECT_EQ(port.box().eepromByte(968), 't');
    EXPECT_GT(refreshesWhileLocked, 0);
    // The run's last pause is 100 ms.
    EXPECT_EQ(clock.sleeps().back(), 100);
    EXPECT_FALSE(window().program.enabled); // the monitor enables it again
}

TEST_F(SequenceTest, TmsTmbBoxGetsNoStampResetOrHistoryClearing) {
    identifyAs(kTmsTmbBox, 4, 40, 0);
    load(SmallFile(true), "p.hxq");
    state.clearHistory = true;
    const RunOutcome outcome = program();

    EXPECT_EQ(outcome.result, RunResult::Success);
    EXPECT_EQ(outcome.resultText(), "PROGRAM + VERIFY SUCCESSFUL");
    const std::vector<Bytes> written = port.written();
    // Flush probe, lock probe, then the info block from an unstamped image.
    ASSERT_GE(written.size(), 3u);
    EXPECT_EQ(written[0], frames::kFlushProbe);
    EXPECT_EQ(written[1], frames::kFlushProbe);
    // The image was never stamped, so the first info-block pair at 968 goes out as zeros.
    EXPECT_EQ(written[2], Write(968, {0, 0}));
    // With no EEPROM reset, Read(1, 60) is never sent. With no history clearing, the prepare frame
    // is never sent, although the option is ticked.
    EXPECT_FALSE(sent(Read(1, 60)));
    EXPECT_FALSE(sent(frames::kPrepareHistoryClear));
    EXPECT_EQ(recordsText(), ""); // records are kept for Fenra boxes only
}

TEST_F(SequenceTest, ParallelProgrammingFinishesWithoutABox) {
    config.parallelProgramming = true;
    // The unlock step takes every box as locked in this mode; AppType 1
    // unlocks without waiting for an answer.
    config.appType = AppType::NoUnlockDialog;
    load(SmallFile(), "p.rvd");
    state.clearHistory = true;
    // Every frame is lost, yet in this mode the run still reaches Finished.
    port.setFate([](const Bytes&, std::size_t) { return Fate{.lost = true}; });
    EXPECT_EQ(program().result, RunResult::Finished);

    EXPECT_EQ(window().status.text, "Finished");
    EXPECT_EQ(window().status.color, colors::kStatusSuccess);
    EXPECT_EQ(window().progress, 100);
    // No restart, reset, history clearing or read-back of record 300 happens, and no lot line is
    // written. Program is enabled again here, unlike after a normal success.
    EXPECT_FALSE(sent(frames::kRestart));
    EXPECT_FALSE(sent(Read(1, 60)));
    EXPECT_FALSE(sent(frames::kPrepareHistoryClear));
    EXPECT_FALSE(sent(Read(2, 300)));
    EXPECT_EQ(recordsText(), "");
    EXPECT_TRUE(window().program.enabled);
    expectEndSteps();
}

TEST_F(SequenceTest, NoVerifyRecordsAnEmptyResultText) {
    // With verification off, the result text is empty, so the record line carries an empty status,
    // yet the restart is still sent.
    config.noVerify = true;
    load(SmallFile(), "p.rvd");
    const RunOutcome outcome = program();

    EXPECT_EQ(outcome.result, RunResult::Success);
    EXPECT_FALSE(outcome.verified);
    EXPECT_EQ(outcome.resultText(), "");
    EXPECT_EQ(window().status.text, "Success");
    EXPECT_EQ(window().status.color, colors::kStatusSuccess);
    EXPECT_EQ(window().progress, 100);
    EXPECT_TRUE(sent(frames::kRestart));
    // Read(2, 300) would be the read-back of the two-byte record at 300.
    EXPECT_FALSE(sent(Read(2, 300)));
    EXPECT_EQ(recordsText(), recordLineOf(""));
}

TEST_F(SequenceTest, HistoryIsClearedBySubVersionAndBox) {
    struct Case {
        const char* name;
        BoxKind box;
        int sub;
        bool ticked;
        bool parallel;
        bool cleared;
    };
    // The rows show that FenraS-FenraB clears from sub-version 29 on, while FenraSP-Olvin 10 and
    // FenraK 29 also clear. Unticking the option or turning on parallel programming stops the
    // clearing.
    const Case cases[] = {
        {"FenraS-FenraB 28", kFenraSBox, 28, true, false, false},
        {"FenraS-FenraB 29", kFenraSBox, 29, true, false, true},
        {"FenraSP-Olvin 10", kOlvinBox, 10, true, false, true},
        {"FenraK 29", kFenraKBox, 29, true, false, true},
        {"not ticked", kFenraSBox, 29, false, false, false},
        {"parallel programming", kFenraSBox, 29, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh fake box, so frames sent in one row cannot count for the
        // next.
        port.reset();
        identifyAs(c.box, 4, c.sub, 0);
        config.parallelProgramming = c.parallel;
        // Parallel programming needs the unlock without a dialog, as in
        // ParallelProgrammingFinishesWithoutABox.
        config.appType = c.parallel ? AppType::NoUnlockDialog : AppType::Standard;
        state.clearHistory = c.ticked;
        // The extension follows the box type so that the file check passes and the run reaches the
        // clearing step.
        const char* name = c.box.typeCode == BoxType::FenraK         ? "p.kpt"
                           : c.box.typeCode == BoxType::FenraSPOlvin ? "p.wzo"
                                                                     : "p.rvd";
        load(SmallFile(), name);
        program();
        EXPECT_EQ(sent(frames::kPrepareHistoryClear), c.cleared);
        // The clearing step writes to 1988 whenever it runs on these boxes.
        EXPECT_EQ(anyWriteTo(1988), c.cleared);
        EXPECT_EQ(window().status.text, c.parallel ? "Finished" : "Success");
    }
}

TEST_F(SequenceTest, HistoryClearingOnRev42StartsAt1972) {
    identifyRev42();
    state.clearHistory = true;
    load(Rev42File(), "p.rvd");
    program();
    EXPECT_TRUE(anyWriteTo(1972));
    // 1988 + 58 = 2046, which lies inside 2032..2047, a range the Rev 42 address check refuses.
    EXPECT_FALSE(anyWriteTo(1988 + 58));
    EXPECT_EQ(window().status.text, "Success");
}

// ---- Verify ----

TEST_F(SequenceTest, VerifyOutcomes) {
    struct Case {
        const char* name;
        bool boxHoldsFile;
        RunResult result;
        const char* status;
        const char* resultText;
    };
    const Case cases[] = {
        {"box holds the file", true, RunResult::Success, "Success", "VERIFY SUCCESSFUL"},
        {"box differs", false, RunResult::VerifyFailed, "Failed", "VERIFY FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The port, the monitor counts and the records are reset, and the lot file is removed, so
        // each row sees only its own run.
        port.reset();
        monitor = {};
        keepRecords();
        std::filesystem::remove(lot.path);
        load(SmallFile(), "p.rvd");
        if (c.boxHoldsFile)
            writeImageIntoBox();
        state.runsAllowed.verify = true;
        std::vector<std::string> statusAtRefresh;
        // Saves the status at each refresh; the first one must already read "Verifying".
        view.onRefresh = [&] { statusAtRefresh.push_back(window().status.text); };

        const RunOutcome outcome = verify();

        EXPECT_EQ(outcome.kind, RunKind::Verify);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_TRUE(outcome.verified);
        EXPECT_EQ(statusAtRefresh.front(), "Verifying");
        EXPECT_EQ(window().status.text, c.status);
        EXPECT_EQ(outcome.resultText(), c.resultText);
        EXPECT_EQ(recordsText(), recordLineOf(c.resultText));
        // The restart is sent only when the box holds the file.
        EXPECT_EQ(sent(frames::kRestart), c.boxHoldsFile);
        EXPECT_FALSE(window().verify.enabled);
        expectEndSteps();
    }
}

TEST_F(SequenceTest, VerifyAfterProgramSaysVerify) {
    load(SmallFile(), "p.rvd");
    EXPECT_EQ(program().resultText(), "PROGRAM + VERIFY SUCCESSFUL");
    EXPECT_EQ(verify().resultText(), "VERIFY SUCCESSFUL");
    // After the Verify run, the completed flag left by the Program run reads false.
    EXPECT_FALSE(sequence().programmingCompleted());
}

TEST_F(SequenceTest, FailedVerificationLeavesTheProgressWhereItStopped) {
    load(SmallFile(), "p.rvd");
    writeImageIntoBox();
    port.box().setEepromByte(320, 0); // the last record differs
    verify();
    EXPECT_EQ(window().status.text, "Failed");
    EXPECT_EQ(window().progress, 0); // the abort sets it to 0
    // The failed verification leaves a log behind.
    EXPECT_TRUE(logExists());
}

} // namespace
} // namespace tavrinel::testing
