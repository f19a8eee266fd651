// The simulator program as the tool meets it: a device path on the first
// line, a pseudo-terminal that answers frames, commands on standard input.

#include "link/frame.h"
#include "tests/support/boxsim_process.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

// Starts tavrinel-boxsim as a child process, reads the device path it prints first, opens that
// pseudo-terminal as a serial port and trades frames with it, while some tests also type commands
// on its standard input. Exchange writes one frame and polls for the answer until it has a byte
// count or reaches a deadline, so a silent box gives a short or empty answer instead of a hang.
// Each test ends by checking the exit status: 0 on a normal end, 1 when the link path is a regular
// file, and 2 for a bad command line.
constexpr int kPatienceMs = testing::kBoxsimPatienceMs;

// One running tavrinel-boxsim.
class Boxsim : public testing::BoxsimProcess {
public:
    explicit Boxsim(const std::vector<std::string>& arguments)
        : BoxsimProcess(TAVRINEL_BOXSIM_PATH, arguments) {}
};

// Opens the device as the tool opens a serial port.
int OpenDevice(const std::string& path) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal, and
    // O_NONBLOCK keeps read from blocking, so Exchange does all its waiting in poll.
    return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// Writes a frame and collects the answer until `expected` bytes came or the
// time is up.
Bytes Exchange(int fd, const Bytes& frame, std::size_t expected, int waitMs = kPatienceMs) {
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
        return {};
    Bytes answer;
    // There is one deadline for the whole answer: each poll gets only the time left, so bytes that
    // trickle in cannot stretch the wait past waitMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (answer.size() < expected) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd poller{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&poller, 1, static_cast<int>(left.count())) <= 0)
            break;
        std::uint8_t chunk[64];
        // A non-blocking read may return -1 with nothing to take; it adds nothing and the loop
        // polls again.
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count > 0)
            answer.insert(answer.end(), chunk, chunk + count);
    }
    return answer;
}

TEST(BoxsimProgram, AnswersTheIdentificationOnItsDevice) {
    Boxsim boxsim({"--family", "fenrak", "--controller", "2.7.1", "--no-stdin"});
    ASSERT_TRUE(boxsim.started());
    const std::string device = boxsim.readLine();
    ASSERT_FALSE(device.empty());

    const int fd = OpenDevice(device);
    ASSERT_GE(fd, 0) << device;
    // The last byte is the XOR of the others, as the read check below spells out: 0xE9 ^ 0x80 ^
    // 0x00 ^ 0x07 ^ 0x02 = 0x6C.
    EXPECT_EQ(Exchange(fd, frames::kIdentification, 6),
              (Bytes{0xE9, 0x80, 0x00, 0x07, 0x02, 0x6C}));
    close(fd);
    EXPECT_EQ(boxsim.terminate(), 0);
}

// The line model changes when the bytes come, never which bytes.
TEST(BoxsimProgram, WithTheLineModelItAnswersTheSameBytes) {
    Boxsim boxsim({"--family", "fenrak", "--controller", "2.7.1", "--no-stdin", "--line-model",
                   "--eeprom-write-ms", "3"});
    ASSERT_TRUE(boxsim.started());
    const std::string device = boxsim.readLine();
    ASSERT_FALSE(device.empty());

    const int fd = OpenDevice(device);
    ASSERT_GE(fd, 0) << device;
    EXPECT_EQ(Exchange(fd, frames::kIdentification, 6),
              (Bytes{0xE9, 0x80, 0x00, 0x07, 0x02, 0x6C}));
    // The write at address 16 is acknowledged with 0xE9, 0x10 and their XOR 0xF9, and the
    // following read must return the written bytes despite the 3 ms EEPROM write time.
    EXPECT_EQ(Exchange(fd, WriteRequest(16, {0x5A, 0x5B}), 3), (Bytes{0xE9, 0x10, 0xF9}));
    EXPECT_EQ(Exchange(fd, ReadRequest(command::kRead2, 16), 6),
              (Bytes{0xE9, 0x00, 0x10, 0x5A, 0x5B, 0xE9 ^ 0x10 ^ 0x5A ^ 0x5B}));
    close(fd);
    EXPECT_EQ(boxsim.terminate(), 0);
}

