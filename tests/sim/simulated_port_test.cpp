/*
 * Runs the tool's SerialLink and EEPROM routines against a SimulatedPort whose BoxModel answers
 * frames, all on a VirtualClock so that pauses cost no real time. The fixture opens port 1 and
 * shares one clock between the port and the link. Tests then bend the port and the box with
 * faults, latency, unplugging, swapped or locked boxes, and failing reads and writes, and check
 * what the tool sees. The last tests switch on the line model, where every byte costs a character
 * time at 9600 baud, and check the due times of bytes and how long the fast link waits.
 */
#include "domain/known_boxes.h"
#include "link/box_queries.h"
#include "link/box_restart.h"
#include "link/eeprom_access.h"
#include "link/frame.h"
#include "link/serial_link.h"
#include "sim/simulated_port.h"
#include "tests/support/virtual_clock.h"

#include <gtest/gtest.h>

namespace tavrinel::sim {
namespace {

const Bytes kIdentReply{0xC3, 0x80, 0x00, 0x14, 0x03, 0x54}; // FenraS-FenraB 3.20

class SimulatedLine : public ::testing::Test {
protected:
    SimulatedLine() { port.open(1); }

    Bytes take() {
        Bytes received;
        // A false return, as on a closed port, fails the test, while an empty result only means
        // nothing has arrived.
        EXPECT_TRUE(port.takeReceived(received));
        return received;
    }

