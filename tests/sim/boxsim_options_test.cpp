/*
 * Checks ParseBoxsimOptions, which reads a getopt-style argc/argv into BoxsimOptions. The options
 * cover the box configuration, production values, files, the line model and fault settings.
 * CommandLine builds the writable argv from strings, and Parse wraps it for a single call. Bad
 * command lines must return false with an error naming the offending option. BoxsimUsage must
 * mention every option.
 */
#include "sim/boxsim_options.h"
#include "tests/support/case_name.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrinel::sim {
namespace {

// getopt wants writable argument strings.
struct CommandLine {
    // argv[0] is a fixed program name. All strings are stored before any pointer is taken, so the
    // m_argv entries point into buffers that no later insert moves; the final nullptr ends argv.
    explicit CommandLine(const std::vector<std::string>& arguments) {
        m_strings.push_back("tavrinel-boxsim");
        m_strings.insert(m_strings.end(), arguments.begin(), arguments.end());
        for (std::string& text : m_strings)
            m_argv.push_back(text.data());
        m_argv.push_back(nullptr);
    }
    // Copying is deleted because m_argv points into this object's own m_strings.
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // The trailing nullptr is not counted in argc.
    int argc() const { return static_cast<int>(m_argv.size()) - 1; }
    char** argv() { return m_argv.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_argv;
};

// The CommandLine lives only for this call; the parsed values land in options and error.
bool Parse(const std::vector<std::string>& arguments, BoxsimOptions& options, std::string& error) {
    CommandLine line(arguments);
    return ParseBoxsimOptions(line.argc(), line.argv(), options, error);
}

TEST(BoxsimOptions, TheBoxAndItsValues) {
    BoxsimOptions options;
    std::string error;
    // Short options (-c) and the --name=value form are both accepted, and "-" is taken as a plain
    // value for the frame log.
    ASSERT_TRUE(Parse({"--family",
                       "FenraK",
                       "-c",
                       "2.7.1",
                       "--lock-password",
                       "secret7",
                       "--serial",
                       "123456",
                       "--order=12345",
                       "--test-values",
                       "1,2,3,4,5",
                       "--voltage",
                       "100",
                       "--temperature",
                       "0x0014",
                       "--boot-ms",
                       "300",
                       "--eeprom",
                       "in.bin",
                       "--dump",
                       "out.bin",
                       "--frame-log",
                       "-",
                       "--link",
                       "/tmp/box",
                       "--deaf-to-writes-ms",
                       "150",
                       "--no-stdin"},
                      options, error))
        << error;
    EXPECT_EQ(options.box.type, BoxType::FenraK);
    EXPECT_EQ(options.box.controller, (FirmwareVersion{2, 7, 1}));
    EXPECT_EQ(options.box.lockPassword, "secret7");
    EXPECT_EQ(options.serialNumber, 123456u);
    EXPECT_EQ(options.orderNumber, 12345);
    EXPECT_EQ(options.testValues, (std::array<std::uint8_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(options.box.measurement[measurement::kVoltage], 100);
    EXPECT_EQ(options.box.measurement[measurement::kTemperatureLow], 0x14);
    EXPECT_EQ(options.box.bootMs, 300);
    EXPECT_EQ(options.box.deafToWritesMs, 150);
    EXPECT_EQ(options.eepromFile, "in.bin");
    EXPECT_EQ(options.dumpFile, "out.bin");
    EXPECT_EQ(options.frameLogFile, "-");
    EXPECT_EQ(options.linkPath, "/tmp/box");
    EXPECT_FALSE(options.readStdin);
}

// These arguments set every fault field at once; the default test below shows that none of them is
// set unless asked.
TEST(BoxsimOptions, Faults) {
    BoxsimOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--seed",
                       "42",
                       "--drop-rate",
                       "0.1",
                       "--bad-check-rate",
                       "0.2",
                       "--garbage-rate",
                       "0.05",
                       "--late-rate",
                       "0.3",
                       "--late-ms",
                       "60-70",
                       "--duplicate-rate",
                       "0.01",
                       "--split-rate",
                       "0.02",
                       "--split-ms",
                       "35-50",
                       "--merge-rate",
                       "0.03",
                       "--lost-request-rate",
                       "0.04",
                       "--stuck",
                       "16,968-969",
                       "--stuck",
                       "20",
                       "--silent",
                       "--unplug-after",
                       "50",
                       "--flood"},
                      options, error))
        << error;
    const FaultSettings& f = options.faults;
    EXPECT_EQ(f.seed, 42u);
    EXPECT_EQ(f.dropRate, 0.1);
    EXPECT_EQ(f.badCheckRate, 0.2);
    EXPECT_EQ(f.garbageRate, 0.05);
    EXPECT_EQ(f.lateRate, 0.3);
    EXPECT_EQ(f.lateMinMs, 60);
    EXPECT_EQ(f.lateMaxMs, 70);
    EXPECT_EQ(f.duplicateRate, 0.01);
    EXPECT_EQ(f.splitRate, 0.02);
    EXPECT_EQ(f.splitMinMs, 35);
    EXPECT_EQ(f.splitMaxMs, 50);
    EXPECT_EQ(f.mergeRate, 0.03);
    EXPECT_EQ(f.lostRequestRate, 0.04);
    // --stuck may be given more than once; its lists are appended in the order given, with ranges
    // expanded.
    EXPECT_EQ(f.stuckAddresses, (std::vector<int>{16, 968, 969, 20}));
    EXPECT_TRUE(f.silent);
    EXPECT_EQ(f.unplugAfterFrames, 50u);
    EXPECT_TRUE(f.flood);
}

TEST(BoxsimOptions, TheLineModelAndItsFaults) {
    BoxsimOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--line-model", "--eeprom-write-ms", "5", "--latency-ms", "3",
                       "--trailing-rate", "0.1", "--trailing-ms", "2-6"},
                      options, error))
        << error;
    // The line model, the EEPROM write time, the latency and the trailing faults are read
    // together.
    EXPECT_TRUE(options.lineModel);
    EXPECT_EQ(options.eepromWriteMs, 5);
    EXPECT_EQ(options.latencyMs, 3);
    EXPECT_EQ(options.faults.trailingRate, 0.1);
    EXPECT_EQ(options.faults.trailingMinMs, 2);
    EXPECT_EQ(options.faults.trailingMaxMs, 6);

    // Without arguments the line model is off and the EEPROM write time is 2.
    BoxsimOptions plain;
    ASSERT_TRUE(Parse({}, plain, error)) << error;
    EXPECT_FALSE(plain.lineModel) << "replies arrive whole unless asked";
    EXPECT_EQ(plain.eepromWriteMs, 2);
}

