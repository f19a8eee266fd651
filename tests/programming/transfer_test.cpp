/*
 * Tests the lower steps of a programming run. These are the progress bar and its failed-attempt
 * rule, the box restart, the EEPROM reset that keeps two bytes across the restart, the record
 * transfer and the info-block write. Each test drives TransferProgress or ParameterTransfer on the
 * fixture's fake port. It arranges faults through setFate, inject or failNextRead, then checks the
 * frames sent, the pauses, the error count on the link, the flags on files and the bar.
 */
#include "link/eeprom_access.h"
#include "tests/programming/programming_fixture.h"
#include "tests/programming/weaker_checks.h"

#include <algorithm>
#include <map>

namespace tavrinel::testing {
namespace {

// ---- progress and the failed-attempt rule ----

class ProgressTest : public ProgrammingFixture {
protected:
    // The progress object is the sequence's own, so the bar it moves is the fixture window's.
    TransferProgress& progress() { return sequence().progress(); }
};

TEST_F(ProgressTest, MovesOnlyWithinZeroToHundred) {
    struct Case {
        std::int32_t loaded;
        int start;
        int advance;  // steps forward (0: none)
        int stepBack; // steps back (0: none)
        int expected;
    };
    // With 50 bytes loaded, each byte is worth 2 points: 3 bytes from 0 give 6, and 96 + 2 * 2 =
    // 100. A step that would pass 100 (96 + 6) or drop below 0 (3 - 4) leaves the bar where it
    // was. With 400 bytes, 2 bytes add only 0.5, so the bar stays at 10. With 0 bytes loaded, the
    // bar never moves.
    const Case cases[] = {
        {50, 0, 3, 0, 6}, {50, 96, 2, 0, 100}, {50, 96, 3, 0, 96},  {50, 10, 0, 2, 6},
        {50, 3, 0, 2, 3}, {50, 4, 0, 2, 0},    {400, 10, 2, 0, 10}, {0, 10, 3, 2, 10},
    };
    for (const Case& c : cases) {
        files.loadedByteCount = c.loaded;
        progress().set(c.start);
        // Clearing the error count keeps the step back from reaching the error limit.
        link.setCommErrors(0);
        if (c.advance)
            progress().advance(c.advance);
        if (c.stepBack)
            progress().StepBackProgressOnError(c.stepBack);
        EXPECT_EQ(window().progress, c.expected) << c.loaded << " " << c.start;
    }
}

TEST_F(ProgressTest, QuarterStepsAddUpOnTheBar) {
    files.loadedByteCount = 400; // 0.25 per byte
    progress().set(0);
    for (int i = 0; i < 7; ++i)
        progress().advance(1);
    // 7 * 0.25 = 1.75, and the bar shows only the whole part, 1.
    EXPECT_EQ(window().progress, 1);
    EXPECT_DOUBLE_EQ(progress().value(), 1.75);
    // A bar set by the sequence restarts the exact position.
    progress().set(40);
    progress().advance(2);
    EXPECT_DOUBLE_EQ(progress().value(), 40.5);
}

// The step back that raises the count from 18 to 19 only moves the bar 4 points, 50 to 46. The one
// that reaches 20 gives up, sets loadFailed and puts the bar at 0.
TEST_F(ProgressTest, GivesUpAtTwentyErrors) {
    files.loadedByteCount = 50;
    progress().set(50);
    link.setCommErrors(18);
    EXPECT_FALSE(progress().StepBackProgressOnError(2));
    EXPECT_EQ(link.commErrors(), 19);
    EXPECT_FALSE(files.loadFailed);
    EXPECT_EQ(window().progress, 46);

    EXPECT_TRUE(progress().StepBackProgressOnError(2));
    EXPECT_EQ(link.commErrors(), 20);
    EXPECT_TRUE(files.loadFailed);
    EXPECT_EQ(window().progress, 0);
}

// ---- restart and EEPROM reset ----

class ResetTest : public ProgrammingFixture {};

TEST_F(ResetTest, RestartSendsTheFrameAndWaits) {
    EXPECT_TRUE(transfer().SendBoxRestart());
    EXPECT_EQ(port.written(), std::vector<Bytes>{frames::kRestart});
    // After the frame, the restart waits 2000 ms.
    EXPECT_EQ(clock.sleeps(), std::vector<int>{2000});

    port.unplugAt(0);
    EXPECT_FALSE(transfer().SendBoxRestart());
}

TEST_F(ResetTest, KeepsTwoBytesAcrossTheRestart) {
    struct Case {
        bool rev42;
        int kept;
        int marker1;
        int marker2;
    };
    // Rev 42 keeps 1404 and uses the markers 1406 and 1408 in place of 60, 62 and 64. Byte 92 is
    // kept in both cases.
    for (const Case c : {Case{false, 60, 62, 64}, Case{true, 1404, 1406, 1408}}) {
        SCOPED_TRACE(c.rev42);
        port.reset();
        c.rev42 ? identifyRev42() : identifyAs(kFenraSBox, 4, 30, 0);
        port.box().setEepromByte(c.kept, 0x5A);
        port.box().setEepromByte(92, 0xA5);

        ASSERT_TRUE(transfer().ResetBoxEeprom());
        // The order is: read both kept bytes, arm the markers with 0x00 and 0xFF, restart, send a
        // flush probe, read both markers back, then write the kept bytes back.
        const std::vector<Bytes> expected{
            Read(1, c.kept),          Read(1, 92),        Write(c.marker1, {0x00}),
            Write(c.marker2, {0xFF}), frames::kRestart,   frames::kFlushProbe,
            Read(1, c.marker1),       Read(1, c.marker2), Write(c.kept, {0x5A}),
            Write(92, {0xA5}),
        };
        EXPECT_EQ(port.written(), expected);
        EXPECT_EQ(port.box().eepromByte(c.marker1), 0xFF) << "the box erased itself";
        EXPECT_EQ(port.box().eepromByte(c.kept), 0x5A);
    }
}

// A box that never got the restart frame still holds the armed markers: it
// would erase the file at the restart that ends the run, after "Success".
TEST_F(ResetTest, FailsWhenTheMarkersStayArmed) {
    // Only the restart frame is lost, so the box keeps its armed markers.
    port.setFate(
        [](const Bytes& frame, std::size_t) { return Fate{.lost = frame == frames::kRestart}; });
    EXPECT_FALSE(transfer().ResetBoxEeprom());
    // The reset still reads both markers back, then stops before it writes the kept bytes back.
    EXPECT_EQ(port.written().back(), Read(1, 64));
    EXPECT_EQ(port.box().eepromByte(62), 0x00);
}

TEST_F(ResetTest, StopsAtTheFirstFailingExchange) {
    // The acknowledgement of the first marker write is lost.
    const Bytes marker1 = Write(62, {0x00});
    port.setFate([&](const Bytes& frame, std::size_t) {
        Fate fate;
        fate.unanswered = frame == marker1;
        return fate;
    });
    EXPECT_FALSE(transfer().ResetBoxEeprom());
    const std::vector<Bytes> written = port.written();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), marker1);
    // The reset never got as far as the restart.
    EXPECT_EQ(port.restarts(), 0);
}