    // The members are declared in this order because they are built in declaration order: the port
    // takes the clock, and the link takes both.
    testing::VirtualClock clock;
    SimulatedPort port{clock, BoxModel{}};
    SerialLink link{port, clock};
};

// --- Timing on the virtual clock ---

TEST_F(SimulatedLine, AReplyArrivesWithinThePauseNotBefore) {
    ASSERT_TRUE(port.write(frames::kIdentification));
    EXPECT_EQ(take(), Bytes{}) << "nothing at the very moment of writing";
    clock.sleep(pause::kExchangeMs);
    EXPECT_EQ(take(), kIdentReply);
    // takeReceived hands over what has arrived and clears it, so a second take finds nothing.
    EXPECT_EQ(take(), Bytes{});
}

TEST_F(SimulatedLine, TheToolsExchangeSeesTheReply) {
    const Reply reply = link.exchange(frames::kIdentification, pause::kExchangeMs);
    EXPECT_FALSE(reply.portError);
    EXPECT_EQ(reply.bytes, kIdentReply);
}

TEST_F(SimulatedLine, ALateReplyLandsInTheNextExchange) {
    FaultSettings faults;
    faults.lateRate = 1.0;
    faults.lateMinMs = faults.lateMaxMs = 60;
    port.box().setFaults(faults);
    // The 60 ms lateness outlasts the exchange pause, so this exchange sees nothing and the reply
    // stays on the line.
    EXPECT_EQ(link.exchange(frames::kIdentification, pause::kExchangeMs).bytes, Bytes{});
    port.box().setFaults({});
    const Reply next = link.exchange(frames::kSubVersion, pause::kExchangeMs);
    // The six late bytes come ahead of the sub-version frame's own six-byte answer.
    ASSERT_EQ(next.bytes.size(), 12u) << "the late reply, then its own one";
    EXPECT_EQ(Bytes(next.bytes.begin(), next.bytes.begin() + 6), kIdentReply);
    EXPECT_EQ(next.bytes[8], 0x08);
}

TEST_F(SimulatedLine, LatencyIsAdjustable) {
    port.setLatencyMs(45);
    // With 45 ms of latency the reply misses the exchange pause, and the test expects it to have
    // arrived 10 ms after the exchange ends.
    EXPECT_EQ(link.exchange(frames::kIdentification, pause::kExchangeMs).bytes, Bytes{});
    clock.sleep(10);
    EXPECT_EQ(take(), kIdentReply);
}

TEST_F(SimulatedLine, TheBoxIsDeafWhileItBootsAndAnswersAfterTheToolsWait) {
    ASSERT_TRUE(link.send(frames::kRestart));
    clock.sleep(100);
    EXPECT_EQ(link.exchange(frames::kIdentification, pause::kExchangeMs).bytes, Bytes{});
    clock.sleep(pause::kRestartMs);
    EXPECT_EQ(link.exchange(frames::kIdentification, pause::kExchangeMs).bytes, kIdentReply);
}

// --- The tool's own exchanges against the box ---

TEST_F(SimulatedLine, SingleByteExchangesSucceed) {
    const std::uint8_t code = AnswerCodeOf(BoxType::FenraSFenraB);
    // The answer code of the box type goes with every EEPROM request; offset 1170 is written, then
    // read back over the link, then checked in the box itself.
    EXPECT_EQ(WriteEepromByte(link, code, 1170, 0x40), eeprom::kSuccess);
    std::uint8_t value = 0;
    EXPECT_EQ(ReadEepromByte(link, code, 1170, value), eeprom::kSuccess);
    EXPECT_EQ(value, 0x40);
    EXPECT_EQ(port.box().eepromByte(1170), 0x40);
}

TEST_F(SimulatedLine, TheToolsEepromResetKeepsProductionValuesAndTheTwoBytesItRestores) {
    BoxModel& box = port.box();
    // Filling with 0x33 makes bytes that the reset erases show as 0xFF, while bytes it keeps do
    // not.
    box.fillEeprom(0x33);
    box.setEepromByte(60, 0xA6);
    box.setEepromByte(92, 0x5C);
    box.setSerialNumber(123456);
    const std::uint8_t code = AnswerCodeOf(BoxType::FenraSFenraB);

    // Read the two kept bytes, set the markers, restart, flush, wait, restore.
    std::uint8_t kept60 = 0;
    std::uint8_t kept92 = 0;
    ASSERT_EQ(ReadEepromByte(link, code, 60, kept60), eeprom::kSuccess);
    ASSERT_EQ(ReadEepromByte(link, code, 92, kept92), eeprom::kSuccess);
    // The test expects the marker values at 62 and 64, followed by a restart and a flush, to
    // trigger exactly one EEPROM reset.
    ASSERT_EQ(WriteEepromByte(link, code, 62, 0x00), eeprom::kSuccess);
    ASSERT_EQ(WriteEepromByte(link, code, 64, 0xFF), eeprom::kSuccess);
    ASSERT_TRUE(link.send(frames::kRestart));
    clock.sleep(pause::kRestartMs);
    link.PrepareBoxAndFlushData();
    clock.sleep(pause::kRestartMs);
    ASSERT_EQ(WriteEepromByte(link, code, 60, kept60), eeprom::kSuccess);
    ASSERT_EQ(WriteEepromByte(link, code, 92, kept92), eeprom::kSuccess);

    EXPECT_EQ(box.eepromResetCount(), 1);
    EXPECT_EQ(box.eepromByte(60), 0xA6);
    EXPECT_EQ(box.eepromByte(92), 0x5C);
    // The reset erased 61 and 62, while 60 and 92 are back only because the tool wrote the kept
    // values again, and the serial survives.
    EXPECT_EQ(box.eepromByte(61), 0xFF);
    EXPECT_EQ(box.eepromByte(62), 0xFF);
    EXPECT_EQ(box.serialNumber(), 123456u);
}

TEST_F(SimulatedLine, AFloodingBoxEndsTheFlushAfterTwentyOneReads) {
    FaultSettings faults;
    faults.flood = true;
    port.box().setFaults(faults);
    const auto takesBefore = port.takeCount();
    link.PrepareBoxAndFlushData();
    // Against a box that never stops sending, the flush must still end, after exactly 21 reads of
    // the port.
    EXPECT_EQ(port.takeCount() - takesBefore, 21u);
}

// --- Boxes coming and going ---

TEST_F(SimulatedLine, WithoutABoxWritesSucceedAndNothingAnswers) {
    port.detachBox();
    EXPECT_FALSE(port.hasBox());
    const Reply reply = link.exchange(frames::kIdentification, pause::kExchangeMs);
    EXPECT_FALSE(reply.portError);
    EXPECT_EQ(reply.bytes, Bytes{});
}

TEST_F(SimulatedLine, UnpluggingLosesWhatTheBoxWasSending) {
    port.write(frames::kIdentification);
    // Unplugging while the reply is on its way loses it, so 40 ms later nothing has arrived.
    port.unplugBox();
    clock.sleep(40);
    EXPECT_EQ(take(), Bytes{});
    port.plugBox();
    EXPECT_EQ(link.exchange(frames::kIdentification, 40).bytes, kIdentReply);
}

TEST_F(SimulatedLine, ASwappedBoxAnswersWithItsOwnFamily) {
    port.box().setSerialNumber(1);
    BoxConfig config;
    config.type = BoxType::FenraK;
    config.controller = {2, 7, 1};
    // attachBox replaces the whole box: the new FenraK box answers with its own bytes and has its
    // own serial 0xFFFFFF, not the 1 given to the old box.
    port.attachBox(BoxModel(config));
    EXPECT_EQ(link.exchange(frames::kIdentification, 40).bytes,
              (Bytes{0xE9, 0x80, 0x00, 0x07, 0x02, 0x6C}));
    EXPECT_EQ(port.box().serialNumber(), 0xFFFFFFu) << "a box of its own";
}

TEST_F(SimulatedLine, ABoxAttachedLockedIsLocked) {
    BoxModel locked;
    locked.lock("123456789");
    port.attachBox(std::move(locked));
    EXPECT_EQ(link.exchange(frames::kFlushProbe, 40).bytes[0], answer::kLocked);
}

TEST_F(SimulatedLine, TheBoxCanHangOnOnePortOnly) {
    port.setBoxPort(3);
    // With the box on port 3, frames on port 1 go unanswered until the port is closed and port 3
    // is opened.
    EXPECT_EQ(link.exchange(frames::kIdentification, 40).bytes, Bytes{});
    port.close();
    ASSERT_TRUE(port.open(3));
    EXPECT_EQ(link.exchange(frames::kIdentification, 40).bytes, kIdentReply);
}

// --- The port itself ---

TEST(SimulatedPortOpen, OnlyExistingPortsOpen) {
    testing::VirtualClock clock;
    SimulatedPort port(clock);
    EXPECT_FALSE(port.isOpen()) << "closed until opened, as a real port";
    EXPECT_FALSE(port.open(0));
    EXPECT_FALSE(port.open(16));
    EXPECT_TRUE(port.open(15));
    port.setAvailablePorts({2, 4});
    EXPECT_FALSE(port.open(3));
    // setAvailablePorts narrows the ports to the given list, and the last open that succeeds
    // decides openedPort.
    EXPECT_TRUE(port.open(4));
    EXPECT_EQ(port.openedPort(), 4);
}

TEST_F(SimulatedLine, AClosedPortFailsAndLosesWhatArrived) {
    port.write(frames::kIdentification);
    port.close();
    Bytes received;
    EXPECT_FALSE(port.write(frames::kIdentification));
    EXPECT_FALSE(port.takeReceived(received));
    port.open(1);
    clock.sleep(40);
    EXPECT_EQ(take(), Bytes{});
}

TEST_F(SimulatedLine, PortErrorsReachTheTool) {
    port.failWrites(true);
    EXPECT_TRUE(link.exchange(frames::kIdentification, 40).portError);
    port.failWrites(false);
    port.failReads(true);
    EXPECT_TRUE(link.exchange(frames::kIdentification, 40).portError);
    port.failReads(false);
    EXPECT_FALSE(link.exchange(frames::kIdentification, 40).portError);
}

TEST_F(SimulatedLine, APulledAdapterFailsEverythingUntilItIsBackAndReopened) {
    port.pullAdapter();
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(link.exchange(frames::kIdentification, 40).portError);
    EXPECT_FALSE(port.open(1));
    port.plugAdapter();
    // plugAdapter brings the adapter back but does not reopen the port, so the tool keeps getting
    // port errors until it calls open.
    EXPECT_TRUE(link.exchange(frames::kIdentification, 40).portError) << "still closed";
    ASSERT_TRUE(port.open(1));
    EXPECT_EQ(link.exchange(frames::kIdentification, 40).bytes, kIdentReply);
}

TEST_F(SimulatedLine, CountsFramesByCommand) {
    link.exchange(frames::kIdentification, 40);
    link.exchange(frames::kSubVersion, 40);
    link.exchange(WriteRequest(16, {1}), 40);
    EXPECT_EQ(port.framesWritten(), 3u);
    // The identification and sub-version frames both count under kRead2, and the one-byte write
    // counts under kWrite1.
    EXPECT_EQ(port.framesWritten(command::kRead2), 2u);
    EXPECT_EQ(port.framesWritten(command::kWrite1), 1u);
    port.resetCounters();
    EXPECT_EQ(port.framesWritten(), 0u);
}

// --- The line model ---

// At 9600 baud 8N1 a character takes 1042 us (rounded up).
TEST(LineModelTiming, EveryByteTakesItsCharacterTimeAndTheBoxItsProcessingTime) {
    // At 9600 baud, 8N1 takes 10 bits per character: 10 / 9600 s = 1041.67 us, rounded up to 1042.
    constexpr std::int64_t kChar = 1042;
    struct Case {
        const char* name;
        std::size_t requestBytes;
        std::vector<BoxReply> replies;
        std::uint64_t eepromBytes;
        LineTiming timing;
        std::vector<std::int64_t> expectedDueUs;
    };
    const Bytes six(6, 0x11);
    const Bytes two(2, 0x22);
    const Bytes four(4, 0x44);
    // Gives the due times of `count` bytes sent back to back from startUs; each byte is due when
    // its character ends, so the first is due one character after the start.
    const auto after = [&](std::int64_t startUs, std::size_t count) {
        std::vector<std::int64_t> due;
        for (std::size_t i = 1; i <= count; ++i)
            due.push_back(startUs + static_cast<std::int64_t>(i) * kChar);
        return due;
    };
    const auto joined = [](std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Traced: a four-byte request arrives at 4 * 1042 = 4168 us, so a six-byte reply is due at
    // 5210 through 10420. A two-byte write adds 2000 us per EEPROM byte, giving 6 * 1042 + 2 *
    // 2000 = 10252 before the first acknowledgement byte. The split reply's second piece starts
    // 3000 us after the first piece ends at 6 * 1042 = 6252, and stray bytes with no gap run
    // straight on as eight bytes.
    const Case cases[] = {
        {"a read of two bytes", 4, {{six}}, 0, {}, after(4 * kChar, 6)},
        {"a two-byte write",
         6,
         {{Bytes(3, 0x33)}},
         2,
         {},
         after(6 * kChar + std::int64_t{2} * 2000, 3)},
        {"extra latency", 4, {{six}}, 0, {9600, 2000, 5000}, after(4 * kChar + 5000, 6)},
        {"a late reply", 4, {{six, 20}}, 0, {}, after(4 * kChar + 20000, 6)},
        {"a split reply, 3 ms apart",
         4,
         {{two}, {four, 3, true, 3}},
         0,
         {},
         joined(after(4 * kChar, 2), after(6 * kChar + 3000, 4))},
        {"stray bytes right behind", 4, {{six}, {two, 0, true, 0}}, 0, {}, after(4 * kChar, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineModel line(c.timing);
        EXPECT_EQ(line.characterUs(), kChar);
        const std::int64_t arrived = line.requestArrives(0, c.requestBytes);
        // A request arrives when its last character ends, so at time 0 with n bytes it arrives at
        // n * 1042 us.
        EXPECT_EQ(arrived, static_cast<std::int64_t>(c.requestBytes) * kChar);
        std::deque<TimedByte> out;
        line.sendReplies(c.replies, arrived, c.eepromBytes, out);
        std::vector<std::int64_t> due;
        for (const TimedByte& byte : out)
            due.push_back(byte.dueUs);
        EXPECT_EQ(due, c.expectedDueUs);
    }
}

// On the line model the fast link takes the identification reply once its
// last byte is in (10.4 ms); Spec still takes it at the end of its pause.
TEST(LineModelTiming, TheFastLinkTakesTheReplyAsSoonAsTheWireAllows) {
    for (const LinkTiming timing : {LinkTiming::Spec, LinkTiming::Fast}) {
        testing::VirtualClock clock;
        SimulatedPort port{clock, BoxModel{}};
        port.setLineModel(LineTiming{});
        port.open(1);
        SerialLink link{port, clock};
        link.setTiming(timing);
        const Reply reply =
            link.exchange(frames::kIdentification, pause::kExchangeMs, IdentificationReply());
        EXPECT_EQ(reply.bytes, kIdentReply);
        // With Fast, ten character times of 1042 us, counting the request and the six reply bytes,
        // make 10.42 ms, which the virtual clock shows as 11 ms; Spec waits the whole exchange
        // pause.
        EXPECT_EQ(clock.monotonicMs(), timing == LinkTiming::Fast ? 11 : pause::kExchangeMs);
    }
}

// After a restart frame the fast link asks for the box's identification
// until the box has gone quiet and answers again: as soon as it has booted,
// and the whole pause for a box that never went quiet or never came back.
// Spec waits the pause.
TEST(LineModelTiming, TheFastLinkWaitsForARestartedBoxAsLongAsItBoots) {
    struct Case {
        const char* name;
        LinkTiming timing;
        bool restartSent;
        int bootMs;
        BoxWait expected;
        std::int64_t earliestMs; // when the wait ended
        std::int64_t latestMs;
    };
    // Fast ends once the booted box answers, no more than 60 ms after its boot time in these
    // cases. Without a restart the box never goes quiet, and with a 2500 ms boot it never comes
    // back in time, so both run the full 2000 ms pause, as Spec always does.
    const Case cases[] = {
        {"booted", LinkTiming::Fast, true, 300, BoxWait::Answered, 300, 360},
        {"a short boot", LinkTiming::Fast, true, 60, BoxWait::Answered, 60, 110},
        {"the restart frame lost", LinkTiming::Fast, false, 300, BoxWait::PauseOver, 2000, 2000},
        {"never back", LinkTiming::Fast, true, 2500, BoxWait::PauseOver, 2000, 2000},
        {"fixed pauses", LinkTiming::Spec, true, 300, BoxWait::PauseOver, 2000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::VirtualClock clock;
        BoxModel box;
        box.setBootMs(c.bootMs);
        SimulatedPort port{clock, std::move(box)};
        port.setLineModel(LineTiming{});
        port.open(1);
        SerialLink link{port, clock};
        link.setTiming(c.timing);
        if (c.restartSent) {
            ASSERT_TRUE(link.send(frames::kRestart));
        }
        EXPECT_EQ(WaitUntilBoxRestarted(link, pause::kRestartMs), c.expected);
        EXPECT_GE(clock.monotonicMs(), c.earliestMs);
        EXPECT_LE(clock.monotonicMs(), c.latestMs);
        // The box counts a restart only when the restart frame was sent.
        EXPECT_EQ(port.box().restartCount(), c.restartSent ? 1 : 0);
    }
}

} // namespace
} // namespace tavrinel::sim
