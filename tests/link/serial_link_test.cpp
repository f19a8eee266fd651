#include "link/box_queries.h"
#include "link/serial_link.h"
#include "platform/stop_request.h"
#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

#include <algorithm>
#include <csignal>
#include <deque>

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
    const Reply reply = link.exchange(frames::kIdentification, 40);
    EXPECT_EQ(port.written(), std::vector<Bytes>{frames::kIdentification});
    EXPECT_EQ(reply.bytes, (Bytes{1, 2, 3}));
    EXPECT_FALSE(reply.portError);
    EXPECT_EQ(clock.sleeps(), std::vector<int>{40});

    port.close();
    EXPECT_TRUE(link.exchange(frames::kIdentification, 40).portError);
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
    const Reply flooded = link.exchange(frames::kFlushProbe, 50);
    EXPECT_TRUE(flooded.portError);
    EXPECT_TRUE(flooded.bytes.empty());

    port.queueReply(Bytes(kReceiveLimit, 0x55));
    EXPECT_FALSE(link.exchange(frames::kFlushProbe, 50).portError) << "up to the limit is a take";
}

// After SIGTERM nothing goes out any more: every exchange fails at once,
// without its pause, so the run ends through its own failure path.
TEST_F(LinkExchange, AfterAStopRequestNothingGoesOut) {
    StopRequest::set(SIGTERM);
    ASSERT_TRUE(StopRequest::requested());
    EXPECT_EQ(std::string(StopRequest::signalName()), "SIGTERM");

    EXPECT_TRUE(link.exchange(frames::kFlushProbe, 50).portError);
    EXPECT_FALSE(link.send(frames::kFlushProbe));
    EXPECT_TRUE(link.receive().portError);
    link.PrepareBoxAndFlushData();
    EXPECT_TRUE(port.written().empty());
    EXPECT_EQ(clock.totalSleptMs(), 0);
}

// A port whose replies arrive in timed pieces on the virtual clock, and
// that waits for them by letting the clock run, as a real port blocks.
class TimedPort : public SerialPort {
public:
    struct Piece {
        int atMs; // after the write
        Bytes bytes;
    };
    explicit TimedPort(testing::VirtualClock& clock)
        : m_clock(clock) {}

    // The pieces that answer the next write.
    void queueAnswer(std::vector<Piece> pieces) { m_answers.push_back(std::move(pieces)); }
    // Bytes that wait before any write.
    void inject(Bytes bytes) { m_pending.push_back({m_clock.monotonicMs(), std::move(bytes)}); }

    bool open(int) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    bool write(const Bytes&) override {
        ++writes;
        if (m_answers.empty())
            return true;
        for (Piece& piece : m_answers.front())
            m_pending.push_back({m_clock.monotonicMs() + piece.atMs, std::move(piece.bytes)});
        m_answers.pop_front();
        std::stable_sort(m_pending.begin(), m_pending.end(),
                         [](const Due& a, const Due& b) { return a.atMs < b.atMs; });
        return true;
    }
    bool takeReceived(Bytes& received) override {
        received.clear();
        while (!m_pending.empty() && m_pending.front().atMs <= m_clock.monotonicMs()) {
            received.insert(received.end(), m_pending.front().bytes.begin(),
                            m_pending.front().bytes.end());
            m_pending.pop_front();
        }
        return true;
    }
    bool waitForReceived(int timeoutMs) override {
        if (m_pending.empty())
            return false;
        const std::int64_t wait = m_pending.front().atMs - m_clock.monotonicMs();
        if (wait > timeoutMs)
            return false;
        if (wait > 0)
            m_clock.sleep(static_cast<int>(wait));
        return true;
    }

    int writes = 0;

private:
    struct Due {
        std::int64_t atMs;
        Bytes bytes;
    };
    testing::VirtualClock& m_clock;
    std::deque<std::vector<Piece>> m_answers;
    std::deque<Due> m_pending;
};

