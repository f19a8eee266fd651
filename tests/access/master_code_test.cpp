/*
 * Checks that ReadMasterCode takes MasterCode from the SETTINGS section of Version.ini in the
 * given directory and never writes that file. Each row supplies the file's text, or none, and the
 * expected code. Rows without a usable MasterCode entry expect the same built-in code.
 */
#include "access/master_code.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// One row of the table; `name` also names the test instance.
struct MasterCodeCase {
    const char* name;
    const char* versionFile; // nullptr: no file
    std::string expected;
};

// Lets googletest print a row by its name instead of its bytes.
void PrintTo(const MasterCodeCase& c, std::ostream* out) {
    *out << c.name;
}

class MasterCode : public ::testing::TestWithParam<MasterCodeCase> {};

// Writes the file only for rows that have one, so the no_file row sees an empty directory.
TEST_P(MasterCode, IsReadWithoutWritingBack) {
    TempDir dir;
    const std::string path = dir.file("Version.ini");
    if (GetParam().versionFile)
        WriteFileBytes(path, GetParam().versionFile);

    // The rows show that section and key names match regardless of case, blanks around '=' are
    // tolerated, and an empty value, a missing key or the key in another section all fall back to
    // the built-in code.
    EXPECT_EQ(ReadMasterCode(dir.path().string()), GetParam().expected);

    // The file must keep its exact bytes, or must still not exist, after the read.
    if (GetParam().versionFile)
        EXPECT_EQ(ReadFileBytes(path), GetParam().versionFile);
    else
        EXPECT_FALSE(std::filesystem::exists(path));
}

// kCaseNameOfRow is passed as the name generator, so each instance is named after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, MasterCode,
    ::testing::Values(
        MasterCodeCase{"configured", "[SETTINGS]\r\nVersion=0\r\nMasterCode=ABCDE-12345\r\n",
                       "ABCDE-12345"},
        MasterCodeCase{"key_case_ignored", "[Settings]\r\nmastercode = ZZ-1\r\n", "ZZ-1"},
        MasterCodeCase{"no_file", nullptr, "QW7TZ-MN3PA-XC8VB-LK2HG-DF6JS"},
        MasterCodeCase{"no_key", "[SETTINGS]\r\nVersion=0\r\n", "QW7TZ-MN3PA-XC8VB-LK2HG-DF6JS"},
        MasterCodeCase{"empty_value", "[SETTINGS]\r\nMasterCode=\r\n",
                       "QW7TZ-MN3PA-XC8VB-LK2HG-DF6JS"},
        MasterCodeCase{"other_section", "[OTHER]\r\nMasterCode=ABC\r\n",
                       "QW7TZ-MN3PA-XC8VB-LK2HG-DF6JS"}),
    testing::kCaseNameOfRow);

} // namespace
} // namespace tavrinel
