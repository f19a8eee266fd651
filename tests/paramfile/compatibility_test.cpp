/*
 * Tests CheckFileCompatibility and FindCompatibilityTrailer. CheckFileCompatibility reads the
 * compatibility trailer from the snapshot taken when the current file was opened and judges it
 * against the box's controller version. FindCompatibilityTrailer looks for that trailer in the
 * last nine bytes of a file. A verdict tells whether the file fits and whether the trailer states
 * any requirement at all; a warning is expected exactly when the file does not fit. Files without
 * a usable trailer, empty or unreadable files and a box without a controller all come out
 * compatible.
 */
#include "paramfile/compatibility.h"
#include "tests/paramfile/parameter_files_fixture.h"
#include "tests/support/case_name.h"

#include <optional>

namespace tavrinel {
namespace {

using testing::KemtraxFile;
using testing::ParameterFileBuilder;
using testing::PlowmerFile;

// One row of the table: the snapshot's content, the controller version set on the box and the
// expected verdict.
struct CompatibilityCase {
    const char* name;
    // The current file as it was read when it was opened; nothing: never read.
    std::optional<std::string> file;
    // Main version, sub version and a third field the rows leave at zero.
    ControllerVersion controller;
    bool ticked; // the window's tick; the verdict does not depend on it
    bool expected;
    // Only whether a value is present is compared, against requirementStated; the value itself is
    // not read.
    std::optional<bool> buttons; // nothing: the file states no requirement
    // Expected to equal the negated verdict in every row.
    bool warning;
};

// Lets GoogleTest print a failing row by its name instead of dumping its fields.
void PrintTo(const CompatibilityCase& c, std::ostream* out) {
    *out << c.name;
}

// A file with one data record at 0x10 and a trailer built from the three given bytes.
std::string WithTrailer(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    return PlowmerFile().record(0x10, {1, 2}).trailer(b0, b1, b2).text();
}

class CheckFileCompatibility : public testing::ParameterFilesTest,
                               public ::testing::WithParamInterface<CompatibilityCase> {};

TEST_P(CheckFileCompatibility, JudgesTheTrailerAgainstTheController) {
    const CompatibilityCase& c = GetParam();
    currentFile = dir.file("unit.rvd");
    // Without content no snapshot is set, which the check treats like a file it could not read.
    if (c.file)
        state.snapshot = {currentFile, {c.file->begin(), c.file->end()}};
    box = fenraSBox();
    // Only the controller version changes between rows; the box type stays the one fenraSBox
    // returns.
    box.controller = c.controller;

    const Compatibility verdict = files.CheckFileCompatibility();
    EXPECT_EQ(verdict.compatible, c.expected);
    EXPECT_EQ(verdict.requirementStated, c.buttons.has_value());
    EXPECT_EQ(!verdict.compatible, c.warning);
}

// In these rows a sub version of 42 on either side passes only against 42, even under a higher
// controller main version. Trailer 0, 2, 40 passes on controller 3.41, while 0, 5, 0 fails on
// 4.50. A kNoController box passes although the trailer still counts as a requirement. A trailer
// of three zeros, a damaged signature, a stray byte after the trailer or an eight-byte file states
// none.
INSTANTIATE_TEST_SUITE_P(
    Trailers, CheckFileCompatibility,
    ::testing::Values(
        CompatibilityCase{"rev42 file on a rev42 controller",
                          WithTrailer(0, 3, 42),
                          {3, 42, 0},
                          true,
                          true,
                          true,
                          false},
        CompatibilityCase{"rev42 file on a newer controller",
                          WithTrailer(0, 3, 42),
                          {4, 43, 0},
                          true,
                          false,
                          false,
                          true},
        CompatibilityCase{"rev42 file on an older sub version",
                          WithTrailer(0, 3, 42),
                          {4, 41, 0},
                          true,
                          false,
                          false,
                          true},
        CompatibilityCase{"other file on a rev42 controller",
                          WithTrailer(0, 3, 40),
                          {3, 42, 0},
                          true,
                          false,
                          false,
                          true},
        CompatibilityCase{
            "older requirement is met", WithTrailer(0, 2, 40), {3, 41, 0}, true, true, true, false},
        CompatibilityCase{
            "main version too low", WithTrailer(0, 5, 0), {4, 50, 0}, true, false, false, true},
        CompatibilityCase{"reserved byte alone states a requirement",
                          WithTrailer(1, 0, 0),
                          {0, 0, 0},
                          true,
                          true,
                          true,
                          false},
        // Unticked, the buttons stay usable but the verdict and warning remain.
        CompatibilityCase{"not ticked and not compatible",
                          WithTrailer(0, 3, 42),
                          {4, 43, 0},
                          false,
                          false,
                          true,
                          true},
        CompatibilityCase{"not ticked and compatible",
                          WithTrailer(0, 3, 42),
                          {3, 42, 0},
                          false,
                          true,
                          true,
                          false},
        CompatibilityCase{"no controller ticked",
                          WithTrailer(0, 3, 42),
                          {0, kNoController, 0},
                          true,
                          true,
                          false,
                          false},
        CompatibilityCase{"no controller not ticked",
                          WithTrailer(0, 3, 42),
                          {0, kNoController, 0},
                          false,
                          true,
                          false,
                          false},
        // No requirement: buttons untouched.
        CompatibilityCase{"trailer states no requirement",
                          WithTrailer(0, 0, 0),
                          {0, 1, 0},
                          true,
                          true,
                          std::nullopt,
                          false},
        CompatibilityCase{"trailer states no requirement and no controller",
                          WithTrailer(0, 0, 0),
                          {0, kNoController, 0},
                          true,
                          true,
                          std::nullopt,
                          false},
        CompatibilityCase{"end record without trailer",
                          PlowmerFile().record(1, {1}).endRecord().text(),
                          {0, 1, 0},
                          true,
                          true,
                          std::nullopt,
                          false},
        CompatibilityCase{"trailer followed by one more byte",
                          WithTrailer(0, 9, 9) + std::string(1, '\0'),
                          {0, 1, 0},
                          true,
                          true,
                          std::nullopt,
                          false},
        CompatibilityCase{"trailer signature damaged",
                          PlowmerFile().raw({0x02, 0x80, 0x00, 0x00, 0x15, 0x0E, 0, 9, 9}).text(),
                          {0, 1, 0},
                          true,
                          true,
                          std::nullopt,
                          false},
        CompatibilityCase{"file shorter than a trailer",
                          std::string("\x80\x00\x00\x15\x0F\x00\x09\x09", 8),
                          {0, 1, 0},
                          true,
                          true,
                          std::nullopt,
                          false},
        CompatibilityCase{"empty file", std::string(), {0, 1, 0}, true, true, std::nullopt, false},
        CompatibilityCase{"current file cannot be read",
                          std::nullopt,
                          {0, 1, 0},
                          true,
                          true,
                          std::nullopt,
                          false}),
    testing::kCaseNameOfRow);

class CompatibilityOfTheFile : public testing::ParameterFilesTest {};

// The fixture starts with the file name Noname, and the verdict is compatible with no requirement
// reported.
TEST_F(CompatibilityOfTheFile, NoFileLoadedYetIsCompatible) {
    EXPECT_EQ(currentFile, "Noname");
    const Compatibility verdict = files.CheckFileCompatibility();
    EXPECT_TRUE(verdict.compatible);
    EXPECT_FALSE(verdict.requirementStated);
}

TEST_F(CompatibilityOfTheFile, TrailerIsTheLastNineBytesOnly) {
    const auto file = KemtraxFile().trailer(0, 3, 42).bytes();
    EXPECT_EQ(FindCompatibilityTrailer(file), (CompatibilityTrailer{0, 3, 42}));
    // A builder with no body yields exactly the nine trailer bytes, the shortest input that still
    // holds a trailer.
    const auto exact = ParameterFileBuilder("").trailer(7, 8, 9).bytes();
    EXPECT_EQ(FindCompatibilityTrailer(exact), (CompatibilityTrailer{7, 8, 9}));
    // Dropping the first byte leaves eight, too few, so no trailer is found.
    EXPECT_EQ(FindCompatibilityTrailer(std::span(exact).subspan(1)), std::nullopt);
}

} // namespace
} // namespace tavrinel