// ---- the transfer ----

class TransferTest : public ProgrammingFixture {
protected:
    // Matches write commands by the address in bytes 1 and 2, high byte first, as anyWriteTo does
    // in the sequence tests.
    bool sentTo(int address) {
        for (const Bytes& frame : port.written())
            if (frame[0] >= command::kWrite1 && frame[0] <= command::kWrite3 &&
                frame[1] * 256 + frame[2] == address)
                return true;
        return false;
    }
    void transferFile(const ParameterFileBuilder& file, const std::string& name = "p.rvd") {
        // Loading the file also fills the image the transfer works from.
        transfer().TransferParameterFile(bytesOf(load(file, name)));
    }
};

TEST_F(TransferTest, WritesEveryRecordAndCompletes) {
    transferFile(PlowmerFile()
                     .record(500, {1})
                     .record(600, {2, 3})
                     .record(700, {4, 5, 6})
                     .record(800, {7})
                     .endRecord());
    EXPECT_TRUE(transfer().programmingCompleted());
    // With an end record the bound falls right after the last data record.
    const std::vector<Bytes> expected{Write(500, {1}), Write(600, {2, 3}), Write(700, {4, 5, 6}),
                                      Write(800, {7})};
    EXPECT_EQ(port.written(), expected);
    EXPECT_EQ(port.box().eepromByte(700), 4);
    EXPECT_EQ(port.box().eepromByte(702), 6);
    // Each record frame is followed by a 40 ms pause.
    EXPECT_EQ(clock.sleeps(), (std::vector<int>{40, 40, 40, 40}));
    // Window messages are processed before one-byte attempts only.
    EXPECT_EQ(view.refreshes, 2);
}