TEST(BoxsimOptions, AnEmptyLockPasswordStillLocks) {
    BoxsimOptions options;
    std::string error;
    // An empty argument still sets a password: lockPassword has a value, unlike the default below.
    ASSERT_TRUE(Parse({"--lock-password", ""}, options, error)) << error;
    EXPECT_EQ(options.box.lockPassword, "");
}

TEST(BoxsimOptions, DefaultsAreABoxOnTheBench) {
    BoxsimOptions options;
    std::string error;
    ASSERT_TRUE(Parse({}, options, error)) << error;
    EXPECT_EQ(options.box.type, BoxType::FenraSFenraB);
    // By default the box has no lock, no fault is enabled, standard input is read, the boot takes
    // 300 ms and writes are taken as soon as the boot ends.
    EXPECT_FALSE(options.box.lockPassword.has_value());
    EXPECT_FALSE(options.faults.any());
    EXPECT_TRUE(options.readStdin);
    EXPECT_EQ(options.box.bootMs, 300);
    EXPECT_EQ(options.box.deafToWritesMs, 0);
}

// The box is deaf after a restart because it boots: one time, by either name.
TEST(BoxsimOptions, TheRestartTimeIsTheBootTime) {
    BoxsimOptions options;
    std::string error;
    // --restart-ms writes the same bootMs field that --boot-ms does.
    ASSERT_TRUE(Parse({"--restart-ms", "700"}, options, error)) << error;
    EXPECT_EQ(options.box.bootMs, 700);
}

