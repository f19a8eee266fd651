/*
 * Tests the private-profile reader and writer, first on text alone and then through files.
 * ReadProfileStringFromText and WriteProfileStringToText are driven by tables of input and
 * expected output. The file tests check round trips, damaged, oversized and unreadable files, and
 * concurrent writers. They also check that ReplaceFileContent writes through no planted link and
 * leaves a fixed mode, and that a linked profile is never rewritten.
 */
#include "platform/file_replace.h"
#include "platform/private_profile.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

// Every row reads with "<default>" as the default, so a missing key can be told apart from an
// empty value.
struct ReadCase {
    const char* name;
    std::string text;
    std::string section;
    std::string key;
    std::string expected;
};

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, DeliversTheValueAsPrivateProfileReadingDoes) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(ReadProfileStringFromText(c.text, c.section, c.key, "<default>"), c.expected);
}

// Among the rows, only the outer pair of quotes goes, so ""quoted"" gives "quoted" with its inner
// quotes. A lone quote stays, the first of two equal keys wins, a NUL ends the value, and a
// 300-character value comes back cut to 254.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"plain", "[SETTINGS]\r\nVersion=1\r\n", "SETTINGS", "Version", "1"},
        ReadCase{"section and key ignore case", "[settings]\nVERSION=7\n", "SETTINGS", "version",
                 "7"},
        ReadCase{"blanks trimmed", "[S]\n  Key \t=   some value  \r\n", "S", "Key", "some value"},
        ReadCase{"one pair of double quotes removed", "[S]\nKey=\"\"quoted\"\"\n", "S", "Key",
                 "\"quoted\""},
        ReadCase{"single quotes removed", "[S]\nKey='x y'\n", "S", "Key", "x y"},
        ReadCase{"unmatched quote kept", "[S]\nKey=\"abc\n", "S", "Key", "\"abc"},
        ReadCase{"empty value is empty", "[S]\nKey=\n", "S", "Key", ""},
        ReadCase{"missing key gives default", "[S]\nOther=1\n", "S", "Key", "<default>"},
        ReadCase{"missing section gives default", "[T]\nKey=1\n", "S", "Key", "<default>"},
        ReadCase{"key of another section not taken", "[T]\nKey=1\n[S]\nX=2\n", "S", "Key",
                 "<default>"},
        ReadCase{"comment line is no key", "[S]\n;Key=1\nKey=2\n", "S", "Key", "2"},
        ReadCase{"first of duplicate keys", "[S]\nKey=1\nKey=2\n", "S", "Key", "1"},
        ReadCase{"value up to first NUL", std::string("[S]\nKey=ab\0cd\n", 14), "S", "Key", "ab"},
        ReadCase{"no line break at end", "[S]\nKey=last", "S", "Key", "last"},
        ReadCase{"equals sign inside value", "[S]\nKey=a=b\n", "S", "Key", "a=b"},
        ReadCase{"at most 254 characters", "[S]\nKey=" + std::string(300, 'x') + "\n", "S", "Key",
                 std::string(254, 'x')}),
    testing::kCaseNameOfRow);

// Every row writes into section SETTINGS; before is the existing text and after is the whole
// expected result.
struct WriteCase {
    const char* name;
    std::string before;
    std::string key;
    std::string value;
    std::string after;
};

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOneLineAndKeepsTheRest) {
    const WriteCase& c = GetParam();
    EXPECT_EQ(WriteProfileStringToText(c.before, "SETTINGS", c.key, c.value), c.after);
}

// Traced from the rows: a rewritten line takes the key's spelling from the call and loses its
// trailing comment, while the header's case is kept. A new key goes right after the section's last
// key, before the blank line. A new section, and a line break added to an open last line, both use
// CRLF, but other lines keep their own endings.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(
        WriteCase{"new file", "", "Version", "1", "[SETTINGS]\r\nVersion=1\r\n"},
        WriteCase{"replace value in place",
                  "; station 4\r\n[Settings]\r\nversion = 3 ; old\r\nAppType=0\r\n", "Version", "1",
                  "; station 4\r\n[Settings]\r\nVersion=1\r\nAppType=0\r\n"},
        WriteCase{"add key after last key of section",
                  "[SETTINGS]\r\nVersion=1\r\n\r\n[OTHER]\r\nX=1\r\n", "Tempmessen", "1",
                  "[SETTINGS]\r\nVersion=1\r\nTempmessen=1\r\n\r\n[OTHER]\r\nX=1\r\n"},
        WriteCase{"add section at end", "[OTHER]\nX=1\n", "Version", "1",
                  "[OTHER]\nX=1\n[SETTINGS]\r\nVersion=1\r\n"},
        WriteCase{"line break added to open last line", "[SETTINGS]\r\nVersion=1", "AppType", "0",
                  "[SETTINGS]\r\nVersion=1\r\nAppType=0\r\n"},
        WriteCase{"unix line endings of other lines kept", "[SETTINGS]\nA=1\nB=2\n", "A", "9",
                  "[SETTINGS]\nA=9\nB=2\n"}),
    testing::kCaseNameOfRow);

// Keys appear in the order they were first written, with CRLF endings, and the lookup ignores
// case.
TEST(ProfileFile, WriteThenReadRoundTripsThroughTheFile) {
    testing::TempDir dir;
    const std::string path = dir.file("Version.ini");
    ASSERT_TRUE(WriteProfileString("SETTINGS", "Version", "1", path));
    ASSERT_TRUE(WriteProfileString("SETTINGS", "AppType", "2", path));
    EXPECT_EQ(ReadProfileString("settings", "apptype", "", path), "2");
    EXPECT_EQ(testing::ReadFileBytes(path), "[SETTINGS]\r\nVersion=1\r\nAppType=2\r\n");
}

