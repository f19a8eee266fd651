/*
 * Tests the path helpers: finding the last separator, taking the file name after it, and splitting
 * a path into the directory and name labels shown to the user. Slash and backslash both count as
 * separators, even mixed in one path. Long directories are shortened from the front, and the cases
 * probe the length where that starts.
 */
#include "paramfile/file_path.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

TEST(FilePath, LastSeparatorOfEitherKind) {
    struct Case {
        std::string path;
        std::size_t position;
        std::string name;
    };
    // Positions are 1-based and 0 means no separator: in C:\data\x.rvd the second backslash is the
    // eighth character. A trailing separator leaves an empty name.
    const Case cases[] = {
        {"C:\\data\\x.rvd", 8, "x.rvd"},
        {"/home/op/x.rvd", 9, "x.rvd"},
        {"C:\\data/x.rvd", 8, "x.rvd"},
        {"/home\\op\\x.rvd", 9, "x.rvd"},
        {"x.rvd", 0, "x.rvd"},
        {"/data/", 6, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LastSeparatorPosition(c.path), c.position) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    }
}

// A directory whose last separator stands at the given 1-based position.
std::string PathWithSeparatorAt(std::size_t position, char separator) {
    std::string path;
    // Fills positions 1 to position - 1 with letters, so the separator lands exactly at position
    // and the directory is position characters long.
    for (std::size_t i = 1; i < position; ++i)
        path += static_cast<char>('a' + i % 26);
    path += separator;
    return path + "unit.rvd";
}

struct PathCase {
    const char* name;
    std::string path;
    FilePathTexts expected;
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class PathLabels : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathLabels, ShowDirectoryAndName) {
    const FilePathTexts texts = PathLabelTexts(GetParam().path);
    EXPECT_EQ(texts.directory, GetParam().expected.directory);
    EXPECT_EQ(texts.name, GetParam().expected.name);
}

// Directories of 60, 41 and 40 characters, separator included.
const std::string kAt60 = PathWithSeparatorAt(60, '\\');
const std::string kAt41 = PathWithSeparatorAt(41, '/');
const std::string kAt40 = PathWithSeparatorAt(40, '/');

// A 40-character directory shows whole. From 41 characters on it gets three dots and at most its
// last 41 characters, so the 60-character one drops its first 19 and the 41-character one is kept
// whole behind the dots.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathLabels,
    ::testing::Values(
        PathCase{"windows", "C:\\data\\x.rvd", {"C:\\data\\", "x.rvd"}},
        PathCase{"linux", "/home/operator/files/unit.kpt", {"/home/operator/files/", "unit.kpt"}},
        // Positions 20 to 60 of the path.
        PathCase{"separator at 60", kAt60, {"..." + kAt60.substr(19, 41), "unit.rvd"}},
        PathCase{"separator at 41", kAt41, {"..." + kAt41.substr(0, 41), "unit.rvd"}},
        PathCase{"separator at 40", kAt40, {kAt40.substr(0, 40), "unit.rvd"}},
        PathCase{"no separator", "Noname", {"", "Noname"}}),
    testing::kCaseNameOfRow);

} // namespace
} // namespace tavrinel