// A command line that must be refused, and text that the error message has to contain.
struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* mentioned; // the message must name what is wrong
};

class BadCommandLines : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLines, AreRefusedWithAMessage) {
    BoxsimOptions options;
    std::string error;
    EXPECT_FALSE(Parse(GetParam().arguments, options, error));
    EXPECT_NE(error.find(GetParam().mentioned), std::string::npos) << error;
}

// Refusals include a serial above 0xFFFFFF, rates above 1, a reversed range, a split time of 0, a
// stuck address of 0x9000 and an unplug count of 0. Also refused: fewer than five test values,
// unknown long and short options, a missing value and a leftover positional argument.
INSTANTIATE_TEST_SUITE_P(
    BoxsimOptions, BadCommandLines,
    ::testing::Values(BadCase{"Family", {"--family", "toaster"}, "--family"},
                      BadCase{"Controller", {"--controller", "1"}, "--controller"},
                      BadCase{"Serial", {"--serial", "16777216"}, "--serial"},
                      BadCase{"DropRate", {"--drop-rate", "2"}, "--drop-rate"},
                      BadCase{"LateMs", {"--late-ms", "80-40"}, "--late-ms"},
                      BadCase{
                          "LostRequestRate", {"--lost-request-rate", "1.5"}, "--lost-request-rate"},
                      BadCase{"SplitMs", {"--split-ms", "0"}, "--split-ms"},
                      BadCase{"Stuck", {"--stuck", "0x9000"}, "--stuck"},
                      BadCase{"EepromWriteMs", {"--eeprom-write-ms", "x"}, "--eeprom-write-ms"},
                      BadCase{"TrailingRate", {"--trailing-rate", "3"}, "--trailing-rate"},
                      BadCase{"UnplugAfter", {"--unplug-after", "0"}, "--unplug-after"},
                      BadCase{"TestValues", {"--test-values", "1,2"}, "--test-values"},
                      BadCase{"UnknownLong", {"--bogus"}, "--bogus"},
                      BadCase{"UnknownShort", {"-x"}, "-x"},
                      BadCase{"MissingValue", {"--family"}, "--family"},
                      BadCase{"Leftover", {"leftover"}, "leftover"}),
    testing::kCaseNameOfRow);

TEST(BoxsimOptions, UsageNamesEveryOption) {
    // Every option string must appear in the usage text, including --help, --version and
    // --restart-ms.
    const std::string usage = BoxsimUsage("tavrinel-boxsim");
    for (const char* option : {"--family",         "--controller",
                               "--lock-password",  "--eeprom",
                               "--dump",           "--frame-log",
                               "--link",           "--serial",
                               "--order",          "--test-values",
                               "--voltage",        "--temperature",
                               "--boot-ms",        "--latency-ms",
                               "--restart-ms",     "--deaf-to-writes-ms",
                               "--seed",           "--drop-rate",
                               "--bad-check-rate", "--garbage-rate",
                               "--late-rate",      "--late-ms",
                               "--stuck",          "--silent",
                               "--unplug-after",   "--flood",
                               "--no-stdin",       "--help",
                               "--version",        "--duplicate-rate",
                               "--split-rate",     "--split-ms",
                               "--merge-rate",     "--lost-request-rate",
                               "--line-model",     "--eeprom-write-ms",
                               "--trailing-rate",  "--trailing-ms"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
} // namespace tavrinel::sim
