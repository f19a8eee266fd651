/*
 * Drives BoxModel, a simulated box that answers framed byte requests. exchange sends one request
 * and returns the reply bytes, and receive feeds a time-stamped chunk and returns zero or more
 * BoxReply. One BoxModel holds the EEPROM, the lock, history-clear mode, restart and boot timing,
 * and power state, and all of these change what the next frame gets. Reply bytes are pinned per
 * family and firmware. Other tests cover how the input stream drops bad bytes and finds the next
 * frame, and the rules for locking, restarting, erasing on reset markers and power.
 */
#include "link/frame.h"
#include "sim/box_model.h"
#include "tests/support/case_name.h"

#include <random>

#include <gtest/gtest.h>

namespace tavrinel::sim {
namespace {

// Only type and controller differ from a default BoxConfig.
BoxModel MakeBox(BoxType type, FirmwareVersion controller) {
    BoxConfig config;
    config.type = type;
    config.controller = controller;
    return BoxModel(config);
}

// --- Replies per type: the bytes the tool expects, written out ---

struct ReplyCase {
    const char* name;
    BoxType type;
    FirmwareVersion controller;
    Bytes request;
    Bytes reply;
};

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, AreTheBytesTheToolExpects) {
    const ReplyCase& c = GetParam();
    BoxModel box = MakeBox(c.type, c.controller);
    // Three different bytes at 968-970 show exactly which bytes a read of one, two or three bytes
    // returns.
    box.setEepromByte(968, 0x11);
    box.setEepromByte(969, 0x22);
    box.setEepromByte(970, 0x33);
    EXPECT_EQ(box.exchange(c.request), c.reply);
}

// The first reply byte depends on the family in every row: AA for TmsTmb, C3 for FenraSFenraB, E9
// for FenraK, E4 for FenraSPOlvin. The last byte is the XOR of all bytes before it, for example
// AA^80^00^24^01 = 0F. Identification carries the second firmware part (36 = 0x24) and then the
// first. Reads echo the address (03 C8 = 968), and writes echo only its low byte (16 gives 10).
INSTANTIATE_TEST_SUITE_P(
    BoxModel, Replies,
    ::testing::Values(
        // Identification: code, 80, 00, sub, main, check.
        ReplyCase{"IdentTmsTmb",
                  BoxType::TmsTmb,
                  {1, 36, 0},
                  frames::kIdentification,
                  {0xAA, 0x80, 0x00, 0x24, 0x01, 0x0F}},
        ReplyCase{"IdentFenraSRev42",
                  BoxType::FenraSFenraB,
                  {1, 42, 3},
                  frames::kIdentification,
                  {0xC3, 0x80, 0x00, 0x2A, 0x01, 0x68}},
        ReplyCase{"IdentFenraK",
                  BoxType::FenraK,
                  {2, 7, 1},
                  frames::kIdentification,
                  {0xE9, 0x80, 0x00, 0x07, 0x02, 0x6C}},
        ReplyCase{"IdentFenraSPOlvin",
                  BoxType::FenraSPOlvin,
                  {4, 50, 9},
                  frames::kIdentification,
                  {0xE4, 0x80, 0x00, 0x32, 0x04, 0x52}},
        // Sub-version: code, 80, 08, third, 00, check; TMS-TMB answers AA.
        ReplyCase{"SubFenraK",
                  BoxType::FenraK,
                  {2, 7, 1},
                  frames::kSubVersion,
                  {0xE9, 0x80, 0x08, 0x01, 0x00, 0x60}},
        ReplyCase{"SubFenraSPOlvin",
                  BoxType::FenraSPOlvin,
                  {4, 50, 9},
                  frames::kSubVersion,
                  {0xE4, 0x80, 0x08, 0x09, 0x00, 0x65}},
        ReplyCase{"SubTmsTmb",
                  BoxType::TmsTmb,
                  {1, 36, 0},
                  frames::kSubVersion,
                  {0xAA, 0x80, 0x08, 0x00, 0x00, 0x22}},
        // Measurement block, default bench values: voltage 96 in byte 4,
        // temperature 20 in bytes 6 and 7.
        ReplyCase{"MeasurementFirst",
                  BoxType::FenraSPOlvin,
                  {4, 50, 9},
                  ReadRequest(command::kRead2, 0x8001),
                  {0xE4, 0x80, 0x01, 0x00, 0x00, 0x65}},
        ReplyCase{"MeasurementVoltage",
                  BoxType::FenraSFenraB,
                  {3, 20, 1},
                  ReadRequest(command::kRead2, 0x8003),
                  {0xC3, 0x80, 0x03, 0x60, 0x00, 0x20}},
        ReplyCase{"MeasurementTemperature",
                  BoxType::FenraSFenraB,
                  {3, 20, 1},
                  ReadRequest(command::kRead2, 0x8004),
                  {0xC3, 0x80, 0x04, 0x00, 0x14, 0x53}},
        // EEPROM reads of 1, 2 and 3 bytes: code, hi, lo, data, check.
        ReplyCase{"Read1",
                  BoxType::FenraK,
                  {2, 7, 1},
                  ReadRequest(command::kRead1, 968),
                  {0xE9, 0x03, 0xC8, 0x11, 0x33}},
        ReplyCase{"Read2",
                  BoxType::TmsTmb,
                  {1, 36, 0},
                  ReadRequest(command::kRead2, 968),
                  {0xAA, 0x03, 0xC8, 0x11, 0x22, 0x52}},
        ReplyCase{"Read3",
                  BoxType::FenraSPOlvin,
                  {4, 50, 9},
                  ReadRequest(command::kRead3, 968),
                  {0xE4, 0x03, 0xC8, 0x11, 0x22, 0x33, 0x2F}},
        // Writes: code, lo, check.
        ReplyCase{"Write1",
                  BoxType::FenraSFenraB,
                  {3, 20, 1},
                  WriteRequest(16, {0x5A}),
                  {0xC3, 0x10, 0xD3}},
        ReplyCase{
            "Write2", BoxType::TmsTmb, {1, 36, 0}, WriteRequest(968, {1, 2}), {0xAA, 0xC8, 0x62}},
        // Prepare history clearing: 6 bytes, code, 80, 01, the two data bytes.
        ReplyCase{"PrepareHistory",
                  BoxType::FenraK,
                  {2, 7, 1},
                  frames::kPrepareHistoryClear,
                  {0xE9, 0x80, 0x01, 0x15, 0x0F, 0x72}},
        // A restart is not answered, nor is an unknown box function.
        ReplyCase{"Restart", BoxType::FenraK, {2, 7, 1}, frames::kRestart, {}},
        ReplyCase{"UnknownFunction",
                  BoxType::FenraK,
                  {2, 7, 1},
                  ReadRequest(command::kRead2, 0x8010),
                  {}}),
    testing::kCaseNameOfRow);

// The three-byte write at 2044 fills 2044 to 2046, and a byte never written reads 0xFF.
TEST(BoxModel, StoresWritesOfOneTwoAndThreeBytes) {
    BoxModel box;
    box.exchange(WriteRequest(16, {0x5A}));
    box.exchange(WriteRequest(968, {0x01, 0x02}));
    box.exchange(WriteRequest(2044, {0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(box.eepromByte(16), 0x5A);
    EXPECT_EQ(box.eepromByte(968), 0x01);
    EXPECT_EQ(box.eepromByte(969), 0x02);
    EXPECT_EQ(box.eepromByte(2044), 0x0A);
    EXPECT_EQ(box.eepromByte(2046), 0x0C);
    EXPECT_EQ(box.eepromByte(17), 0xFF) << "an unprogrammed box holds 0xFF";
}

TEST(BoxModel, ProductionHelpersUseTheAddressesTheLineWrites) {
    BoxModel box;
    box.setOrderNumber(12345);
    box.setSerialNumber(123456);
    box.setTestValues({1, 2, 3, 4, 5});
    // Bytes 1168-1172 = 39 30 40 E2 01 give order 12345 and serial 123456.
    EXPECT_EQ(box.eepromByte(1168), 0x39);
    EXPECT_EQ(box.eepromByte(1169), 0x30);
    EXPECT_EQ(box.eepromByte(1170), 0x40);
    EXPECT_EQ(box.eepromByte(1171), 0xE2);
    EXPECT_EQ(box.eepromByte(1172), 0x01);
    // On the default firmware the five test values occupy 1784 to 1788.
    EXPECT_EQ(box.eepromByte(1784), 1);
    EXPECT_EQ(box.eepromByte(1788), 5);

    // Controller 1.42.3 puts them at 1768 to 1772 and leaves 1784 unprogrammed.
    BoxModel rev42 = MakeBox(BoxType::FenraSFenraB, {1, 42, 3});
    rev42.setTestValues({9, 8, 7, 6, 5});
    EXPECT_EQ(rev42.eepromByte(1768), 9);
    EXPECT_EQ(rev42.eepromByte(1772), 5);
    EXPECT_EQ(rev42.eepromByte(1784), 0xFF);
}

TEST(BoxModel, LoadsAnImageAndRefusesOneLargerThanTheEeprom) {
    BoxModel box;
    // A short image overwrites only its own length; byte 3 keeps 0xFF.
    EXPECT_TRUE(box.loadEeprom(Bytes{1, 2, 3}));
    EXPECT_EQ(box.eepromByte(2), 3);
    EXPECT_EQ(box.eepromByte(3), 0xFF);
    // After the oversized image is refused, byte 0 still holds the 1 from the first load.
    EXPECT_FALSE(box.loadEeprom(Bytes(eepromlayout::kSize + 1, 0)));
    EXPECT_EQ(box.eepromByte(0), 1) << "nothing loaded";
}

// --- The stream: pieces, bad frames, resynchronising ---

TEST(BoxStream, AFrameInPiecesIsAnsweredWhenItIsWhole) {
    BoxModel box;
    // The identification frame 22 80 00 A2 arrives in three pieces 1 ms apart, and only the piece
    // that completes it produces a reply.
    EXPECT_TRUE(box.receive(Bytes{0x22}, 0).empty());
    EXPECT_TRUE(box.receive(Bytes{0x80, 0x00}, 1).empty());
    const auto replies = box.receive(Bytes{0xA2}, 2);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes[0], 0xC3);
}

TEST(BoxStream, TwoFramesInOneChunkGetTwoReplies) {
    BoxModel box;
    // Two frames back to back in one chunk get two replies in order; byte 2 (00 or 08) tells them
    // apart.
    Bytes chunk = frames::kIdentification;
    chunk.insert(chunk.end(), frames::kSubVersion.begin(), frames::kSubVersion.end());
    const auto replies = box.receive(chunk, 0);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].bytes[2], 0x00);
    EXPECT_EQ(replies[1].bytes[2], 0x08);
}

// Input that must be dropped without a reply and counted in bytesDiscarded.
struct BadInputCase {
    const char* name;
    Bytes before; // thrown away without a reply
};

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, GetsNoReplyAndTheNextFrameIsStillFound) {
    // In a chunk of its own, followed by a good frame.
    BoxModel box;
    EXPECT_EQ(box.exchange(GetParam().before), Bytes{});
    EXPECT_EQ(box.exchange(frames::kIdentification).size(), 6u);
    // The count equals the whole bad input, so none of its bytes is reused as the start of the
    // frame that follows.
    EXPECT_EQ(box.bytesDiscarded(), GetParam().before.size());

    // In the same chunk as a good frame.
    Bytes chunk = GetParam().before;
    chunk.insert(chunk.end(), frames::kIdentification.begin(), frames::kIdentification.end());
    BoxModel other;
    const auto replies = other.receive(chunk, 0);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes.size(), 6u);
}

