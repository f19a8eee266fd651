/*
 * Tests how ProgramDirectoryFor chooses the directory where the program keeps its files, and how
 * data files fall back from that directory to the installed data directory.
 */
#include "platform/program_directory.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

struct LocationCase {
    const char* name;
    ProgramLocation location;
    std::string expected;
};

// The three fixed places are set to /work, /usr/bin and /var/lib/tavrinel-ostra, so rows differ
// only in home, executable directory and the two flags.
ProgramLocation Location(std::string home, std::string executableDirectory, bool writable,
                         bool stateExists) {
    return {std::move(home), std::move(executableDirectory), "/work",
            "/usr/bin",      "/var/lib/tavrinel-ostra",      writable,
            stateExists};
}

class ProgramDirectoryRule : public ::testing::TestWithParam<LocationCase> {};

TEST_P(ProgramDirectoryRule, ChoosesWhereTheProgramKeepsItsFiles) {
    EXPECT_EQ(ProgramDirectoryFor(GetParam().location), GetParam().expected);
}

// Traced from the rows: a non-empty home always wins. An executable in /usr/bin gets the state
// directory whatever the flags. Elsewhere the executable's directory is kept, unless it may not
// write and the state directory exists. With no executable directory, /work is used.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramDirectoryRule,
    ::testing::Values(
        LocationCase{"build tree", Location("", "/src/build/bin", true, true), "/src/build/bin"},
        LocationCase{"installed", Location("", "/usr/bin", true, true), "/var/lib/tavrinel-ostra"},
        LocationCase{"installed before its state directory was made",
                     Location("", "/usr/bin", false, false), "/var/lib/tavrinel-ostra"},
        LocationCase{"TAVRINEL_HOME over the installed rule",
                     Location("/opt/line", "/usr/bin", false, true), "/opt/line"},
        LocationCase{"TAVRINEL_HOME over the build tree",
                     Location("/opt/line", "/src/build/bin", true, true), "/opt/line"},
        LocationCase{"unpacked where it may not write, package state directory present",
                     Location("", "/opt/tavrinel/usr/bin", false, true), "/var/lib/tavrinel-ostra"},
        LocationCase{"unpacked where it may not write, no state directory",
                     Location("", "/opt/tavrinel/usr/bin", false, false), "/opt/tavrinel/usr/bin"},
        LocationCase{"executable unknown", Location("", "", true, true), "/work"}),
    testing::kCaseNameOfRow);

// Only the last path components are checked, so the install prefix itself may be anything.
TEST(ProgramDirectory, TheInstalledPlacesFollowTheInstallPrefix) {
    EXPECT_EQ(std::filesystem::path(InstalledDataDirectory()).filename(), "tavrinel-ostra");
    EXPECT_EQ(std::filesystem::path(InstalledStateDirectory()).filename(), "tavrinel-ostra");
    EXPECT_EQ(std::filesystem::path(InstalledBinDirectory()).filename(), "bin");
}

// The places are searched in order, and the program directory comes before the installed data. So
// a station's own copy hides the installed one, and an empty result means no place has the file.
TEST(ProgramDirectory, AFileMissingInTheProgramDirectoryIsTakenFromTheInstalledData) {
    TempDir programDirectory;
    TempDir data;
    const std::vector<std::string> places =
        DataFilePlaces(programDirectory.path().string(), "", data.path().string());
    const std::string help = programDirectory.file("TAVRINELOSTRA.HLP");

    EXPECT_EQ(FindInPlaces("TAVRINELOSTRA.HLP", places), "") << "neither exists";
    WriteFileBytes(data.file("TAVRINELOSTRA.HLP"), "<html>installed</html>");
    EXPECT_EQ(FindInPlaces("TAVRINELOSTRA.HLP", places), data.file("TAVRINELOSTRA.HLP"));
    WriteFileBytes(help, "<html>the station's own</html>");
    EXPECT_EQ(FindInPlaces("TAVRINELOSTRA.HLP", places), help);
}

} // namespace
} // namespace tavrinel
