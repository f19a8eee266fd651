#include "link/serial_link.h"
#include "platform/stop_request.h"
#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

#include <csignal>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

class Flush : public ::testing::Test {
protected:
    testing::ScriptedPort port;
    testing::VirtualClock clock;
    SerialLink link{port, clock};
};

TEST_F(Flush, SendsTheProbeAndStopsAtTheFirstEmptyRead) {
    port.queueReply({0xC3, 0x00, 0x00, 0x11, 0x22, 0xC3 ^ 0x11 ^ 0x22});
    link.PrepareBoxAndFlushData();
    EXPECT_EQ(port.written(), std::vector<Bytes>{frames::kFlushProbe});
    EXPECT_EQ(port.takeCount(), 2) << "one read with the reply, one empty";
    EXPECT_EQ(clock.sleeps(), (std::vector<int>{50, 50, 50}));
    EXPECT_FALSE(link.flushBusy());
}

TEST_F(Flush, StopsAfterTwentyOneReadsAgainstABoxThatKeepsTalking) {
    // Every read finds new bytes: the box floods the line.
    port.setResponder([](const Bytes&) { return Bytes{}; });
    struct FloodingPort : testing::ScriptedPort {
        bool takeReceived(Bytes& received) override {
            testing::ScriptedPort::takeReceived(received);
            received.assign(8, 0x55);
            return true;
        }
    } flooding;
    SerialLink floodedLink(flooding, clock);
    floodedLink.PrepareBoxAndFlushData();
    EXPECT_EQ(flooding.takeCount(), 21);
    EXPECT_EQ(clock.totalSleptMs(), 50 + 21 * 50);
}

TEST_F(Flush, ReturnsAtOnceWhileAFlushRuns) {
    // The port calls back into the link while the flush waits, as a timer
    // handler would on a toolkit that pumps events during waits.
    struct ReentrantClock : testing::VirtualClock {
        SerialLink* link = nullptr;
        int nestedCalls = 0;
        void sleep(int ms) override {
            testing::VirtualClock::sleep(ms);
            if (link && nestedCalls++ == 0)
                link->PrepareBoxAndFlushData();
        }
    } reentrantClock;
    SerialLink reentrantLink(port, reentrantClock);
    reentrantClock.link = &reentrantLink;
    reentrantLink.PrepareBoxAndFlushData();
    EXPECT_EQ(port.written().size(), 1u) << "the nested call sent nothing";
    EXPECT_FALSE(reentrantLink.flushBusy());
}

TEST_F(Flush, SwallowsPortErrors) {
    port.failWrites(true);
    port.failReads(true);
    link.PrepareBoxAndFlushData();
    EXPECT_FALSE(link.flushBusy());
}

TEST(CommErrors, CountOnlyRealErrors) {
    testing::ScriptedPort port;
    testing::VirtualClock clock;
    SerialLink link(port, clock);
    EXPECT_FALSE(link.CountCommError(0));
    EXPECT_EQ(link.commErrors(), 0);
    EXPECT_TRUE(link.CountCommError(8015));
    EXPECT_EQ(link.commErrors(), 1);
}

TEST(Exchange, WritesTheFrameWholeSleepsThenTakesTheBuffer) {
    testing::ScriptedPort port;
    testing::VirtualClock clock;
    SerialLink link(port, clock);
    port.queueReply({1, 2, 3});
    const Reply reply = link.Exchange(frames::kIdentification, 40);
    EXPECT_EQ(port.written(), std::vector<Bytes>{frames::kIdentification});
    EXPECT_EQ(reply.bytes, (Bytes{1, 2, 3}));
    EXPECT_FALSE(reply.portError);
    EXPECT_EQ(clock.sleeps(), std::vector<int>{40});

    port.close();
    EXPECT_TRUE(link.Exchange(frames::kIdentification, 40).portError);
}

class LinkExchange : public ::testing::Test {
protected:
    void TearDown() override { StopRequest::set(0); }

    testing::ScriptedPort port;
    testing::VirtualClock clock;
    SerialLink link{port, clock};
};

// More than any reply could hold is no reply, whatever the port lets through.
TEST_F(LinkExchange, ATakeOverTheReceiveLimitFails) {
    port.queueReply(Bytes(kReceiveLimit + 1, 0x55));
    const Reply flooded = link.Exchange(frames::kFlushProbe, 50);
    EXPECT_TRUE(flooded.portError);
    EXPECT_TRUE(flooded.bytes.empty());

    port.queueReply(Bytes(kReceiveLimit, 0x55));
    EXPECT_FALSE(link.Exchange(frames::kFlushProbe, 50).portError) << "up to the limit is a take";
}

// After SIGTERM nothing goes out any more: every exchange fails at once,
// without its pause, so the run ends through its own failure path.
TEST_F(LinkExchange, AfterAStopRequestNothingGoesOut) {
    StopRequest::set(SIGTERM);
    ASSERT_TRUE(StopRequest::requested());
    EXPECT_EQ(std::string(StopRequest::signalName()), "SIGTERM");

    EXPECT_TRUE(link.Exchange(frames::kFlushProbe, 50).portError);
    EXPECT_FALSE(link.Send(frames::kFlushProbe));
    EXPECT_TRUE(link.Receive().portError);
    link.PrepareBoxAndFlushData();
    EXPECT_TRUE(port.written().empty());
    EXPECT_EQ(clock.totalSleptMs(), 0);
}

} // namespace
} // namespace tavrinel