// Expected check bytes: 22^80^00 = A2 (A3 is sent), and 14^00^10^5A = 5E (00 is sent). 0x55 is no
// command. The last row is a command byte with too few bytes behind it.
INSTANTIATE_TEST_SUITE_P(
    BoxStream, BadInput,
    ::testing::Values(BadInputCase{"WrongCheckByte", {0x22, 0x80, 0x00, 0xA3}},
                      BadInputCase{"WrongCheckByteOfAWrite", {0x14, 0x00, 0x10, 0x5A, 0x00}},
                      BadInputCase{"UnknownCommand", {0x55, 0x00, 0x00, 0x55}},
                      BadInputCase{"StrayByte", {0x07}},
                      BadInputCase{"NoiseThatLooksLikeACommand", {0x21, 0x99}}),
    testing::kCaseNameOfRow);

TEST(BoxStream, AWrongCheckByteStoresNothing) {
    BoxModel box;
    // This is the write frame with the bad check byte from the table above.
    box.exchange(Bytes{0x14, 0x00, 0x10, 0x5A, 0x00});
    EXPECT_EQ(box.eepromByte(16), 0xFF);
}

TEST(BoxStream, TheRestOfABrokenFrameIsForgottenBeforeTheNextOne) {
    // "22 80" and, 40 ms later, a whole identification: taken together the
    // bytes would read as a frame "22 80 22 80" with a right check byte.
    BoxModel box;
    // Only the 40 ms gap keeps these two bytes from joining the next frame into a valid one, so a
    // gap of 40 ms must exceed kStaleInputMs.
    EXPECT_TRUE(box.receive(Bytes{0x22, 0x80}, 1000).empty());
    const auto replies = box.receive(frames::kIdentification, 1040);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes[2], 0x00);
}

