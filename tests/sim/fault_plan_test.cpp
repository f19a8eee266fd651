/*
 * Drives a BoxModel, and in one test a bare FaultPlan, through fault settings and checks what each
 * fault does to the replies to an identification frame, whose clean reply is kIdentReply. Fates
 * sends a run of frames 40 ms apart and keeps the first reply of each, so runs can be compared
 * reply by reply. A rate of 1.0 forces a fault on every reply. Seeded runs at lower rates must be
 * repeatable and must keep each fault's decisions apart, so switching one fault on leaves the
 * draws of the others where they were.
 */
#include "link/frame.h"
#include "sim/box_model.h"
#include "sim/fault_plan.h"

#include <gtest/gtest.h>

namespace tavrinel::sim {
namespace {

// The last byte is the XOR of the others: 0xC3 ^ 0x80 ^ 0x00 ^ 0x14 ^ 0x03 = 0x54.
const Bytes kIdentReply{0xC3, 0x80, 0x00, 0x14, 0x03, 0x54}; // FenraS-FenraB 3.20

BoxModel FaultyBox(FaultSettings faults) {
    BoxModel box;
    box.setFaults(std::move(faults));
    return box;
}

// What became of each of `count` identification frames: the reply (empty
// when none) and how late it was.
std::vector<BoxReply> Fates(BoxModel& box, int count) {
    std::vector<BoxReply> fates;
    for (int i = 0; i < count; ++i) {
        // Each frame is stamped 40 ms after the one before; std::int64_t{i} keeps the product in
        // 64 bits.
        auto replies = box.receive(frames::kIdentification, std::int64_t{i} * 40);
        // A frame with no reply is recorded as a default BoxReply with empty bytes, which later
        // tests count as a drop.
        fates.push_back(replies.empty() ? BoxReply{} : replies.front());
    }
    return fates;
}

// --- Every reply hit: what each fault does to it ---

TEST(Faults, DropSendsNothing) {
    BoxModel box = FaultyBox({.dropRate = 1.0});
    EXPECT_TRUE(box.receive(frames::kIdentification).empty());
    EXPECT_EQ(box.repliesSent(), 0u);
}

TEST(Faults, BadCheckChangesOnlyTheCheckByte) {
    BoxModel box = FaultyBox({.badCheckRate = 1.0});
    const Bytes reply = box.exchange(frames::kIdentification);
    ASSERT_EQ(reply.size(), kIdentReply.size());
    EXPECT_TRUE(std::equal(reply.begin(), reply.end() - 1, kIdentReply.begin()));
    EXPECT_NE(reply.back(), kIdentReply.back());
}

TEST(Faults, GarbageReplacesTheReply) {
    BoxModel box = FaultyBox({.seed = 3, .garbageRate = 1.0});
    for (const BoxReply& reply : Fates(box, 50)) {
        EXPECT_GE(reply.bytes.size(), 1u);
        EXPECT_LE(reply.bytes.size(), 8u);
        EXPECT_NE(reply.bytes, kIdentReply);
    }
}

TEST(Faults, LateRepliesComeWithinTheirWindowAndIntact) {
    BoxModel box = FaultyBox({.lateRate = 1.0, .lateMinMs = 55, .lateMaxMs = 75});
    int shortest = 1000;
    int longest = 0;
    for (const BoxReply& reply : Fates(box, 200)) {
        EXPECT_EQ(reply.bytes, kIdentReply);
        shortest = std::min(shortest, reply.lateMs);
        longest = std::max(longest, reply.lateMs);
    }
    // Over 200 replies both ends of the window are hit, so lateMinMs and lateMaxMs are both
    // inclusive.
    EXPECT_EQ(shortest, 55);
    EXPECT_EQ(longest, 75);
}

TEST(Faults, StuckAddressesAreAcknowledgedButKeepTheirValue) {
    BoxModel box = FaultyBox({.stuckAddresses = {17, 968}});
    // The three-byte write covers addresses 16 to 18, and the acknowledgement is the normal one
    // even though 17 keeps its starting 0xFF.
    EXPECT_EQ(box.exchange(WriteRequest(16, {1, 2, 3})), (Bytes{0xC3, 0x10, 0xD3}));
    EXPECT_EQ(box.eepromByte(16), 1);
    EXPECT_EQ(box.eepromByte(17), 0xFF);
    EXPECT_EQ(box.eepromByte(18), 3);
    box.exchange(WriteRequest(968, {0x42}));
    EXPECT_EQ(box.eepromByte(968), 0xFF);
}

TEST(Faults, ASilentBoxTakesFramesButNeverAnswers) {
    BoxModel box = FaultyBox({.silent = true});
    EXPECT_EQ(box.exchange(WriteRequest(16, {0x5A})), Bytes{});
    EXPECT_EQ(box.exchange(frames::kIdentification), Bytes{});
    EXPECT_EQ(box.eepromByte(16), 0x5A);
    // Frames that a silent box takes still count and still change the EEPROM; a lost request,
    // tested below, counts as not taken.
    EXPECT_EQ(box.framesTaken(), 2u);
}

TEST(Faults, UnplugAfterFramesDropsTheBoxOnceUntilPluggedIn) {
    BoxModel box = FaultyBox({.unplugAfterFrames = 3});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(box.exchange(frames::kIdentification, i).size(), 6u) << i;
    // The fourth frame finds the box unplugged, and it stays so, answering nothing, until plug is
    // called.
    EXPECT_EQ(box.exchange(frames::kIdentification, 3), Bytes{});
    EXPECT_FALSE(box.isPluggedIn());
    EXPECT_EQ(box.exchange(frames::kIdentification, 4), Bytes{});
    box.plug(100);
    // Once plugged back in, ten more frames are all answered: the fault fires once, not every
    // three frames.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(box.exchange(frames::kIdentification, 200 + i).size(), 6u) << i;
}

TEST(Faults, UnplugAfterFramesCountsFromWhenTheFaultsAreSet) {
    BoxModel box;
    for (int i = 0; i < 5; ++i)
        box.exchange(frames::kIdentification, i);
    box.setFaults({.unplugAfterFrames = 2});
    // The five frames sent before setFaults do not count, so two frames are answered and the third
    // is not.
    EXPECT_EQ(box.exchange(frames::kIdentification, 10).size(), 6u);
    EXPECT_EQ(box.exchange(frames::kIdentification, 11).size(), 6u);
    EXPECT_EQ(box.exchange(frames::kIdentification, 12), Bytes{});
}

// --- Seeds ---

TEST(Faults, ASeedGivesTheSameRunEveryTime) {
    const FaultSettings settings{
        .seed = 42, .dropRate = 0.2, .garbageRate = 0.1, .badCheckRate = 0.2, .lateRate = 0.2};
    BoxModel first = FaultyBox(settings);
    BoxModel second = FaultyBox(settings);
    const auto fates = Fates(first, 300);
    // The same seed gives the same run, with 300 fates matching reply by reply; seed 43 must give
    // another run.
    EXPECT_EQ(fates, Fates(second, 300));

    FaultSettings otherSeed = settings;
    otherSeed.seed = 43;
    BoxModel third = FaultyBox(otherSeed);
    EXPECT_NE(fates, Fates(third, 300));
}

TEST(Faults, RatesHitAboutTheirShareOfReplies) {
    BoxModel box = FaultyBox({.seed = 7, .dropRate = 0.25});
    const auto fates = Fates(box, 400);
    const auto dropped = std::count_if(fates.begin(), fates.end(),
                                       [](const BoxReply& r) { return r.bytes.empty(); });
    // Fixed seed: a fixed count, which must look like a quarter.
    EXPECT_GT(dropped, 70);
    EXPECT_LT(dropped, 130);
}

// --- Delivery: the request lost, the reply twice, in two pieces, or with the next ---

TEST(Faults, ALostRequestIsNeitherObeyedNorAnswered) {
    BoxModel box = FaultyBox({.lostRequestRate = 1.0});
    EXPECT_TRUE(box.receive(WriteRequest(100, {0x5A})).empty());
    // Address 100 keeps its starting 0xFF because the lost write never reached the box.
    EXPECT_EQ(box.eepromByte(100), 0xFF);
    EXPECT_EQ(box.framesTaken(), 0u);
}

TEST(Faults, ADuplicatedReplyComesTwiceAtTheSameTime) {
    BoxModel box = FaultyBox({.duplicateRate = 1.0});
    const std::vector<BoxReply> replies = box.receive(frames::kIdentification);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], (BoxReply{kIdentReply, 0}));
    EXPECT_EQ(replies[1], (BoxReply{kIdentReply, 0, true, 0})) << "right behind the first";
}

