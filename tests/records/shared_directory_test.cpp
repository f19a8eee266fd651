#include "platform/private_profile.h"
#include "records/append_file.h"
#include "records/result_file.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"

#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

// Every file the tool creates in the program directory, written once by the
// operator who happens to be first and then by the next one.
struct SharedFileCase {
    const char* name;
    const char* file;
    std::function<bool(const std::string& directory)> write;
};

bool AppendResult(const std::string& directory) {
    testing::VirtualClock clock;
    return static_cast<bool>(AppendResultLine("Success", clock, directory));
}

bool AppendLotRecord(const std::string& directory) {
    return static_cast<bool>(AppendWhole(directory + "/L4711.txt", "record\r\n"));
}

bool WriteVersionKey(const std::string& directory) {
    return WriteProfileString("SETTINGS", "NoVerify", "False", directory + "/Version.ini");
}

class SharedProgramDirectory : public ::testing::TestWithParam<SharedFileCase> {};

TEST_P(SharedProgramDirectory, TheNextOperatorOfTheGroupWritesToo) {
    if (const std::string why = testing::CannotSwitchUsers(); !why.empty())
        GTEST_SKIP() << why;
    testing::TempDir temp;
    const testing::StationGroup group;
    const std::string directory = testing::MakeSharedProgramDirectory(temp.path(), group);
    ASSERT_FALSE(directory.empty());
    const SharedFileCase& file = GetParam();

    ASSERT_TRUE(testing::RunAsOperator(group.firstOperator, group.group,
                                       [&] { return file.write(directory); }));
    struct stat status {};
    ASSERT_EQ(stat((directory + "/" + file.file).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0060, 0060u) << "read and written by the group under umask 022";
    EXPECT_EQ(status.st_gid, group.group) << "the directory's group, as its set-gid bit asks";

    EXPECT_TRUE(testing::RunAsOperator(group.secondOperator, group.group,
                                       [&] { return file.write(directory); }))
        << "the second operator of the group cannot write " << file.file;
}

INSTANTIATE_TEST_SUITE_P(
    FilesTheToolCreates, SharedProgramDirectory,
    ::testing::Values(SharedFileCase{"ResultFile", "result.txt", AppendResult},
                      SharedFileCase{"LotRecords", "L4711.txt", AppendLotRecord},
                      SharedFileCase{"VersionFile", "Version.ini", WriteVersionKey}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tavrinel