TEST(BoxStream, PiecesThatFollowQuicklyBelongTogether) {
    BoxModel box;
    box.receive(Bytes{0x22, 0x80}, 1000);
    // A gap of exactly kStaleInputMs still joins the pieces, so input goes stale only after a
    // longer gap.
    EXPECT_EQ(box.receive(Bytes{0x00, 0xA2}, 1000 + BoxModel::kStaleInputMs).size(), 1u);
}

TEST(BoxStream, LogsEveryFrameInAndOut) {
    BoxModel box;
    std::vector<std::pair<LogKind, Bytes>> log;
    box.setFrameLog([&log](const LogEntry& entry) {
        log.emplace_back(entry.kind, Bytes(entry.bytes.begin(), entry.bytes.end()));
    });
    // The stray 0x07 comes before a full identification frame; the log must show exactly three
    // entries in order: discarded byte, request, reply.
    box.receive(Bytes{0x07, 0x22, 0x80, 0x00, 0xA2}, 5);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], (std::pair{LogKind::Discarded, Bytes{0x07}}));
    EXPECT_EQ(log[1], (std::pair{LogKind::Request, frames::kIdentification}));
    EXPECT_EQ(log[2].first, LogKind::Reply);
}

TEST(BoxStream, NoiseOfAnyKindNeitherBreaksTheBoxNorMakesItBabble) {
    BoxModel box;
    // The fixed seed makes the noise the same on every run. Chunks hold 0 to 11 bytes, and time
    // advances 0 to 29 ms between chunks.
    std::mt19937 random(2024);
    std::int64_t now = 0;
    for (int chunk = 0; chunk < 5000; ++chunk) {
        Bytes noise(random() % 12);
        for (auto& byte : noise)
            byte = static_cast<std::uint8_t>(random());
        now += random() % 30;
        for (const BoxReply& reply : box.receive(noise, now))
            EXPECT_LE(reply.bytes.size(), 7u);
    }
    box.plug(now + 5000); // noise may have restarted it or left it in history mode
    // Plugging in 5000 ms later lets the box recover from whatever state the noise left it in; it
    // must then answer identification normally.
    EXPECT_EQ(box.exchange(frames::kIdentification, now + 5000).size(), 6u);
}

