/*
 * Checks a bench console and the value parsers behind it. Each test sends text lines through
 * RunConsoleCommand to the single BoxModel that its fixture owns. It then checks the returned
 * ConsoleOutcome (failed, quit, lineInterrupted and text) and reads the box's own state to confirm
 * the command took effect. The later tests cover the EEPROM image reader and dump writer on disk,
 * and the parsers from box_values.h used directly, listing spellings they accept and refuse.
 */
#include "link/frame.h"
#include "sim/box_console.h"
#include "sim/box_values.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

#include <cctype>

#include <gtest/gtest.h>

namespace tavrinel::sim {
namespace {

// Every TEST_F gets a fresh default BoxModel, and run passes the same constant 1000 as the third
// argument of each RunConsoleCommand call.
class Console : public ::testing::Test {
protected:
    ConsoleOutcome run(std::string_view line) { return RunConsoleCommand(line, box, 1000); }
    BoxModel box;
};

TEST_F(Console, LockAndUnlock) {
    EXPECT_FALSE(run("lock 123456789").failed);
    EXPECT_TRUE(box.isLocked());
    EXPECT_EQ(box.lockPassword(), "123456789");
    // In box_model_test 0x31C3 is the checksum of "123456789", so a reply starting 0xC3 shows that
    // the box checks the password the console just set.
    EXPECT_EQ(box.exchange(MakeFrame({0x91, 0x31, 0xC3}))[0], 0xC3);

    // Leading blanks, trailing blanks and the carriage return are stripped, but the blanks between
    // words stay in the password.
    run("lock   two words  \r");
    EXPECT_EQ(box.lockPassword(), "two words") << "inner blanks kept, line end cut";
    // A bare "lock" still locks, with an empty password; only "unlock" leaves lockPassword with no
    // value at all.
    run("lock");
    EXPECT_EQ(box.lockPassword(), "");
    EXPECT_TRUE(box.isLocked());

    run("unlock");
    EXPECT_FALSE(box.isLocked());
    EXPECT_FALSE(box.lockPassword().has_value());
}

// Both directions report lineInterrupted, not only the unplug.
TEST_F(Console, UnplugAndPlugInterruptTheLine) {
    const ConsoleOutcome unplugged = run("unplug");
    EXPECT_TRUE(unplugged.lineInterrupted);
    EXPECT_FALSE(box.isPluggedIn());
    EXPECT_TRUE(run("plug").lineInterrupted);
    EXPECT_TRUE(box.isPluggedIn());
}

// The settings made before the swap (voltage, boot time, deaf time and frame log) are what the
// fresh box must inherit.
TEST_F(Console, SwapPutsAFreshBoxOnTheLineWithTheBenchSettings) {
    box.setSerialNumber(77);
    box.setVoltageRaw(100);
    box.setBootMs(200);
    box.setDeafToWritesMs(100);
    bool logged = false;
    box.setFrameLog([&logged](const LogEntry&) { logged = true; });

    const ConsoleOutcome outcome = run("swap fenrak 2.7.1");
    EXPECT_FALSE(outcome.failed) << outcome.text;
    EXPECT_TRUE(outcome.lineInterrupted);
    EXPECT_EQ(box.type(), BoxType::FenraK);
    EXPECT_EQ(box.controller(), (FirmwareVersion{2, 7, 1}));
    // The serial does not carry over: the new box reads 0xFFFFFF, the largest 24-bit value the
    // console accepts.
    EXPECT_EQ(box.serialNumber(), 0xFFFFFFu);
    EXPECT_EQ(box.measurementBlock()[measurement::kVoltage], 100);
    EXPECT_EQ(box.bootMs(), 200);
    EXPECT_EQ(box.deafToWritesMs(), 100);
    // Reset here so that the check below sees only a frame exchanged after the swap.
    logged = false;
    box.exchange(frames::kIdentification);
    EXPECT_TRUE(logged) << "the log goes on with the new box";
}

// One console line and whether RunConsoleCommand must report it as failed.
struct SettingCase {
    const char* line;
    bool failed;
};

class ConsoleLines : public Console, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(ConsoleLines, AreAcceptedOrRefusedWithAMessage) {
    const ConsoleOutcome outcome = run(GetParam().line);
    EXPECT_EQ(outcome.failed, GetParam().failed) << outcome.text;
    // Accepted and refused lines alike must produce some text.
    EXPECT_FALSE(outcome.text.empty());
}

// The voltage limit is 255 and a value must be given. Temperature takes hex and refuses 70000,
// which is above 0xFFFF. Serial stops at 16777215 (0xFFFFFF). Swap needs both a family and a
// firmware whose parts are at most 255, and dump needs a path.
INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleLines,
    ::testing::Values(SettingCase{"voltage 100", false}, SettingCase{"voltage 256", true},
                      SettingCase{"voltage", true}, SettingCase{"temperature 0x0014", false},
                      SettingCase{"temperature 70000", true}, SettingCase{"serial 16777215", false},
                      SettingCase{"serial 16777216", true}, SettingCase{"order 12345", false},
                      SettingCase{"order -1", true}, SettingCase{"swap", true},
                      SettingCase{"swap fenrak", true}, SettingCase{"swap toaster 1.2", true},
                      SettingCase{"swap tms 1.300", true}, SettingCase{"dump", true},
                      SettingCase{"frobnicate", true}, SettingCase{"help", false},
                      SettingCase{"status", false}),
    testing::CaseNamedBy([](const SettingCase& c) { return c.line; }));

TEST_F(Console, SettingsReachTheBox) {
    run("voltage 100");
    run("temperature 0x0014");
    run("serial 123456");
    run("order 12345");
    EXPECT_EQ(box.measurementBlock()[measurement::kVoltage], 100);
    // The temperature 0x0014 lands in the low temperature byte as 0x14.
    EXPECT_EQ(box.measurementBlock()[measurement::kTemperatureLow], 0x14);
    EXPECT_EQ(box.serialNumber(), 123456u);
    EXPECT_EQ(box.orderNumber(), 12345);
}

TEST_F(Console, QuitAndEmptyLines) {
    EXPECT_TRUE(run("quit").quit);
    EXPECT_TRUE(run("exit").quit);
    // A line of blanks is neither a failure nor a quit, and it yields no text.
    const ConsoleOutcome empty = run("   ");
    EXPECT_FALSE(empty.quit);
    EXPECT_FALSE(empty.failed);
    EXPECT_TRUE(empty.text.empty());
}

TEST_F(Console, StatusTellsTheBoxAndItsState) {
    box.lock("abc");
    box.setOrderNumber(12345);
    box.setSerialNumber(123456);
    const std::string status = run("status").text;
    // No family or firmware was set, so these strings describe the default box.
    EXPECT_NE(status.find("FenraS-FenraB"), std::string::npos) << status;
    EXPECT_NE(status.find("3.20.1"), std::string::npos);
    EXPECT_NE(status.find("locked"), std::string::npos);
    EXPECT_NE(status.find("serial number 123456"), std::string::npos);
    EXPECT_NE(status.find("order number 12345"), std::string::npos);
}

TEST_F(Console, DumpWritesTheWholeEepromThatLoadsBackIdentically) {
    testing::TempDir dir;
    // Bytes at 0 and 2048 are set so that the image has known content at both ends of the checked
    // range.
    box.setEepromByte(0, 0x12);
    box.setEepromByte(2048, 0x34);
    const std::string path = dir.file("box.bin");
    EXPECT_FALSE(run("dump " + path).failed);

    Bytes image;
    std::string error;
    ASSERT_TRUE(ReadEepromImage(path, image, error)) << error;
    ASSERT_EQ(image.size(), static_cast<std::size_t>(eepromlayout::kSize));
    BoxModel other;
    // Zero-filling first means any byte the load failed to write would differ from the source box.
    other.fillEeprom(0);
    ASSERT_TRUE(other.loadEeprom(image));
    EXPECT_TRUE(std::equal(other.eeprom().begin(), other.eeprom().end(), box.eeprom().begin()));
}

TEST(EepromImage, ReportsMissingAndOversizedFiles) {
    testing::TempDir dir;
    Bytes image;
    std::string error;
    EXPECT_FALSE(ReadEepromImage(dir.file("missing.bin"), image, error));
    // The error must name the missing file.
    EXPECT_NE(error.find("missing.bin"), std::string::npos);

    // One byte more than eepromlayout::kSize must be refused, with "larger" in the message.
    testing::WriteFileBytes(dir.file("big.bin"), std::string(eepromlayout::kSize + 1, 'x'));
    EXPECT_FALSE(ReadEepromImage(dir.file("big.bin"), image, error));
    EXPECT_NE(error.find("larger"), std::string::npos);

    BoxModel box;
    // A dump into a directory that does not exist must fail rather than succeed silently.
    EXPECT_FALSE(WriteEepromDump(box, dir.file("no/such/dir/box.bin"), error));
}

// --- Values as typed ---

TEST(Values, FamiliesByNameOrShortName) {
    // Family names match regardless of case, and short forms such as "tms" and "fenrasp" work;
    // "Fenra", a prefix of three families, is refused.
    EXPECT_EQ(ParseBoxType("TMS-TMB"), BoxType::TmsTmb);
    EXPECT_EQ(ParseBoxType("fenras-fenrab"), BoxType::FenraSFenraB);
    EXPECT_EQ(ParseBoxType("FenraK"), BoxType::FenraK);
    EXPECT_EQ(ParseBoxType("fenrasp"), BoxType::FenraSPOlvin);
    EXPECT_EQ(ParseBoxType("tms"), BoxType::TmsTmb);
    EXPECT_EQ(ParseBoxType(""), std::nullopt);
    EXPECT_EQ(ParseBoxType("Fenra"), std::nullopt);
}

TEST(Values, Firmware) {
    // A firmware has two or three dot-separated parts, each from 0 to 255, and a missing third
    // part becomes 0.
    EXPECT_EQ(ParseFirmware("1.42"), (FirmwareVersion{1, 42, 0}));
    EXPECT_EQ(ParseFirmware("1.42.3"), (FirmwareVersion{1, 42, 3}));
    for (const char* bad : {"", "1", "1.", ".2", "1.2.3.4", "1.256", "a.b", "1.-2"})
        EXPECT_EQ(ParseFirmware(bad), std::nullopt) << bad;
}

TEST(Values, NumbersRatesAndLists) {
    // ParseNumber takes decimal or 0x hex and refuses values above its second argument (968 >
    // 967). It also refuses a bare "0x", trailing letters and anything that overflows.
    EXPECT_EQ(ParseNumber("0x3C8", 0xFFFF), 968u);
    EXPECT_EQ(ParseNumber("968", 967), std::nullopt);
    EXPECT_EQ(ParseNumber("0x", 10), std::nullopt);
    EXPECT_EQ(ParseNumber("12a", 1000), std::nullopt);
    EXPECT_EQ(ParseNumber("99999999999999999999", 0xFFFFFFFF), std::nullopt);

    // A rate is a plain decimal from 0 to 1 inclusive, with an optional leading digit. Commas,
    // exponents, signs and values above 1 are refused.
    EXPECT_EQ(ParseRate("0.25"), 0.25);
    EXPECT_EQ(ParseRate("1"), 1.0);
    EXPECT_EQ(ParseRate(".5"), 0.5);
    for (const char* bad : {"", ".", "1.5", "-0.1", "0,5", "1e-2", "0.1.2"})
        EXPECT_EQ(ParseRate(bad), std::nullopt) << bad;

    // Entries are separated by commas, ranges are inclusive and hex is allowed: 0x3D0 is 976. A
    // reversed range, a trailing comma and 0x8000 are refused.
    EXPECT_EQ(ParseAddressList("16,968-970,0x3D0"), (std::vector<int>{16, 968, 969, 970, 976}));
    for (const char* bad : {"", "16,", "970-968", "0x8000", "0-32767"})
        EXPECT_EQ(ParseAddressList(bad), std::nullopt) << bad;

    // A single number gives a range from that number to itself, and a reversed range is refused.
    EXPECT_EQ(ParseMsRange("60"), (std::pair{60, 60}));
    EXPECT_EQ(ParseMsRange("55-75"), (std::pair{55, 75}));
    EXPECT_EQ(ParseMsRange("75-55"), std::nullopt);

    // Test values are exactly five bytes, each at most 255.
    EXPECT_EQ(ParseTestValues("1,2,3,4,255"), (std::array<std::uint8_t, 5>{1, 2, 3, 4, 255}));
    EXPECT_EQ(ParseTestValues("1,2,3,4"), std::nullopt);
    EXPECT_EQ(ParseTestValues("1,2,3,4,256"), std::nullopt);
}

} // namespace
} // namespace tavrinel::sim
