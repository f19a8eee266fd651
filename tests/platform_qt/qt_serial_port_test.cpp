// The real serial port against the box simulator on a pseudo-terminal: the
// same bytes, pauses and judgements as with a box on a USB adapter.
#include "link/box_queries.h"
#include "link/eeprom_access.h"
#include "platform/qt/qt_serial_port.h"
#include "platform/qt/system_clock.h"
#include "tests/support/boxsim_process.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

class QtSerialPortOnBoxsim : public ::testing::Test {
protected:
    std::string startBox(const std::vector<std::string>& arguments) {
        m_box = std::make_unique<testing::BoxsimProcess>(TAVRINEL_BOXSIM_PATH, arguments);
        return m_box->readLine();
    }
    void stopBox() { m_box.reset(); }

    testing::TempDir dir;
    std::string device;
    SystemClock clock;
    QtSerialPort port{[this](int) { return device; }};
    SerialLink link{port, clock};
    BoxIdentity box;
    struct : BoxLossListener {
        void boxLost() override {}
    } ignoreLoss;
    BoxQueries queries{link, box, ignoreLoss};

private:
    std::unique_ptr<testing::BoxsimProcess> m_box;
};

TEST_F(QtSerialPortOnBoxsim, IdentifiesTheBoxAndReadsItsEeprom) {
    device = startBox(
        {"--family", "fenrak", "--controller", "2.7.1", "--serial", "123456", "--no-stdin"});
    ASSERT_FALSE(device.empty());
    ASSERT_TRUE(port.open(3));

    queries.AskVersion();
    ASSERT_TRUE(box.identificationSucceeded);
    EXPECT_EQ(box.typeName, "FenraK");
    EXPECT_EQ(box.controller.main, 2);
    EXPECT_EQ(box.controller.sub, 7);

    std::uint8_t value = 0;
    EXPECT_EQ(WriteEepromByte(link, box.answerCode, 100, 0x5A), eeprom::kSuccess);
    EXPECT_EQ(ReadEepromByte(link, box.answerCode, 100, value), eeprom::kSuccess);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(ReadEepromByte(link, box.answerCode, 1170, value), eeprom::kSuccess);
    EXPECT_EQ(value, 0x40) << "the low byte of serial number 123456";
}

// The fast link waits on the port for each reply's bytes, here as they come
// one character time apart; the answers are the same.
TEST_F(QtSerialPortOnBoxsim, TheFastLinkReadsTheSameAnswersOffARealLine) {
    device = startBox({"--family", "fenrak", "--controller", "2.7.1", "--serial", "123456",
                       "--no-stdin", "--line-model"});
    ASSERT_FALSE(device.empty());
    port.requestLowLatency();
    ASSERT_TRUE(port.open(3));
    EXPECT_EQ(port.latencyAdvice(), "") << "a pseudo-terminal has no latency timer";
    link.setTiming(LinkTiming::Fast);

    queries.AskVersion();
    ASSERT_TRUE(box.identificationSucceeded);
    EXPECT_EQ(box.typeName, "FenraK");
    std::uint8_t value = 0;
    for (int address = 100; address < 110; ++address) {
        const auto written = static_cast<std::uint8_t>(address * 7);
        EXPECT_EQ(WriteEepromByte(link, box.answerCode, address, written), eeprom::kSuccess);
        EXPECT_EQ(ReadEepromByte(link, box.answerCode, address, value), eeprom::kSuccess);
        EXPECT_EQ(value, written);
    }
    EXPECT_EQ(ReadEepromByte(link, box.answerCode, 1170, value), eeprom::kSuccess);
    EXPECT_EQ(value, 0x40) << "the low byte of serial number 123456";
}

