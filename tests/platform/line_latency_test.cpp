/*
 * Tests lowering a USB serial adapter's latency timer through a fake sysfs tree in a temporary
 * directory, and the advice text for a timer left high. TuneLineLatency gets no open descriptor,
 * so only the timer file is exercised.
 */
#include "platform/line_latency.h"
#include "tests/support/temp_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// A sysfs of our own: the adapter's timer where the kernel puts it, under
// usb-serial or under the tty's device.
TEST(LineLatency, AUsbAdaptersTimerIsLoweredToOneMillisecond) {
    // expectedMs is the timer after tuning, empty when no timer file is found; lowered says
    // whether a write happened.
    struct Case {
        const char* name;
        std::string timerDirectory; // below the sysfs root; empty: no timer
        std::string timer;
        std::optional<int> expectedMs;
        bool lowered;
        std::string leftInFile;
    };
    // Both sysfs places are searched. A timer of 16 or 8 is rewritten to 1, one already at 1 is
    // reported without a write, and with no timer there is nothing to read or change.
    const Case cases[] = {
        {"FTDI default", "bus/usb-serial/devices/ttyUSB0", "16\n", 1, true, "1\n"},
        {"under the tty's device", "class/tty/ttyUSB0/device", "8\n", 1, true, "1\n"},
        {"already fast", "bus/usb-serial/devices/ttyUSB0", "1\n", 1, false, "1\n"},
        {"no USB adapter", "", "", std::nullopt, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir sysfs;
        const fs::path timerFile = sysfs.path() / c.timerDirectory / "latency_timer";
        if (!c.timerDirectory.empty()) {
            fs::create_directories(timerFile.parent_path());
            WriteFileBytes(timerFile.string(), c.timer);
        }
        // The third argument is the root searched in place of /sys.
        const LineLatency latency = TuneLineLatency(-1, "/dev/ttyUSB0", sysfs.path().string());
        EXPECT_FALSE(latency.lowLatencyMode) << "no open terminal to ask";
        EXPECT_EQ(latency.latencyTimerMs, c.expectedMs);
        EXPECT_EQ(latency.timerLowered, c.lowered);
        // The advice stays empty when the timer ends at 1 or is absent.
        EXPECT_EQ(latency.advice, "");
        if (!c.timerDirectory.empty()) {
            EXPECT_EQ(ReadFileBytes(timerFile.string()), c.leftInFile);
        }
    }
}

TEST(LineLatency, ATimerThatStaysHighIsExplainedWithItsFix) {
    const std::string path = "/sys/bus/usb-serial/devices/ttyUSB1/latency_timer";
    // There is no advice at 1 ms. Above it, the text names the current value and the exact command
    // that writes 1 into that path.
    EXPECT_EQ(LatencyTimerAdvice(path, 1), "");
    const std::string advice = LatencyTimerAdvice(path, 16);
    EXPECT_NE(advice.find("16 ms"), std::string::npos) << advice;
    EXPECT_NE(advice.find("echo 1 > " + path), std::string::npos) << advice;
}

} // namespace
} // namespace tavrinel