// --- Lock and unlock ---

class Lock : public ::testing::Test {
protected:
    Lock() { box.lock("123456789"); }
    BoxModel box;
};

TEST_F(Lock, TheLockProbeAndWritesAnswerC4AndWritesDoNotStick) {
    // A locked box answers with C4 where an open one uses C3. The write still gets an
    // acknowledgement but stores nothing.
    EXPECT_EQ(box.exchange(frames::kFlushProbe), (Bytes{0xC4, 0x00, 0x00, 0xFF, 0xFF, 0xC4}));
    EXPECT_EQ(box.exchange(WriteRequest(16, {0x5A})), (Bytes{0xC4, 0x10, 0xD4}));
    EXPECT_EQ(box.eepromByte(16), 0xFF);
}

TEST_F(Lock, IdentificationAndReadsStillWork) {
    // Identification and reads keep the normal C3 code while the box is locked.
    EXPECT_EQ(box.exchange(frames::kIdentification)[0], 0xC3);
    EXPECT_EQ(box.exchange(ReadRequest(command::kRead1, 1170))[0], 0xC3);
}

TEST_F(Lock, TheChecksumOfThePasswordUnlocks) {
    // CRC-16/XMODEM of "123456789" is 0x31C3.
    EXPECT_EQ(box.exchange(MakeFrame({0x91, 0x12, 0x34})), (Bytes{0xC4, 0x12, 0x34, 0xE2}));
    EXPECT_TRUE(box.isLocked());
    // The right checksum is echoed under C3, with check C3^31^C3 = 31, and after that writes are
    // stored.
    EXPECT_EQ(box.exchange(MakeFrame({0x91, 0x31, 0xC3})), (Bytes{0xC3, 0x31, 0xC3, 0x31}));
    EXPECT_FALSE(box.isLocked());
    EXPECT_EQ(box.exchange(WriteRequest(16, {0x5A})), (Bytes{0xC3, 0x10, 0xD3}));
    EXPECT_EQ(box.eepromByte(16), 0x5A);
}

