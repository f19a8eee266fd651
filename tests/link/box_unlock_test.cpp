/*
 * Checks the password checksum, the unlock sequence of BoxUnlock and the history clearing of
 * HistoryClearing against a scripted port. An unlock here begins with the flush probe, whose
 * reply's first byte tells an unlocked box (0xC3, the identified answer code) from a locked one
 * (0xC4); a locked box then gets either the unlock frame without password or frame 0x91 with a
 * password checksum. ScriptedUnlockPrompt stands in for the dialog, while RecordingOperator and
 * RecordingProgress collect messages and percentages. HistoryClearing is built on the same
 * BoxUnlock.
 */
#include "link/box_unlock.h"
#include "link/history_clearing.h"
#include "tests/link/link_fixture.h"
#include "tests/support/recording_operator.h"
#include "tests/support/recording_progress.h"

#include <deque>

namespace tavrinel {
namespace {

TEST(PasswordChecksum, IsCrc16Xmodem) {
    EXPECT_EQ(PasswordChecksum(""), 0);
    // 0x31C3 is the standard check value of CRC-16/XMODEM for "123456789", and the empty string
    // keeps the zero start value.
    EXPECT_EQ(PasswordChecksum("123456789"), 0x31C3);
    EXPECT_EQ(PasswordChecksum("A"), 0x58E5);
}

// The unlock dialog answered from a script; nothing scripted means Cancel.
class ScriptedUnlockPrompt : public UnlockPasswordPrompt {
public:
    // Records every text the dialog opens with, then hands out the next scripted answer; an empty
    // script returns nullopt, which the unlock takes as Cancel.
    std::optional<std::string> askUnlockPassword(const std::string& shown) override {
        shownTexts.push_back(shown);
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> shownTexts;
};

const Bytes kNotLocked = MakeFrame({0xC3, 0x00, 0x00, 0x12, 0x34});
const Bytes kLocked = MakeFrame({0xC4, 0x00, 0x00, 0x12, 0x34});

// A four-byte reply to an unlock frame: the accept (0xC3) or refuse (0xC4) byte, the checksum of
// the password tried with the high byte first, and the check byte.
Bytes UnlockReply(std::uint8_t first, const std::string& password) {
    const std::uint16_t crc = PasswordChecksum(password);
    return MakeFrame({first, HighByte(crc), LowByte(crc)});
}

Bytes UnlockFrame(const std::string& password) {
    const std::uint16_t crc = PasswordChecksum(password);
    return MakeFrame({0x91, HighByte(crc), LowByte(crc)});
}

class Unlock : public testing::LinkFixture {
protected:
    void SetUp() override { identifyAs(0xC3, BoxType::FenraSFenraB, 1, 29); }
    ScriptedUnlockPrompt prompt;
    testing::RecordingOperator op;
    BoxUnlock unlock{link, config, prompt, op};
};

TEST_F(Unlock, ABoxThatIsNotLockedNeedsOneFrame) {
    port.queueReply(kNotLocked);
    EXPECT_TRUE(unlock.UnlockBox(false));
    EXPECT_EQ(port.written(), std::vector<Bytes>{frames::kFlushProbe});
    EXPECT_TRUE(prompt.shownTexts.empty());
}

TEST_F(Unlock, NoProperReplyToTheProbeFails) {
    port.queueReply({0xC3, 0x00});
    EXPECT_FALSE(unlock.UnlockBox(false));
}

TEST_F(Unlock, AutomaticVariantOrSilentUnlocksWithoutPassword) {
    for (const auto& [appType, silent] :
         {std::pair{AppType::Automatic, false}, std::pair{AppType::NoUnlockDialog, false},
          std::pair{AppType::Standard, true}}) {
        config.appType = appType;
        port.clearWritten();
        port.queueReply(kLocked);
        port.queueReply({0x55}); // whatever the box answers
        EXPECT_TRUE(unlock.UnlockBox(silent));
        EXPECT_EQ(port.written(),
                  (std::vector<Bytes>{frames::kFlushProbe, frames::kUnlockWithoutPassword}));
    }
    EXPECT_TRUE(prompt.shownTexts.empty());
}

TEST_F(Unlock, WrongThenRightPasswordIsRememberedForTheNextBox) {
    port.queueReply(kLocked);
    // The first try uses the remembered password, still empty, before any dialog opens.
    port.queueReply(UnlockReply(0xC4, "")); // the empty password is refused
    port.queueReply(kLocked);
    port.queueReply(UnlockReply(0xC4, "short1x")); // refused
    port.queueReply(kLocked);
    port.queueReply(UnlockReply(0xC3, "secret99")); // accepted
    prompt.answers = {std::string("short1x"), std::string("secret99")};

    EXPECT_TRUE(unlock.UnlockBox(false));
    // Frames alternate probe and unlock frame, so indices 1, 3 and 5 are the three passwords
    // tried; an empty password has checksum 0, giving 0x91 0x00 0x00 0x91.
    EXPECT_EQ(port.written()[1], (Bytes{0x91, 0x00, 0x00, 0x91}))
        << "first try: the empty password";
    EXPECT_EQ(port.written()[3], UnlockFrame("short1x"));
    EXPECT_EQ(port.written()[5], UnlockFrame("secret99"));
    // The dialog opens after each refusal and shows the password just refused.
    EXPECT_EQ(prompt.shownTexts, (std::vector<std::string>{"", "short1x"}));
    EXPECT_EQ(unlock.GetPassword(), "secret99");

    // The next box is unlocked with the remembered password, without asking.
    port.clearWritten();
    port.queueReply(kLocked);
    port.queueReply(UnlockReply(0xC3, "secret99"));
    EXPECT_TRUE(unlock.UnlockBox(false));
    EXPECT_EQ(port.written()[1], UnlockFrame("secret99"));
    // Still two texts: the remembered password needed no dialog.
    EXPECT_EQ(prompt.shownTexts.size(), 2u);
}

TEST_F(Unlock, CancelFailsAndForgetsThePassword) {
    port.queueReply(kLocked);
    port.queueReply(UnlockReply(0xC4, ""));
    // The script is empty, so the dialog after the refused empty password returns Cancel.
    EXPECT_FALSE(unlock.UnlockBox(false));
    EXPECT_EQ(unlock.GetPassword(), "");
}

TEST_F(Unlock, NoFourByteReplyToTheUnlockFails) {
    port.queueReply(kLocked);
    port.queueReply({0xC3, 0x00, 0x00});
    EXPECT_FALSE(unlock.UnlockBox(false));
}

TEST_F(Unlock, TheDialogAcceptsSixToFourteenCharacters) {
    // The 5-character and 15-character answers are each refused with a message, and the dialog
    // reopens showing them; the 14-character answer is kept.
    prompt.answers = {std::string("12345"), std::string(15, 'x'), std::string(14, 'y')};
    unlock.showUnlockDialog();
    EXPECT_EQ(op.texts(),
              (std::vector<std::string>{"Your password must have at least 6 characters!",
                                        "Your password must have less then 15 characters!"}));
    EXPECT_EQ(op.messages()[0].icon, MessageIcon::Information);
    EXPECT_EQ(op.messages()[0].title, "Tavrinel-Ostra");
    EXPECT_EQ(unlock.GetPassword(), std::string(14, 'y'));
    EXPECT_EQ(prompt.shownTexts, (std::vector<std::string>{"", "12345", std::string(15, 'x')}));
}

TEST_F(Unlock, ParallelModeTakesTheBoxAsLocked) {
    config.parallelProgramming = true;
    config.appType = AppType::Automatic;
    EXPECT_TRUE(unlock.UnlockBox(false)) << "no box answers, yet the unlock frame goes out";
    EXPECT_EQ(port.written().back(), frames::kUnlockWithoutPassword);
}

class History : public testing::LinkFixture {
protected:
    void SetUp() override { identifyAs(0xC3, BoxType::FenraSFenraB, 1, 29); }
    // Answers like a box that accepts history clearing.
    void answerAsBox() {
        // Answers by request: the prepare frame with 0x80 0x01 as clearing accepted, the flush
        // probe as not locked, each two-byte write with the answer code and the low address byte
        // while writesAnswered lasts, and anything else with an empty reply.
        port.setResponder([this](const Bytes& request) -> Bytes {
            if (request == frames::kPrepareHistoryClear)
                return MakeFrame({box.answerCode, 0x80, 0x01, 0x00, 0x00});
            if (request == frames::kFlushProbe)
                return kNotLocked;
            if (request[0] == command::kWrite2)
                return writesAnswered-- > 0 ? MakeFrame({box.answerCode, request[2]}) : Bytes{};
            return {};
        });
    }
    // Counted down after each check, so a value of 3 answers three writes and none after them.
    int writesAnswered = 1000;
    ScriptedUnlockPrompt prompt;
    testing::RecordingOperator op;
    testing::RecordingProgress progress;
    BoxUnlock unlock{link, config, prompt, op};
    HistoryClearing history{link, box, unlock};
};

TEST_F(History, WritesSixtyBytesOfFFFromTheHistoryBase) {
    answerAsBox();
    EXPECT_TRUE(history.ClearHistory(progress));
    const auto& frames = port.written();
    // The prepare frame, one frame before the writes, then 30 two-byte writes: 60 bytes of 0xFF.
    ASSERT_EQ(frames.size(), 2u + 30u);
    EXPECT_EQ(frames[0], frames::kPrepareHistoryClear);
    // Address 0x07C4 = 1988 is the start for sub 29; 1988 + 2 × 29 = 2046 is the last pair.
    EXPECT_EQ(frames[2], (Bytes{0x15, 0x07, 0xC4, 0xFF, 0xFF, 0xD6}));
    EXPECT_EQ(frames.back(), WriteRequest(2046, {0xFF, 0xFF}));
    EXPECT_EQ(progress.percents.front(), 0);
    EXPECT_EQ(progress.percents.back(), 98);
    EXPECT_EQ(progress.percents.size(), 1u + 30u) << "the bar moves with every pair";
    EXPECT_EQ(clock.sleeps()[0], 500);
}

TEST_F(History, Rev42StartsAt1972) {
    // Sub number 42 moves the start to 1972 (0x07B4).
    box.controller.sub = 42;
    answerAsBox();
    EXPECT_TRUE(history.ClearHistory(progress));
    EXPECT_EQ(port.written()[2], WriteRequest(1972, {0xFF, 0xFF}));
}

TEST_F(History, ElevenUnconfirmedAttemptsFail) {
    writesAnswered = 3;
    answerAsBox();
    EXPECT_FALSE(history.ClearHistory(progress));
    // Three confirmed writes, then eleven unanswered attempts before the clearing gives up.
    EXPECT_EQ(port.written().size(), 2u + 3u + 11u);
}

TEST_F(History, ATmsTmbBoxIsNotCleared) {
    identifyAs(0xAA, BoxType::TmsTmb, 1, 40);
    // A TMS-TMB box is refused before any frame is written.
    EXPECT_FALSE(history.ClearHistory(progress));
    EXPECT_TRUE(port.written().empty());
}

TEST_F(History, ABoxThatDoesNotEnterClearingModeFails) {
    // 0x80 0x02 instead of 0x80 0x01 does not confirm clearing mode, so nothing follows the
    // prepare frame.
    port.queueReply(MakeFrame({0xC3, 0x80, 0x02, 0x00, 0x00}));
    EXPECT_FALSE(history.ClearHistory(progress));
    EXPECT_EQ(port.written().size(), 1u);
}

} // namespace
} // namespace tavrinel