TEST(Faults, StrayBytesFollowTheReplyAfterTheirQuietGap) {
    BoxModel box =
        FaultyBox({.seed = 3, .trailingRate = 1.0, .trailingMinMs = 2, .trailingMaxMs = 9});
    for (int i = 0; i < 50; ++i) {
        const std::vector<BoxReply> replies =
            box.receive(frames::kIdentification, std::int64_t{i} * 40);
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0], (BoxReply{kIdentReply, 0}));
        // The stray bytes come as a second reply marked as following the first, after a quiet gap
        // drawn from 2 to 9 ms.
        EXPECT_TRUE(replies[1].follows);
        EXPECT_GE(replies[1].bytes.size(), 1u);
        EXPECT_LE(replies[1].bytes.size(), 2u);
        EXPECT_GE(replies[1].gapMs, 2);
        EXPECT_LE(replies[1].gapMs, 9);
    }
}

TEST(Faults, ASplitReplyComesInTwoPiecesAndTheRestWithinItsWindow) {
    BoxModel box = FaultyBox({.seed = 5, .splitRate = 1.0, .splitMinMs = 30, .splitMaxMs = 70});
    for (int i = 0; i < 50; ++i) {
        const std::vector<BoxReply> replies =
            box.receive(frames::kIdentification, std::int64_t{i} * 40);
        ASSERT_EQ(replies.size(), 2u);
        ASSERT_FALSE(replies[0].bytes.empty());
        ASSERT_FALSE(replies[1].bytes.empty());
        // Joining the two pieces must give back the whole clean reply: the split cuts the bytes
        // without changing or losing any.
        Bytes whole = replies[0].bytes;
        whole.insert(whole.end(), replies[1].bytes.begin(), replies[1].bytes.end());
        EXPECT_EQ(whole, kIdentReply);
        EXPECT_EQ(replies[0].lateMs, 0);
        EXPECT_GE(replies[1].lateMs, 30);
        EXPECT_LE(replies[1].lateMs, 70);
        EXPECT_TRUE(replies[1].follows);
        EXPECT_EQ(replies[1].gapMs, replies[1].lateMs) << "the quiet between the pieces";
    }
}