TEST(BoxsimProgram, KeepsItsLinkAndDumpAcrossTheToolClosingThePort) {
    testing::TempDir dir;
    const std::string link = dir.file("tavrinel-box");
    const std::string dump = dir.file("box.bin");
    Boxsim boxsim({"--link", link, "--dump", dump, "--serial", "123456", "--no-stdin"});
    ASSERT_EQ(boxsim.readLine(), link);
    ASSERT_TRUE(std::filesystem::is_symlink(link));

    int fd = OpenDevice(link);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Exchange(fd, WriteRequest(16, {0x5A}), 3), (Bytes{0xC3, 0x10, 0xD3}));
    close(fd);
    // The tool closes and reopens its port: the box is still there.
    fd = OpenDevice(link);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Exchange(fd, ReadRequest(command::kRead1, 16), 5),
              (Bytes{0xC3, 0x00, 0x10, 0x5A, 0x89}));
    close(fd);

    EXPECT_EQ(boxsim.terminate(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)))
        << "the link is removed on exit";
    const std::string image = testing::ReadFileBytes(dump);
    // Read after exit, the dump holds 0x8000 = 32768 bytes, with the byte written over the link at
    // offset 16 and a byte of the --serial value at offset 1170.
    ASSERT_EQ(image.size(), 0x8000u);
    EXPECT_EQ(static_cast<std::uint8_t>(image[16]), 0x5A);
    EXPECT_EQ(static_cast<std::uint8_t>(image[1170]), 0x40) << "serial number 123456";
}

TEST(BoxsimProgram, ReplacesAStaleLinkButNothingElse) {
    testing::TempDir dir;
    const std::string link = dir.file("tavrinel-box");
    // A symlink to a missing device is stale, so the program may replace it and point it at its
    // own device.
    std::filesystem::create_symlink("/dev/pts/no-such-device", link);
    {
        Boxsim boxsim({"--link", link, "--no-stdin"});
        ASSERT_EQ(boxsim.readLine(), link);
        const int fd = OpenDevice(link);
        ASSERT_GE(fd, 0) << "the link points at the new device";
        close(fd);
        EXPECT_EQ(boxsim.terminate(), 0);
    }
    // A regular file at the link path is refused with status 1 and left with its contents.
    testing::WriteFileBytes(link, "not a link");
    Boxsim refused({"--link", link, "--no-stdin"});
    EXPECT_EQ(refused.waitForExit(), 1);
    EXPECT_EQ(testing::ReadFileBytes(link), "not a link");
}

TEST(BoxsimProgram, CommandsOnStandardInputChangeTheBox) {
    Boxsim boxsim({});
    const std::string device = boxsim.readLine();
    const int fd = OpenDevice(device);
    ASSERT_GE(fd, 0) << device;

    EXPECT_NE(boxsim.command("lock 123456789").find("locked"), std::string::npos);
    EXPECT_EQ(Exchange(fd, frames::kFlushProbe, 6)[0], answer::kLocked);
    EXPECT_EQ(Exchange(fd, MakeFrame({0x91, 0x31, 0xC3}), 4), (Bytes{0xC3, 0x31, 0xC3, 0x31}));

    EXPECT_NE(boxsim.command("unplug").find("unplugged"), std::string::npos);
    // The short 200 ms wait keeps this expected silence from using up the full patience.
    EXPECT_EQ(Exchange(fd, frames::kIdentification, 6, 200), Bytes{});
    EXPECT_NE(boxsim.command("swap tms 1.36").find("TMS-TMB"), std::string::npos);
    EXPECT_EQ(Exchange(fd, frames::kIdentification, 6),
              (Bytes{0xAA, 0x80, 0x00, 0x24, 0x01, 0x0F}));

    // Standard input from a pipe ends: the box stays on the line.
    boxsim.closeStdin();
    // The pause gives the program time to see the end of its input before it is checked to be
    // still running.
    usleep(100 * 1000);
    EXPECT_TRUE(boxsim.running());
    EXPECT_EQ(Exchange(fd, frames::kIdentification, 6).size(), 6u);
    close(fd);
    EXPECT_EQ(boxsim.terminate(), 0);
}

TEST(BoxsimProgram, QuitEndsIt) {
    Boxsim boxsim({});
    ASSERT_FALSE(boxsim.readLine().empty());
    boxsim.command("quit");
    EXPECT_EQ(boxsim.waitForExit(), 0);
}

TEST(BoxsimProgram, AWrongCommandLineEndsWithUsageStatus) {
    Boxsim boxsim({"--family", "toaster"});
    EXPECT_EQ(boxsim.waitForExit(), 2);
}

} // namespace
} // namespace tavrinel