const Bytes kReply{0xC3, 0x80, 0x00, 0x1E, 0x03, 0xC3 ^ 0x80 ^ 0x1E ^ 0x03}; // 6 bytes

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The fast link takes a reply the moment it has come whole and checks out;
// bytes that trail it are left on the line for the next exchange, which
// sets them aside and fails. A reply that does not check out is taken once
// the line has been quiet for kReplyQuietMs, and nothing waits past the
// pause; what it leaves is taken by the next exchange, as with fixed pauses.
TEST(FastExchange, TakesAReplyThatChecksOutAtOnceAndNeverWaitsPastThePause) {
    constexpr int kQuiet = SerialLink::kReplyQuietMs;
    const Bytes head(kReply.begin(), kReply.begin() + 2);
    const Bytes tail(kReply.begin() + 2, kReply.end());
    Bytes badCheck = kReply;
    badCheck.back() ^= 0x01;
    const Bytes otherAddress = MakeFrame({0xC3, 0x80, 0x08, 0x01, 0x00});
    struct Case {
        const char* name;
        Bytes waiting; // before the write
        std::vector<TimedPort::Piece> answer;
        Bytes expected;
        int expectedMs;
        Bytes leftForTheNext;
    };
    const Case cases[] = {
        {"on time", {}, {{10, kReply}}, kReply, 10, {}},
        {"slower than usual, inside the pause", {}, {{33, kReply}}, kReply, 33, {}},
        {"split, short gap", {}, {{8, head}, {10, tail}}, kReply, 10, {}},
        {"split, gap longer than the quiet", {}, {{8, head}, {25, tail}}, kReply, 25, {}},
        {"stray bytes behind it", {}, {{10, kReply}, {12, {0x55}}}, kReply, 10, {0x55}},
        {"stray bytes in the same piece",
         {},
         {{10, Joined({kReply, {0x55}})}},
         Joined({kReply, {0x55}}),
         10 + kQuiet,
         {}},
        {"a wrong check byte, a stray byte within the quiet",
         {},
         {{10, badCheck}, {12, {0x55}}},
         Joined({badCheck, {0x55}}),
         12 + kQuiet,
         {}},
        {"the reply to another address", {}, {{10, otherAddress}}, otherAddress, 10 + kQuiet, {}},
        {"late, beyond the pause", {}, {{45, kReply}}, {}, 40, kReply},
        {"incomplete at the pause", {}, {{10, head}, {50, tail}}, head, 40, tail},
        {"a late reply waits in front",
         kReply,
         {{10, kReply}},
         Joined({kReply, kReply}),
         10 + kQuiet,
         {}},
        {"no reply", {}, {}, {}, 40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::VirtualClock clock;
        TimedPort port(clock);
        SerialLink link(port, clock);
        link.setTiming(LinkTiming::Fast);
        if (!c.waiting.empty())
            port.inject(c.waiting);
        port.queueAnswer(c.answer);
        const Reply reply = link.exchange(frames::kIdentification, 40, IdentificationReply());
        EXPECT_EQ(reply.bytes, c.expected);
        EXPECT_FALSE(reply.portError);
        EXPECT_EQ(clock.monotonicMs(), c.expectedMs);
        // The next exchange finds what was left, in front of its own reply.
        clock.advance(100);
        EXPECT_EQ(link.exchange(frames::kIdentification, 40, IdentificationReply()).bytes,
                  c.leftForTheNext);
    }
}

// With Fast timing a flush ends once the probe's own reply has come whole and
// the line stayed quiet behind it; anything else is drained a read every
// 50 ms, as with fixed pauses, and nothing is left on the line.
TEST(FastFlush, EndsOnTheProbesCleanReplyAndDrainsAnythingElse) {
    constexpr int kQuiet = SerialLink::kReplyQuietMs;
    const Bytes probeReply = MakeFrame({0xC3, 0x00, 0x00, 0x11, 0x22});
    const Bytes head(probeReply.begin(), probeReply.begin() + 2);
    const Bytes tail(probeReply.begin() + 2, probeReply.end());
    struct Case {
        const char* name;
        FlushEnd end;
        Bytes waiting; // before the probe
        std::vector<TimedPort::Piece> answer;
        int expectedMs;
    };
    const Case cases[] = {
        {"the probe's reply alone", FlushEnd::OnProbeReply, {}, {{10, probeReply}}, 10 + kQuiet},
        {"a copy right behind it",
         FlushEnd::OnProbeReply,
         {},
         {{10, probeReply}, {12, probeReply}},
         12 + 50 + 50 + 50},
        {"a byte waiting in front",
         FlushEnd::OnProbeReply,
         {0x55},
         {{10, probeReply}},
         10 + kQuiet + 50 + 50},
        {"the rest after the pause",
         FlushEnd::OnProbeReply,
         {},
         {{10, head}, {70, tail}},
         50 + 50 + 50 + 50},
        {"no reply", FlushEnd::OnProbeReply, {}, {}, 50 + 50},
        {"parallel programming drains",
         FlushEnd::OnceDrained,
         {},
         {{10, probeReply}},
         50 + 50 + 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::VirtualClock clock;
        TimedPort port(clock);
        SerialLink link(port, clock);
        link.setTiming(LinkTiming::Fast);
        if (!c.waiting.empty())
            port.inject(c.waiting);
        port.queueAnswer(c.answer);
        link.PrepareBoxAndFlushData(c.end);
        EXPECT_EQ(port.writes, 1);
        EXPECT_EQ(clock.monotonicMs(), c.expectedMs);
        clock.advance(500);
        EXPECT_EQ(link.receive().bytes, Bytes{});
    }
}

TEST(FastExchange, AReplyOfUnknownLengthAndSpecTimingWaitTheWholePause) {
    for (const LinkTiming timing : {LinkTiming::Spec, LinkTiming::Fast}) {
        testing::VirtualClock clock;
        TimedPort port(clock);
        SerialLink link(port, clock);
        link.setTiming(timing);
        port.queueAnswer({{5, kReply}});
        EXPECT_EQ(link.exchange(frames::kUnlockWithoutPassword, 40).bytes, kReply);
        EXPECT_EQ(clock.sleeps(), std::vector<int>{40});
        if (timing == LinkTiming::Spec) {
            port.queueAnswer({{5, kReply}});
            EXPECT_EQ(link.exchange(frames::kIdentification, 40, IdentificationReply()).bytes,
                      kReply);
            EXPECT_EQ(clock.sleeps(), (std::vector<int>{40, 40}));
        }
    }
}

// A port that cannot wait leaves the waiting to the clock; a line that never
// goes quiet ends at the pause; errors are those of the fixed pause.
TEST(FastExchange, WorksOnAnyPortAndFailsAsTheFixedPauseDoes) {
    testing::ScriptedPort scripted;
    testing::VirtualClock clock;
    SerialLink link(scripted, clock);
    link.setTiming(LinkTiming::Fast);
    scripted.queueReply(kReply);
    EXPECT_EQ(link.exchange(frames::kIdentification, 40, IdentificationReply()).bytes, kReply);
    EXPECT_EQ(clock.monotonicMs(), 0);

    testing::VirtualClock chatterClock;
    TimedPort chattering(chatterClock);
    std::vector<TimedPort::Piece> everyTwoMs;
    for (int at = 2; at <= 80; at += 2)
        everyTwoMs.push_back({at, {0x55}});
    chattering.queueAnswer(everyTwoMs);
    SerialLink chatteringLink(chattering, chatterClock);
    chatteringLink.setTiming(LinkTiming::Fast);
    EXPECT_EQ(chatteringLink.exchange(frames::kIdentification, 40, IdentificationReply()).size(),
              20u);
    EXPECT_EQ(chatterClock.monotonicMs(), 40);

    scripted.failReads(true);
    EXPECT_TRUE(link.exchange(frames::kIdentification, 40, IdentificationReply()).portError);
    scripted.failReads(false);
    scripted.failWrites(true);
    const Reply unsent = link.exchange(frames::kIdentification, 40, IdentificationReply());
    EXPECT_TRUE(unsent.portError);
    EXPECT_FALSE(unsent.sent);
}

} // namespace
} // namespace tavrinel