TEST_F(TransferTest, NeverWritesAddress1024) {
    transferFile(PlowmerFile()
                     .record(500, {1, 2})
                     .record(1024, {3, 4})
                     .record(1024, {5})
                     .record(600, {6, 7})
                     .record(610, {6, 7})
                     .endRecord());
    EXPECT_TRUE(transfer().programmingCompleted());
    // Both records at 1024 are skipped without ending the transfer, so the records at 600 and 610
    // are still written.
    EXPECT_FALSE(sentTo(1024));
    EXPECT_TRUE(sentTo(600));
}

TEST_F(TransferTest, EndRecordAfterSkippedInfoBlockRecordsEndsTheTransfer) {
    ParameterFileBuilder file = PlowmerFile().record(500, {1, 2});
    for (int address = 968; address < 1024; address += 2)
        file.record(address, {0x11, 0x22});
    file.endRecord();
    transferFile(file);

    EXPECT_TRUE(transfer().programmingCompleted());
    // The pairs from 968 up are skipped, and the frames end with one equal to frames::kRestart.
    const std::vector<Bytes> expected{Write(500, {1, 2}), frames::kRestart};
    EXPECT_EQ(port.written(), expected);
}

TEST_F(TransferTest, WithoutInfoBlockRecordsTheBoundEndsTheTransfer) {
    transferFile(PlowmerFile().record(500, {1, 2}).record(502, {3, 4}).endRecord());
    EXPECT_TRUE(transfer().programmingCompleted());
    // The second byte of the end record's frame is 0x80, so no frame with it means the end record
    // was not sent.
    for (const Bytes& frame : port.written())
        EXPECT_NE(frame[1], 0x80);
}

TEST_F(TransferTest, TrailerAfterSkippedRecordsIsSentAsItsFirstSixBytes) {
    transferFile(PlowmerFile().record(968, {1, 2}).record(500, {3, 4}).trailer(0, 4, 30));
    EXPECT_TRUE(transfer().programmingCompleted());
    const std::vector<Bytes> expected{Write(500, {3, 4}),
                                      MakeFrame({0x15, 0x80, 0x00, 0x00, 0x15})};
    EXPECT_EQ(port.written(), expected);
}

// A two-byte record at 1023 runs out of the info block: the block step
// writes 968..1023 only, so the transfer writes the record itself.
TEST_F(TransferTest, ARecordRunningOutOfTheInfoBlockIsWritten) {
    transferFile(PlowmerFile().record(1022, {1, 2}).record(1023, {3, 4}).endRecord());
    // The pair at 1022 lies inside 968..1023 and is skipped. The pair at 1023 also covers 1024, so
    // it is written, and box byte 1024 holds 4.
    EXPECT_FALSE(sentTo(1022));
    EXPECT_TRUE(sentTo(1023));
    EXPECT_EQ(port.box().eepromByte(1024), 4);
}

// A TMS-TMB box has no stamp and compares the info block: its pairs there
// are written again in file order, so where records overlap the box ends
// with the last write, as the image does.
TEST_F(TransferTest, OnATmsTmbBoxInfoBlockPairsAreWrittenInFileOrder) {
    identifyAs(kTmsTmbBox, 4, 40, 0);
    transferFile(KemtraxFile().record(984, {1, 2, 3}).record(985, {4, 5}).endRecord(), "p.hxq");
    const std::vector<Bytes> expected{Write(984, {1, 2, 3}), Write(985, {4, 5}), frames::kRestart};
    EXPECT_EQ(port.written(), expected);
    // The pair at 985 overwrites the second byte of the triple at 984, so the box ends with 4
    // there, not 2.
    EXPECT_EQ(port.box().eepromByte(985), 4);
}

TEST_F(TransferTest, OneAndThreeByteRecordsInTheInfoBlockAreWritten) {
    transferFile(PlowmerFile().record(970, {1}).record(980, {2, 3, 4}).endRecord());
    // Only the pairs in the info block are left to the info-block step; one- and three-byte
    // records there are still written.
    EXPECT_TRUE(sentTo(970));
    EXPECT_TRUE(sentTo(980));
}

TEST_F(TransferTest, RecordsOfOtherTypesAreSkipped) {
    // The record of type 9 is skipped, and the transfer goes on to the record at 500.
    transferFile(PlowmerFile().rawRecord(9, 0x01, 0x00).record(500, {1, 2}).endRecord());
    EXPECT_TRUE(transfer().programmingCompleted());
    const std::vector<Bytes> expected{Write(500, {1, 2}), frames::kRestart};
    EXPECT_EQ(port.written(), expected);
}