TEST_F(QtSerialPortOnBoxsim, FindsTheBoxAgainAfterTheSimulatorRestarts) {
    const std::string link = dir.file("box");
    device = startBox({"--link", link, "--no-stdin"});
    ASSERT_EQ(device, link);
    ASSERT_TRUE(port.open(1));
    queries.AskVersion();
    ASSERT_TRUE(box.identificationSucceeded);

    stopBox(); // the pseudo-terminal is gone
    queries.AskVersion();
    EXPECT_FALSE(box.identificationSucceeded);
    EXPECT_EQ(box.controller.sub, kNoController);

    startBox({"--link", link, "--family", "tms", "--controller", "1.40", "--no-stdin"});
    bool found = false;
    for (int tick = 0; tick < 5 && !found; ++tick) {
        queries.AskVersion();
        found = box.identificationSucceeded;
    }
    EXPECT_TRUE(found) << "the port reopens the device once it is back";
    EXPECT_EQ(box.typeName, "TMS-TMB");
}

// Two stations mapped to one line under two names (the simulator's link and
// its pseudo-terminal; a by-id link and /dev/ttyUSB0 alike) would program one
// box at once. The second open fails as busy under any name, root included,
// and the line is free again once the first station closes it.
TEST_F(QtSerialPortOnBoxsim, OneDeviceOpensOnceWhateverItsName) {
    const std::string link = dir.file("box");
    device = startBox({"--link", link, "--no-stdin"});
    ASSERT_EQ(device, link);
    const std::string realDevice = DeviceLock::realDevicePath(link);
    ASSERT_NE(realDevice, link);

    ASSERT_TRUE(port.open(1));
    for (const std::string& name : {link, realDevice}) {
        QtSerialPort second{[&name](int) { return name; }};
        EXPECT_FALSE(second.open(2)) << name;
    }
    QtSerialPort sameStation{[&link](int) { return link; }};
    EXPECT_FALSE(sameStation.open(1)) << "a second port object of the same process";

    port.close();
    QtSerialPort next{[&realDevice](int) { return realDevice; }};
    EXPECT_TRUE(next.open(2));
}

// A device that streams without pause (a wrong device, a runaway box): a
// take that finds more than a reply could ever hold fails and drops it all,
// so nothing piles up however long the stream runs.
TEST_F(QtSerialPortOnBoxsim, ATakeOverTheLimitFailsAndDropsWhatWaits) {
    device = startBox({"--flood", "--silent", "--no-stdin"});
    ASSERT_FALSE(device.empty());
    ASSERT_TRUE(port.open(1));
    clock.sleep(600); // the box sends about a byte a millisecond

    Bytes received;
    EXPECT_FALSE(port.takeReceived(received));
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(port.takeReceived(received)) << "dropped, not carried into the next take";
    EXPECT_LE(received.size(), kReceiveLimit);
}

// The start-up probe of another station, or of this one under a second name
// of the line, only asks: the line in use keeps its reply.
TEST_F(QtSerialPortOnBoxsim, TheProbeLeavesALineInUseAlone) {
    const std::string link = dir.file("box");
    device = startBox({"--link", link, "--no-stdin"});
    ASSERT_EQ(device, link);
    const std::string realDevice = DeviceLock::realDevicePath(link);
    const std::string missing = dir.file("no-such-device");
    QtSerialPort other{[&](int com) { return com == 1 ? link : com == 2 ? realDevice : missing; }};
    EXPECT_EQ(other.probe(1), PortPresence::Free);
    EXPECT_EQ(other.probe(3), PortPresence::Missing);

    ASSERT_TRUE(port.open(1));
    ASSERT_TRUE(port.write({0x22, 0x80, 0x00, 0xA2}));
    clock.sleep(100); // the reply is waiting now
    EXPECT_EQ(other.probe(1), PortPresence::Busy);
    EXPECT_EQ(other.probe(2), PortPresence::Busy);
    EXPECT_FALSE(other.isOpen());

    Bytes received;
    ASSERT_TRUE(port.takeReceived(received));
    EXPECT_FALSE(received.empty()) << "the reply was not flushed away";
}

TEST_F(QtSerialPortOnBoxsim, AMissingDeviceDoesNotOpen) {
    device = dir.file("no-such-device");
    EXPECT_FALSE(port.open(1));
    Bytes received;
    EXPECT_FALSE(port.write({0x22, 0x80, 0x00, 0xA2}));
    EXPECT_FALSE(port.takeReceived(received));
}

} // namespace
} // namespace tavrinel

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