TEST(LockChecksum, OtherPasswordsHaveTheirOwnChecksum) {
    struct Case {
        const char* password;
        std::uint8_t high, low;
    };
    // Each password is locked and then opened with its own two checksum bytes; a reply starting C3
    // means the unlock was accepted.
    for (const Case& c : {Case{"A", 0x58, 0xE5}, Case{"secret7", 0xEA, 0x5B},
                          Case{"Tavrinel-1", 0x10, 0x21}, Case{"", 0x00, 0x00}}) {
        BoxModel box;
        box.lock(c.password);
        EXPECT_EQ(box.exchange(MakeFrame({0x91, c.high, c.low}))[0], 0xC3) << c.password;
        EXPECT_FALSE(box.isLocked()) << c.password;
    }
}

TEST_F(Lock, UnlockWithoutPasswordOpensOnlyAnEmptyLockOrAHistoryClearingBox) {
    // While the box is locked with a password, the unlock without password is refused with C4.
    EXPECT_EQ(box.exchange(frames::kUnlockWithoutPassword), (Bytes{0xC4, 0x00, 0x00, 0xC4}));
    EXPECT_TRUE(box.isLocked());

    // Once the history-clear preparation puts the box in that mode, the same unlock frame opens
    // the lock.
    box.exchange(frames::kPrepareHistoryClear);
    EXPECT_EQ(box.exchange(frames::kUnlockWithoutPassword), (Bytes{0xC3, 0x00, 0x00, 0xC3}));
    EXPECT_FALSE(box.isLocked());

    // A box locked with an empty password also opens without one.
    BoxModel emptyLock;
    emptyLock.lock("");
    EXPECT_EQ(emptyLock.exchange(frames::kUnlockWithoutPassword)[0], 0xC3);
    EXPECT_FALSE(emptyLock.isLocked());
}

TEST_F(Lock, AnUnlockedBoxStaysOpenOverARestartAndLocksAgainAtPowerUp) {
    // Unlock first with the checksum of "123456789".
    box.exchange(MakeFrame({0x91, 0x31, 0xC3}));
    box.exchange(frames::kRestart, 0);
    EXPECT_FALSE(box.isLocked()) << "the tool writes on after its reset restart";
    // Power-cycling locks the box again, and after removeLock even a power cycle leaves it open.
    box.unplug(5000);
    box.plug(6000);
    EXPECT_TRUE(box.isLocked());
    box.removeLock();
    box.unplug(7000);
    box.plug(8000);
    EXPECT_FALSE(box.isLocked());
}

TEST(Unlock, AnUnlockedBoxAcceptsBothUnlockCommands) {
    BoxModel box;
    // An open box answers C3 to both unlock frames, even with a checksum (12 34) that does not
    // match any password.
    EXPECT_EQ(box.exchange(frames::kUnlockWithoutPassword)[0], 0xC3);
    EXPECT_EQ(box.exchange(MakeFrame({0x91, 0x12, 0x34}))[0], 0xC3);
}

// --- History mode and restart ---

TEST(HistoryMode, IsEnteredByItsWriteAndLeftByARestart) {
    // Only the history-clear preparation frame enters the mode, and a restart leaves it.
    BoxModel box;
    EXPECT_FALSE(box.inHistoryClearMode());
    box.exchange(frames::kPrepareHistoryClear, 0);
    EXPECT_TRUE(box.inHistoryClearMode());
    box.exchange(frames::kRestart, 10);
    EXPECT_FALSE(box.inHistoryClearMode());
}