// A file cut short (a truncated copy) is refused when it is opened. Should
// one reach the transfer, none of its records is written and the transfer
// does not complete: its last records may be missing.
TEST_F(TransferTest, AFileCutShortIsNotTransferred) {
    const struct {
        const char* name;
        ParameterFileBuilder file;
    } cases[] = {
        {"no end record", PlowmerFile().record(500, {1}).record(501, {2}).record(502, {3})},
        {"only skipped records", PlowmerFile().record(968, {1, 2}).record(970, {3, 4})},
        {"record cut short", PlowmerFile().record(968, {1, 2}).record(970, {3, 4}).raw({2, 1})},
        {"end record cut short", PlowmerFile().record(500, {1, 2}).raw({2, 0x80, 0x00, 0x15})},
    };
    for (const auto& c : cases) {
        port.reset();
        // Both flags are cleared, so each case's result comes from its own transfer.
        transfer().setProgrammingCompleted(false);
        files.loadFailed = false;
        transfer().TransferParameterFile(c.file.bytes());
        EXPECT_FALSE(transfer().programmingCompleted()) << c.name;
        EXPECT_TRUE(port.written().empty()) << c.name;
    }
}

TEST_F(TransferTest, UnknownMagicIsRefused) {
    const std::string path = ParameterFileBuilder("Plowmer-Filx")
                                 .record(500, {1})
                                 .endRecord()
                                 .writeTo(dir.file("x.rvd"));
    transfer().TransferParameterFile(bytesOf(path));
    transfer().TransferParameterFile(bytesOf(dir.file("missing.rvd")));
    EXPECT_FALSE(transfer().programmingCompleted());
    EXPECT_TRUE(files.loadFailed);
    // The wrong magic and the missing file each cost one beep.
    EXPECT_EQ(person.beeps(), 2);
    EXPECT_TRUE(port.written().empty());
}

TEST_F(TransferTest, ParallelProgrammingCompletesWithoutAnyAnswer) {
    config.parallelProgramming = true;
    port.setFate([](const Bytes&, std::size_t) { return Fate{.lost = true}; });
    transferFile(
        PlowmerFile().record(500, {1}).record(600, {2, 3}).record(700, {4, 5, 6}).endRecord());
    EXPECT_TRUE(transfer().programmingCompleted());
    // Three records give exactly three frames, each sent once, and in this mode a lost frame
    // counts no error.
    EXPECT_EQ(port.written().size(), 3u);
    EXPECT_EQ(link.commErrors(), 0);
}

TEST_F(TransferTest, ABoxThatNeverAnswersEndsInAnAbort) {
    struct Case {
        std::int16_t startErrors;
        std::size_t infoBlockAttempts;
    };
    // Every frame is lost, so the info block runs until the error count reaches 20: 20 attempts
    // from 0, or 15 from 5.
    for (const Case c : {Case{0, 20}, Case{5, 15}}) {
        SCOPED_TRACE(c.startErrors);
        port.reset();
        port.setFate([](const Bytes&, std::size_t) { return Fate{.lost = true}; });
        files.loadFailed = false;
        const std::string path =
            load(PlowmerFile().record(500, {1, 2}).record(502, {3, 4}).endRecord(), "p.rvd");
        sequence().progress().set(0);
        link.setCommErrors(c.startErrors);

        transfer().WriteInfoBlock();
        EXPECT_EQ(port.written().size(), c.infoBlockAttempts);
        EXPECT_TRUE(files.loadFailed);

        transfer().TransferParameterFile(bytesOf(path));
        // With loadFailed already set, the transfer sends one frame, does not complete and leaves
        // the bar at 0.
        EXPECT_EQ(port.written().size(), c.infoBlockAttempts + 1);
        EXPECT_FALSE(transfer().programmingCompleted());
        EXPECT_EQ(window().progress, 0);
    }
}

TEST_F(TransferTest, InfoBlockIsWrittenFromTheImage) {
    load(PlowmerFile().record(500, {1}).endRecord(), "p.rvd");
    for (int a = 968; a < 1024; ++a)
        files.image[a] = static_cast<std::uint8_t>(a);
    transfer().WriteInfoBlock();
    const std::vector<Bytes> written = port.written();
    // 56 bytes from 968 to 1023, written in pairs, give 28 frames with one refresh each.
    ASSERT_EQ(written.size(), 28u);
    EXPECT_EQ(written.front(), Write(968, {968 & 0xFF, 969 & 0xFF}));
    EXPECT_EQ(written.back(), Write(1022, {1022 & 0xFF, 1023 & 0xFF}));
    EXPECT_EQ(view.refreshes, 28);
    EXPECT_FALSE(files.loadFailed);
}

