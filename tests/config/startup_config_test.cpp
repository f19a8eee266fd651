/*
 * Table-driven cases check the three value conversions and the Version.ini loader. The VersionFile
 * fixture gives each test its own temporary directory, and load() reads the settings from that
 * directory. Tests cover a missing file, complete and partial files, empty and failing values, and
 * unreadable input. Both the file's bytes after loading and the resulting StartupConfig are
 * checked.
 */
#include "config/startup_config.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

// Halves go to the even neighbour, so "2.5" gives 2 and "3.5" gives 4. "1 2" reads as 12, and
// "&H"/"&O" prefixes read hexadecimal and octal. Text with no digits gives 0, while results
// outside 0..255, such as 300, -1 or &HFFFF, give no value.
TEST(VersionValues, BytesTakeTheNumericPrefixRoundedHalfToEven) {
    struct Case {
        std::string text;
        std::optional<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"0", 0},     {"1", 1},     {"255", 255}, {"300", std::nullopt}, {"-1", std::nullopt},
        {"2.5", 2},   {"3.5", 4},   {"0.5", 0},   {"  12abc", 12},       {"1 2", 12},
        {"abc", 0},   {"&H1F", 31}, {"&h10", 16}, {"&O17", 15},          {"&HFFFF", std::nullopt},
        {"1e2", 100}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertIniByte(c.text), c.expected) << '"' << c.text << '"';
}

// Numbers count by zero or nonzero, so "-1" and "2.5" are true. Any other word or a trailing junk
// character gives no value.
TEST(VersionValues, BooleansByWordInAnyCaseOrByNumber) {
    struct Case {
        std::string text;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"True", true},   {"true", true},        {"TRUE", true},       {"False", false},
        {"false", false}, {"1", true},           {"-1", true},         {"2.5", true},
        {"0", false},     {"yes", std::nullopt}, {"1x", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertIniBoolean(c.text), c.expected) << '"' << c.text << '"';
}

// The result never fails: anything but the word Fast in some case, including empty text and
// "Faster", falls back to Spec.
TEST(VersionValues, LinkTimingIsFastOnlyWhenItSaysFast) {
    struct Case {
        std::string text;
        LinkTiming expected;
    };
    const Case cases[] = {
        {"Fast", LinkTiming::Fast},   {"fast", LinkTiming::Fast}, {"FAST", LinkTiming::Fast},
        {"Spec", LinkTiming::Spec},   {"", LinkTiming::Spec},     {"1", LinkTiming::Spec},
        {"Faster", LinkTiming::Spec}, {"True", LinkTiming::Spec},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertLinkTiming(c.text), c.expected) << '"' << c.text << '"';
}

class VersionFile : public ::testing::Test {
protected:
    std::string versionIni() const { return m_dir.file("Version.ini"); }
    void writeVersionIni(const std::string& content) const {
        testing::WriteFileBytes(versionIni(), content);
    }
    // Takes the directory, not the file path, and builds the file name itself.
    StartupConfig load() const { return LoadVersionSettings(m_dir.path().string()); }

    testing::TempDir m_dir;
};

// With no file present, loading creates it in CRLF lines and then uses those same defaults.
TEST_F(VersionFile, FirstStartWritesTheSevenDefaultsInOrder) {
    const StartupConfig config = load();
    EXPECT_EQ(testing::ReadFileBytes(versionIni()),
              "[SETTINGS]\r\nVersion=1\r\nTempmessen=1\r\nMessdatenauswertung=0\r\n"
              "SubVersion=False\r\nNoAcknowledge=False\r\nNoVerify=False\r\nAppType=0\r\n");
    EXPECT_FALSE(config.productionMode);
    EXPECT_TRUE(config.measureBoxValues);
    EXPECT_FALSE(config.keepLotRecords);
    EXPECT_FALSE(config.subVersion);
    EXPECT_FALSE(config.parallelProgramming);
    EXPECT_FALSE(config.noVerify);
    EXPECT_EQ(config.appType, AppType::Standard);
}