TEST(Restart, TheBoxIsDeafWhileItBoots) {
    BoxModel box;
    box.setBootMs(1000);
    // A restart at 5000 with a boot of 1000 ms leaves the box deaf up to 5999; it answers again at
    // exactly 6000.
    box.exchange(frames::kRestart, 5000);
    EXPECT_EQ(box.restartCount(), 1);
    EXPECT_EQ(box.exchange(frames::kIdentification, 5999), Bytes{});
    EXPECT_EQ(box.exchange(frames::kIdentification, 6000).size(), 6u);
}

// After its boot a box may answer for a while before it takes writes again:
// it neither stores nor answers them, and reads still come.
TEST(Restart, AfterTheBootWritesMayStayUntakenForAWhile) {
    // The boot ends at 300 and writes are ignored until 300 + 200 = 500. Reads are answered as
    // soon as the boot ends.
    BoxModel box;
    box.setBootMs(300);
    box.setDeafToWritesMs(200);
    box.exchange(frames::kRestart, 0);
    EXPECT_EQ(box.exchange(frames::kIdentification, 300).size(), 6u);
    EXPECT_EQ(box.exchange(ReadRequest(0x21, 100), 310).size(), 5u);
    EXPECT_EQ(box.exchange(WriteRequest(100, {0x5A}), 499), Bytes{});
    EXPECT_EQ(box.eepromByte(100), 0xFF) << "not stored either";
    EXPECT_EQ(box.exchange(WriteRequest(100, {0x5A}), 500).size(), 3u);
    EXPECT_EQ(box.eepromByte(100), 0x5A);
}

TEST(Restart, FramesBehindTheRestartInTheSameChunkAreLost) {
    BoxModel box;
    Bytes chunk = frames::kRestart;
    chunk.insert(chunk.end(), frames::kIdentification.begin(), frames::kIdentification.end());
    // The identification frame in the same chunk as the restart is dropped along with the rest of
    // the chunk.
    EXPECT_TRUE(box.receive(chunk, 0).empty());
}

TEST(Restart, AnyTwoByteWriteToTheRestartAddressRestarts) {
    // The compatibility trailer of a parameter file ends a transfer with it.
    BoxModel box;
    // The write to 0x8000 gets no reply, and restartCount shows the box restarted.
    EXPECT_EQ(box.exchange(WriteRequest(0x8000, {0x00, 0x15})), Bytes{});
    EXPECT_EQ(box.restartCount(), 1);
}

// Per firmware: two reset-marker addresses (the first set to 0x00, the second to 0xFF) and where
// the five test values sit.
struct ResetCase {
    const char* name;
    FirmwareVersion controller;
    int marker1;
    int marker2;
    int testValues;
};

class ResetOnRestart : public ::testing::TestWithParam<ResetCase> {
protected:
    // Filling with 0x5A and then writing the production values makes erased bytes read 0xFF and
    // kept bytes keep their own values.
    BoxModel makeProgrammedBox() const {
        BoxModel box = MakeBox(BoxType::FenraSFenraB, GetParam().controller);
        box.fillEeprom(0x5A);
        box.setOrderNumber(12345);
        box.setSerialNumber(123456);
        box.setTestValues({1, 2, 3, 4, 5});
        return box;
    }
};

TEST_P(ResetOnRestart, WithoutMarkersKeepsEverything) {
    BoxModel box = makeProgrammedBox();
    box.exchange(frames::kRestart);
    // advanceTo runs the clock to the end of the boot without sending a frame.
    box.advanceTo(box.bootMs());
    EXPECT_EQ(box.eepromByte(100), 0x5A);
    EXPECT_EQ(box.eepromResetCount(), 0);
}