TEST_F(TransferTest, PortErrorAndMatchingAnswerCostTwoCounts) {
    // The box acknowledges, but reading the answer reports a port error.
    FakeBox box(clock, BoxType::FenraSFenraB);
    box.failNextRead();
    SerialLink errorLink(box, clock);
    TransferProgress progress(errorLink, tracker, files);
    ParameterTransfer errorTransfer({errorLink, this->box, config, person, files, progress});
    errorTransfer.TransferParameterFile(
        bytesOf(load(PlowmerFile().record(500, {1, 2}).record(502, {3, 4}).endRecord(), "p.rvd")));
    EXPECT_TRUE(errorTransfer.programmingCompleted());
    // One failed attempt counts twice: once for the port error and once for the answer that still
    // matched.
    EXPECT_EQ(errorLink.commErrors(), 2);
    EXPECT_EQ(box.written().size(), 3u); // the first record twice
}

TEST_F(TransferTest, AFrameThatWasNotSentIsAFailedAttempt) {
    // An acknowledgement of the same low byte already waits in the input,
    // but the port cannot send the record's frame.
    for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel);
        port.reset();
        config.parallelProgramming = parallel;
        link.setCommErrors(0);
        const Bytes frame = Write(0x0210, {0x77, 0x88});
        int sends = 0;
        port.setFate([&](const Bytes& f, std::size_t) {
            // Only the first send of this frame fails; the second one reaches the box.
            return Fate{.writeFails = f == frame && sends++ == 0};
        });
        // The injected acknowledgement carries 0x10, the low byte of 0x0210, so it could pass for
        // the record's answer.
        port.inject(MakeFrame({AnswerCodeOf(BoxType::FenraSFenraB), 0x10}));
        transferFile(PlowmerFile().record(0x0210, {0x77, 0x88}).record(0x0300, {1, 2}).endRecord());
        EXPECT_TRUE(transfer().programmingCompleted());
        // The frame that was never sent costs one error in both modes, and the retry writes both
        // bytes.
        EXPECT_EQ(link.commErrors(), 1);
        EXPECT_EQ(port.box().eepromByte(0x0210), 0x77);
        EXPECT_EQ(port.box().eepromByte(0x0211), 0x88);
    }
}

// A late acknowledgement of record A (0x0110) waits in the input when
// record B (0x0210, the same low byte) is sent, and B's frame is lost on the
// line. The bytes B's first attempt reads pass the answer-code and low-byte
// tests; only the length and check-byte tests refuse them, so B is sent
// again and reaches the box.
TEST_F(TransferTest, LateAcknowledgementOfTheRecordBeforeIsNotTaken) {
    struct Case {
        const char* name;
        Fate secondAnswerOfA; // the late answer that B's attempt reads
    };
    const Case cases[] = {
        {"fragment", Fate{.delayMs = 50, .splitAt = 2, .tailDelayMs = 200}},
        {"bad check byte", Fate{.delayMs = 50, .badCheckByte = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.reset();
        const Bytes frameA = Write(0x0110, {0x11, 0x22});
        const Bytes frameB = Write(0x0210, {0x33, 0x44});
        std::map<Bytes, int> sends;
        port.setFate([&](const Bytes& frame, std::size_t) {
            // Counts the sends of each frame, so A's first and second answers, and B's first and
            // later sends, can differ.
            const int n = sends[frame]++;
            if (frame == frameA)
                return n == 0 ? Fate{.delayMs = 50} : c.secondAnswerOfA;
            // Only B's first send is lost.
            return Fate{.lost = frame == frameB && n == 0};
        });
        transferFile(
            PlowmerFile().record(0x0110, {0x11, 0x22}).record(0x0210, {0x33, 0x44}).endRecord());

        EXPECT_TRUE(transfer().programmingCompleted());
        const std::optional<Bytes> firstAnswerOfB = port.answerAfterFirst(frameB);
        ASSERT_TRUE(firstAnswerOfB);
        // The bytes B's first attempt read would pass the answer-code and low-byte checks alone,
        // so the length or check-byte test refused them.
        EXPECT_TRUE(
            WeakerWriteChecksAccept(*firstAnswerOfB, AnswerCodeOf(BoxType::FenraSFenraB), 0x10));
        // B is sent exactly twice, and the second send writes both of its bytes.
        EXPECT_EQ(sends[frameB], 2);
        EXPECT_EQ(port.box().eepromByte(0x0210), 0x33);
        EXPECT_EQ(port.box().eepromByte(0x0211), 0x44);
    }
}

} // namespace
} // namespace tavrinel::testing