TEST(Faults, AMergedReplyGoesOutWithTheNextOne) {
    BoxModel box = FaultyBox({.mergeRate = 1.0});
    // A merged reply is held back, so this frame gets nothing; with the faults cleared, the next
    // exchange carries the held reply and its own, twelve bytes in all.
    EXPECT_TRUE(box.receive(frames::kIdentification).empty());
    box.setFaults({});
    Bytes both = kIdentReply;
    both.insert(both.end(), kIdentReply.begin(), kIdentReply.end());
    EXPECT_EQ(box.exchange(frames::kIdentification), both);
}

TEST(Faults, DeliveryFaultsDoNotMoveTheEarlierOnes) {
    BoxModel plain = FaultyBox({.seed = 9, .dropRate = 0.3, .lateRate = 0.3});
    BoxModel delivering = FaultyBox({.seed = 9,
                                     .dropRate = 0.3,
                                     .lateRate = 0.3,
                                     .duplicateRate = 0.3,
                                     .splitRate = 0.3,
                                     .lostRequestRate = 0.0});
    // Adding duplicate and split faults at the same seed must not change which replies drop or how
    // late they are.
    const auto before = Fates(plain, 200);
    const auto after = Fates(delivering, 200);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].bytes.empty(), after[i].bytes.empty()) << "reply " << i;
        EXPECT_EQ(before[i].lateMs, after[i].lateMs) << "reply " << i;
    }
}

TEST(Faults, SwitchingOneFaultOnDoesNotMoveTheOthers) {
    BoxModel lateOnly = FaultyBox({.seed = 9, .lateRate = 0.3});
    BoxModel lateAndDrop = FaultyBox({.seed = 9, .dropRate = 0.3, .lateRate = 0.3});
    const auto withoutDrops = Fates(lateOnly, 200);
    const auto withDrops = Fates(lateAndDrop, 200);
    int compared = 0;
    for (std::size_t i = 0; i < withDrops.size(); ++i) {
        if (withDrops[i].bytes.empty())
            continue;
        EXPECT_EQ(withDrops[i].lateMs, withoutDrops[i].lateMs) << "reply " << i;
        ++compared;
    }
    // With a drop rate of 0.3, about 140 of 200 replies are expected to survive; requiring more
    // than 100 keeps the check from passing on a handful.
    EXPECT_GT(compared, 100);
}

TEST(Faults, FloodBytesDoNotDisturbTheReplyDecisions) {
    const FaultSettings settings{.seed = 5, .badCheckRate = 0.5, .lateRate = 0.5};
    FaultPlan quiet(settings);
    FaultPlan flooding(settings);
    Bytes flood;
    for (int i = 0; i < 100; ++i) {
        Bytes a = kIdentReply;
        Bytes b = kIdentReply;
        // Thirteen flood bytes are drawn before every shaping, and the shaped replies must still
        // match those of the plan that draws none.
        flooding.appendFlood(flood, 13);
        const ReplyFate fateA = quiet.shape(a);
        const ReplyFate fateB = flooding.shape(b);
        EXPECT_EQ(a, b);
        EXPECT_EQ(fateA.lateMs, fateB.lateMs);
    }
    EXPECT_EQ(flood.size(), 1300u);

    FaultPlan again(settings);
    Bytes sameFlood;
    for (int i = 0; i < 100; ++i)
        again.appendFlood(sameFlood, 13);
    // The flood itself is repeatable: a third plan with the same settings draws the same 1300
    // bytes.
    EXPECT_EQ(flood, sameFlood);
}

TEST(Faults, NoFaultsLeaveEveryReplyAlone) {
    BoxModel box;
    for (const BoxReply& reply : Fates(box, 100))
        EXPECT_EQ(reply, (BoxReply{kIdentReply, 0}));
}

} // namespace
} // namespace tavrinel::sim