TEST(ProfileFile, BadFilesReadAsMissingWithoutCrashing) {
    testing::TempDir dir;
    const std::string binary = dir.file("binary.ini");
    std::string junk;
    // Since 131 is odd, (i * 131) & 0xFF runs through every byte value in each 256 steps, NUL and
    // high bytes included.
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 131) & 0xFF);
    testing::WriteFileBytes(binary, junk);
    EXPECT_EQ(ReadProfileString("SETTINGS", "Version", "d", binary), "d");

    const std::string endless = dir.file("endless.ini");
    // 3 << 20 makes a value of 3145728 characters; reading gives the default, and writing is
    // refused instead of rewriting a file it could not take in whole.
    testing::WriteFileBytes(endless, "[SETTINGS]\r\nVersion=" + std::string(3 << 20, '7'));
    EXPECT_EQ(ReadProfileString("SETTINGS", "Version", "d", endless), "d");
    EXPECT_FALSE(WriteProfileString("SETTINGS", "Version", "1", endless)) << "never truncates";

    EXPECT_EQ(ReadProfileString("SETTINGS", "Version", "d", dir.file("missing.ini")), "d");
    // A directory given as the path also reads as missing.
    EXPECT_EQ(ReadProfileString("SETTINGS", "Version", "d", dir.path().string()), "d");
}

TEST(ProfileFile, UnreadableFileReadsAsMissing) {
    // Mode 0 stops only non-root users, so under root the test has nothing to show.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    testing::TempDir dir;
    const std::string path = dir.file("Version.ini");
    testing::WriteFileBytes(path, "[SETTINGS]\r\nVersion=0\r\n");
    chmod(path.c_str(), 0);
    EXPECT_EQ(ReadProfileString("SETTINGS", "Version", "d", path), "d");
}

// Stations started together on one PC write the defaults of a version file
// they share; a reader must never find the file torn by two writers.
TEST(ProfileWrite, WritersAtTheSameMomentNeverLeaveATornFile) {
    testing::TempDir dir;
    const std::string file = dir.file("Version.ini");
    const std::string whole = "[SETTINGS]\r\nVersion=1\r\nTempmessen=1\r\nAppType=2\r\n";
    // The file already holds the content every write produces, so any other bytes the reader sees
    // can only come from a torn file.
    testing::WriteFileBytes(file, whole);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done)
            if (testing::ReadFileBytes(file) != whole)
                ++torn;
    });
    std::vector<std::thread> writers;
    // Three writers make 300 writes each, 900 in all, while the reader keeps comparing.
    for (int w = 0; w < 3; ++w)
        writers.emplace_back([&] {
            for (int i = 0; i < 300; ++i)
                WriteProfileString("SETTINGS", "AppType", "2", file);
        });
    for (std::thread& writer : writers)
        writer.join();
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(testing::ReadFileBytes(file), whole);
    // Only Version.ini itself may remain in the directory.
    int leftovers = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++leftovers;
    EXPECT_EQ(leftovers, 1) << "no temporary file stays behind";
}

// In a program directory every user of the PC can write to, another user may
// plant symbolic links: at the file itself, or at the names temporary files
// would get. Nothing is written through them.
TEST(ReplaceFileContent, WritesThroughNoPlantedLink) {
    testing::TempDir dir;
    const std::string victim = dir.file("victim");
    testing::WriteFileBytes(victim, "keep me");
    const std::string file = dir.file("Settings.ini");
    std::filesystem::create_symlink(victim, file);
    // Where temporary files named by process id and a counter would lie.
    for (int i = 0; i < 8; ++i)
        std::filesystem::create_symlink(victim, file + ".tmp" + std::to_string(getpid()) + "-" +
                                                    std::to_string(i));

    ASSERT_TRUE(ReplaceFileContent(file, "new"));

    EXPECT_EQ(testing::ReadFileBytes(victim), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(testing::ReadFileBytes(file), "new");
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    // umask can only be read by setting it, so it is set to 0 and then restored at once.
    const mode_t mask = umask(0);
    umask(mask);
    // For example, umask 022 gives 0660 | 0004 = 0664, and umask 027 gives 0660, since the others'
    // read bit is masked.
    EXPECT_EQ(status.st_mode & 0777, 0660 | (0004 & ~mask))
        << "read and written by the station's group whatever the umask, read by others as the "
           "umask lets them";
}

TEST(ProfileWrite, ALinkedFileIsNeverRewritten) {
    // Rewritten, the content of the file it points at would be copied into
    // a file everybody may read.
    testing::TempDir dir;
    const std::string secret = dir.file("secret");
    testing::WriteFileBytes(secret, "key=private\r\n");
    const std::string file = dir.file("Version.ini");
    std::filesystem::create_symlink(secret, file);

    // The write is refused and the link is left in place, so the target's content is neither
    // changed nor copied.
    EXPECT_FALSE(WriteProfileString("SETTINGS", "AppType", "2", file));

    EXPECT_EQ(testing::ReadFileBytes(secret), "key=private\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(ReadProfileString("SETTINGS", "AppType", "d", file), "d");
}

} // namespace
} // namespace tavrinel