// Unlike the seven defaults, LinkTiming is never added to the file, and an empty LinkTiming is
// left empty rather than replaced.
TEST_F(VersionFile, LinkTimingIsReadButNeverWrittenBack) {
    const std::string complete =
        "[SETTINGS]\r\nVersion=1\r\nTempmessen=1\r\nMessdatenauswertung=0\r\n"
        "SubVersion=False\r\nNoAcknowledge=False\r\nNoVerify=False\r\nAppType=0\r\n";
    writeVersionIni(complete);
    EXPECT_EQ(load().linkTiming, LinkTiming::Spec);
    EXPECT_EQ(testing::ReadFileBytes(versionIni()), complete) << "absent stays absent";

    writeVersionIni(complete + "LinkTiming = Fast\r\n");
    EXPECT_EQ(load().linkTiming, LinkTiming::Fast);
    writeVersionIni(complete + "LinkTiming=\r\n");
    EXPECT_EQ(load().linkTiming, LinkTiming::Spec);
    EXPECT_EQ(testing::ReadFileBytes(versionIni()), complete + "LinkTiming=\r\n");
}

TEST_F(VersionFile, AnEmptyValueIsReplacedByItsDefault) {
    writeVersionIni("[SETTINGS]\r\nVersion=\r\nTempmessen=0\r\n");
    EXPECT_FALSE(load().productionMode);
    // The empty Version became 1, while the explicit Tempmessen=0 was kept.
    EXPECT_NE(testing::ReadFileBytes(versionIni()).find("Version=1\r\nTempmessen=0\r\n"),
              std::string::npos);
}

// Each key converts on its own. 300 does not fit a byte, so Version is 0, which means production
// mode. "yes" fails, so NoVerify is false. "-1" is true, and 2.5 rounds to 2, which is Automatic.
TEST_F(VersionFile, AFailedConversionLeavesZeroAndTheOtherKeysAreRead) {
    writeVersionIni("[SETTINGS]\r\nVersion=300\r\nTempmessen=0\r\nNoVerify=yes\r\n"
                    "SubVersion=-1\r\nAppType=2.5\r\nNoAcknowledge=0\r\nMessdatenauswertung=1\r\n");
    const StartupConfig config = load();
    EXPECT_TRUE(config.productionMode) << "300 does not fit: 0, production mode";
    EXPECT_FALSE(config.measureBoxValues);
    EXPECT_FALSE(config.noVerify);
    EXPECT_TRUE(config.subVersion);
    EXPECT_EQ(config.appType, AppType::Automatic);
    EXPECT_TRUE(config.keepLotRecords);
}

// Only 0 is production mode and only 1 switches the measured values and the
// lot records on; an AppType other than 1 and 2 is the standard tool.
TEST_F(VersionFile, OnlyTheDocumentedNumbersSwitchAVariant) {
    writeVersionIni("[SETTINGS]\r\nVersion=5\r\nTempmessen=2\r\nMessdatenauswertung=2\r\n"
                    "AppType=3\r\n");
    const StartupConfig config = load();
    EXPECT_FALSE(config.productionMode);
    EXPECT_FALSE(config.measureBoxValues);
    EXPECT_FALSE(config.keepLotRecords);
    EXPECT_EQ(config.appType, AppType::Standard);
}

TEST_F(VersionFile, GarbageGivesTheDefaultsWithoutACrash) {
    std::string binary;
    // The bytes come from a fixed formula, so a failure reproduces the same input.
    for (int i = 0; i < 2000; ++i)
        binary += static_cast<char>((i * 37 + 11) & 0xFF);
    writeVersionIni(binary);
    const StartupConfig config = load();
    EXPECT_FALSE(config.productionMode);
    EXPECT_EQ(config.appType, AppType::Standard);
}

TEST_F(VersionFile, EndlessLinesGiveTheDefaultsAndTheFileIsKept) {
    // 2 << 20 is 2097152 spaces with no line end after the value. The file is kept byte for byte
    // rather than rewritten with defaults.
    const std::string endless = "[SETTINGS]\r\nVersion=0" + std::string(2 << 20, ' ');
    writeVersionIni(endless);
    const StartupConfig config = load();
    EXPECT_FALSE(config.productionMode);
    EXPECT_EQ(testing::ReadFileBytes(versionIni()), endless);
}

} // namespace
} // namespace tavrinel
