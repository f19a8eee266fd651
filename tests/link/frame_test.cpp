/*
 * Checks that request frames end in an XOR check byte and that Reply reports missing bytes as
 * failures.
 */
#include "link/frame.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

TEST(Frame, CheckByteIsTheXorOfAllBytesBefore) {
    EXPECT_EQ(MakeFrame({0x22, 0x80, 0x00}), (Bytes{0x22, 0x80, 0x00, 0xA2}));
    EXPECT_EQ(ReadRequest(command::kRead2, 0x8008), frames::kSubVersion);
    EXPECT_EQ(ReadRequest(command::kRead2, 0), frames::kFlushProbe);
    EXPECT_EQ(WriteRequest(0x8000, {0x15, 0x0F}), frames::kRestart);
    EXPECT_EQ(WriteRequest(0x8001, {0x15, 0x0F}), frames::kPrepareHistoryClear);
    // 1988 is 0x07C4; with two data bytes the command is 0x15, with three it is 0x16, and
    // 0x15^0x07^0xC4 gives 0xD6 since the two 0xFF cancel.
    EXPECT_EQ(WriteRequest(1988, {0xFF, 0xFF}), (Bytes{0x15, 0x07, 0xC4, 0xFF, 0xFF, 0xD6}));
    EXPECT_EQ(WriteRequest(0x0102, {1, 2, 3}),
              (Bytes{0x16, 0x01, 0x02, 1, 2, 3, 0x16 ^ 1 ^ 2 ^ 1 ^ 2 ^ 3}));
}

TEST(Frame, ReplyChecksByPositionAndFailsOnMissingBytes) {
    const Reply good{{0xC3, 0x80, 0x00, 0x2A, 0x01, 0x68}};
    EXPECT_TRUE(good.checkByteMatches(6));
    Reply wrongCheck = good;
    wrongCheck.bytes[5] = 0x69;
    EXPECT_FALSE(wrongCheck.checkByteMatches(6));
    const Reply shortReply{{0xC3, 0x80, 0x00, 0x2A, 0x01}};
    // Asking for a sixth byte of a five-byte reply yields false rather than a match.
    EXPECT_FALSE(shortReply.checkByteMatches(6));
    EXPECT_FALSE(shortReply.has(6));
    EXPECT_FALSE(Reply{}.has(1));
}

} // namespace
} // namespace tavrinel