TEST_P(ResetOnRestart, WithMarkersErasesParametersButKeepsProductionValues) {
    const ResetCase& c = GetParam();
    BoxModel box = makeProgrammedBox();
    box.exchange(WriteRequest(c.marker1, {0x00}));
    box.exchange(WriteRequest(c.marker2, {0xFF}));
    box.exchange(frames::kRestart, 1000);
    // One millisecond before the boot ends, nothing is erased yet.
    box.advanceTo(1000 + box.bootMs() - 1);
    EXPECT_EQ(box.eepromResetCount(), 0) << "the erase comes at the end of the boot";
    EXPECT_TRUE(box.resetMarkersSet());
    // The erase happens when the boot completes, which here is the moment the first frame after it
    // is handled.
    EXPECT_EQ(box.exchange(frames::kIdentification, 1000 + box.bootMs()).size(), 6u);
    EXPECT_EQ(box.eepromResetCount(), 1);
    EXPECT_EQ(box.eepromByte(100), 0xFF);
    // Besides parameters at 100, 60 and 92, the markers are erased too. The order number, serial
    // and five test values survive, and the byte after the test values is erased.
    EXPECT_EQ(box.eepromByte(60), 0xFF) << "the tool restores the kept bytes itself";
    EXPECT_EQ(box.eepromByte(92), 0xFF);
    EXPECT_EQ(box.eepromByte(c.marker1), 0xFF) << "markers cleared";
    EXPECT_EQ(box.orderNumber(), 12345);
    EXPECT_EQ(box.serialNumber(), 123456u);
    EXPECT_EQ(box.eepromByte(c.testValues), 1);
    EXPECT_EQ(box.eepromByte(c.testValues + 4), 5);
    EXPECT_EQ(box.eepromByte(c.testValues + 5), 0xFF);

    // The first erase cleared the markers, so this restart and boot leave eepromResetCount
    // unchanged.
    box.exchange(frames::kRestart, 5000);
    box.advanceTo(6000);
    EXPECT_EQ(box.eepromResetCount(), 1) << "a second restart erases nothing";
}

TEST_P(ResetOnRestart, TheMarkersShowAndARestartWithoutTheLineErasesToo) {
    const ResetCase& c = GetParam();
    BoxModel box = makeProgrammedBox();
    EXPECT_FALSE(box.resetMarkersSet());
    // The markers are set directly, with no write frame, and restartNow restarts without a frame
    // on the line.
    box.setEepromByte(c.marker1, 0x00);
    box.setEepromByte(c.marker2, 0xFF);
    EXPECT_TRUE(box.resetMarkersSet());
    box.restartNow(0);
    box.advanceTo(box.bootMs());
    EXPECT_EQ(box.eepromResetCount(), 1);
    EXPECT_EQ(box.eepromByte(100), 0xFF);
    EXPECT_FALSE(box.resetMarkersSet());
}

TEST_P(ResetOnRestart, TheOtherFirmwaresMarkersDoNothing) {
    const ResetCase& c = GetParam();
    BoxModel box = makeProgrammedBox();
    // Each row writes the other row's marker addresses (62 and 1406, 64 and 1408), which must not
    // trigger an erase.
    const int otherMarker1 = c.marker1 == 62 ? 1406 : 62;
    const int otherMarker2 = c.marker2 == 64 ? 1408 : 64;
    box.exchange(WriteRequest(otherMarker1, {0x00}));
    box.exchange(WriteRequest(otherMarker2, {0xFF}));
    box.exchange(frames::kRestart);
    box.advanceTo(box.bootMs());
    EXPECT_EQ(box.eepromResetCount(), 0);
}

// Controller 3.20.1 uses markers 62 and 64 and test values at 1784; 1.42.3 uses 1406 and 1408 and
// test values at 1768.
INSTANTIATE_TEST_SUITE_P(BoxModel, ResetOnRestart,
                         ::testing::Values(ResetCase{"Plain", {3, 20, 1}, 62, 64, 1784},
                                           ResetCase{"Rev42", {1, 42, 3}, 1406, 1408, 1768}),
                         testing::kCaseNameOfRow);

// --- Power ---

TEST(Power, AnUnpluggedBoxHearsNothing) {
    BoxModel box;
    // Entering history-clear mode first makes it visible that plugging back in clears the mode.
    box.exchange(frames::kPrepareHistoryClear);
    box.unplug(10);
    EXPECT_EQ(box.exchange(frames::kIdentification, 20), Bytes{});
    box.plug(30);
    EXPECT_FALSE(box.inHistoryClearMode());
    EXPECT_EQ(box.exchange(frames::kIdentification, 40).size(), 6u);
}

} // namespace
} // namespace tavrinel::sim
