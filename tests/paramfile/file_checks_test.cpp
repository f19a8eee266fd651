/*
 * Tests the two checks a parameter file gets before use: whether its leading magic suits its
 * extension, and whether its extension suits the connected control box. Each parameterized case is
 * either written into the fixture's temporary directory or set as the fixture's current file and
 * box. It is then run through ParameterFiles, whose FileCheck carries a problem code, a result
 * text and passed(). A truncated file goes through both the loader and the format check, and a
 * damaged file leaves the loaded image as it was. The loader is shown to accept a file that the
 * format check still rejects.
 */
#include "domain/known_boxes.h"
#include "tests/paramfile/parameter_files_fixture.h"
#include "tests/support/case_name.h"

namespace tavrinel {
namespace {

using testing::KemtraxFile;
using testing::ParameterFileBuilder;
using testing::PlowmerFile;

// One format case: the name the file is written under and the exact bytes written. The expected
// text is compared whole.
struct FormatCase {
    const char* fileName;
    std::string content;
    const char* resultText; // "": the file passes
};

// Names a failing case by its file name alone in gtest output instead of dumping the content
// bytes.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.fileName;
}

class CheckFileFormat : public testing::ParameterFilesTest,
                        public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CheckFileFormat, MagicMustSuitTheExtension) {
    // Each case gets its own fixture and so its own temporary directory, which dir.file joins the
    // name onto.
    const std::string path = dir.file(GetParam().fileName);
    testing::WriteFileBytes(path, GetParam().content);
    const FileCheck check = files.CheckFileFormat(path);
    EXPECT_EQ(check.resultText, GetParam().resultText);
    // Ties passed() to the text for every case: a check passes exactly when its result text is
    // empty.
    EXPECT_EQ(check.passed(), check.resultText.empty());
}

// The smallest whole file of each magic: one byte at address 1 and the end record. Both are built
// at namespace scope, before any test runs.
const std::string kPlowmer = PlowmerFile().record(1, {1}).endRecord().text();
const std::string kKemtrax = KemtraxFile().record(1, {1}).endRecord().text();

INSTANTIATE_TEST_SUITE_P(
    Files, CheckFileFormat,
    ::testing::Values(FormatCase{"a.rvd", kPlowmer, ""}, FormatCase{"a.kpt", kPlowmer, ""},
                      FormatCase{"a.wzo", kPlowmer, ""}, FormatCase{"a.hxq", kKemtrax, ""},
                      FormatCase{"a.txt", kKemtrax, ""},
                      FormatCase{"a.rvd", kKemtrax, "Not a valid file format (.rvd)"},
                      FormatCase{"a.kpt", kKemtrax, "Not a valid file format (.kpt)"},
                      FormatCase{"a.wzo", kKemtrax, "Not a valid file format (.wzo)"},
                      // The loader takes either magic; this check does not.
                      FormatCase{"a.hxq", kPlowmer, "Not a valid file format (.hxq)"},
                      // Extensions are compared case-sensitively.
                      FormatCase{"a.RVD", kPlowmer, "Not a valid file format (.hxq)"},
                      FormatCase{"a.rvd", "Plowmer-Fil", "Not a valid file format (.rvd)"},
                      FormatCase{"a.rvd", "", "Not a valid file format (.rvd)"}),
    testing::CaseNamedBy([](const FormatCase& c) {
        // The file name and the magic it starts with: "a_rvd_Kemtrax_File".
        return std::string(c.fileName) + " " +
               (c.content.empty() ? "empty" : c.content.substr(0, 12));
    }));

// Plain fixture for the format tests that are not parameterized.
class FileFormat : public testing::ParameterFilesTest {};

// A truncated copy: without its end record the file's last records may be
// missing or cut off, and nothing tells which. Such a file is refused at
// open and by the unattended run, never programmed in part.
TEST_F(FileFormat, AFileCutShortIsRefusedAsDamaged) {
    // Records are a type byte, a high and a low address byte, then data, and the end record is the
    // last five bytes. Cutting 7 therefore removes the end record and the data bytes 4 and 5 of
    // the record at 0x30, leaving its type and address. Cutting 1 leaves four bytes of the end
    // record.
    const std::string whole =
        PlowmerFile().record(0x20, {1}).record(0x30, {4, 5}).endRecord().text();
    const std::string cases[] = {
        whole.substr(0, whole.size() - 5), // no end record
        whole.substr(0, whole.size() - 7), // cut inside the last record
        whole.substr(0, whole.size() - 1), // cut inside the end record
    };
    for (const std::string& content : cases) {
        // Labels any failure with the cut file's length, telling the three cuts apart.
        SCOPED_TRACE(content.size());
        const std::string path = dir.file("cut.rvd");
        testing::WriteFileBytes(path, content);
        // A sentinel where the file's first record would write 1. Had the loader applied records
        // before refusing, this byte would change.
        state.image[0x20] = 0xEE;

        EXPECT_EQ(files.LoadParameterFile(path), LoadResult::Damaged);
        // A refusal sets the failure flag as well as returning Damaged.
        EXPECT_TRUE(state.loadFailed);
        EXPECT_EQ(state.image[0x20], 0xEE) << "the image stays as it was";

        // The format check reaches the same verdict on its own, with its own problem code and
        // text.
        const FileCheck check = files.CheckFileFormat(path);
        EXPECT_EQ(check.problem, FileProblem::Damaged);
        EXPECT_EQ(check.resultText, "File is damaged (no end record)");
    }
}

// A path that does not exist and the temporary directory itself both report Missing with one text.
TEST_F(FileFormat, MissingOrUnreadableFile) {
    for (const std::string& path : {dir.file("gone.rvd"), dir.path().string()}) {
        const FileCheck check = files.CheckFileFormat(path);
        EXPECT_EQ(check.problem, FileProblem::Missing) << path;
        EXPECT_EQ(check.resultText, "File doesn't exist") << "a directory cannot be read either";
    }
}

// The loader accepts either magic whatever the extension, so a file that loads can still fail the
// format check.
TEST_F(FileFormat, PlowmerMagicInAnHxqFileLoadsButFailsTheFormatCheck) {
    const std::string path = PlowmerFile().record(2, {2}).endRecord().writeTo(dir.file("x.hxq"));
    EXPECT_EQ(files.LoadParameterFile(path), LoadResult::Loaded);
    const FileCheck check = files.CheckFileFormat(path);
    EXPECT_EQ(check.problem, FileProblem::WrongMagic);
    EXPECT_EQ(check.resultText, "Not a valid file format (.hxq)");
}

// The path is only set as the fixture's current file and never written to disk, since this check
// works from the name and the box alone.
struct BoxTypeCase {
    const char* path;
    BoxType typeCode;
    const char* resultText; // "": the file suits the box
};

void PrintTo(const BoxTypeCase& c, std::ostream* out) {
    *out << c.path;
}

class CheckFileMatchesBoxType : public testing::ParameterFilesTest,
                                public ::testing::WithParamInterface<BoxTypeCase> {};

TEST_P(CheckFileMatchesBoxType, ExtensionMustSuitTheBox) {
    currentFile = GetParam().path;
    box.typeCode = GetParam().typeCode;
    // The family follows the type: TmsTmb and None count as TMS, and every other type here counts
    // as Fenra.
    box.family = GetParam().typeCode == BoxType::TmsTmb || GetParam().typeCode == BoxType::None
                     ? BoxFamily::Tms
                     : BoxFamily::Fenra;
    // Takes no arguments: it reads currentFile and box from the fixture through the ParameterFiles
    // built over them.
    const FileCheck check = files.CheckFileMatchesBoxType();
    EXPECT_EQ(check.resultText, GetParam().resultText);
    // A non-empty text must come with WrongKind, an empty one with None.
    EXPECT_EQ(check.problem, check.resultText.empty() ? FileProblem::None : FileProblem::WrongKind);
}

// The hint in parentheses appears only when the extension belongs to the box's own family but to
// another type. So .rvd on Fenra-K and .hxq on no box get it, while .rvd on TMS-TMB and .hxq on
// Fenra-S/B do not. Backslash paths work, while an upper-case extension, a name without a dot, and
// Noname get the plain text.
INSTANTIATE_TEST_SUITE_P(
    Boxes, CheckFileMatchesBoxType,
    ::testing::Values(
        BoxTypeCase{"C:\\p\\a.hxq", BoxType::TmsTmb, ""},
        BoxTypeCase{"/p/a.hxq", BoxType::None,
                    "File doesn't match to control box type (.hxq is for TMS-TMB)"},
        BoxTypeCase{"/p/a.rvd", BoxType::TmsTmb, "File doesn't match to control box type"},
        BoxTypeCase{"/p/a.HXQ", BoxType::TmsTmb, "File doesn't match to control box type"},
        BoxTypeCase{"/p/a.rvd", BoxType::FenraSFenraB, ""},
        BoxTypeCase{"/p/a.kpt", BoxType::FenraK, ""},
        BoxTypeCase{"/p/a.wzo", BoxType::FenraSPOlvin, ""},
        BoxTypeCase{"/p/a.rvd", BoxType::FenraK,
                    "File doesn't match to control box type (.rvd is for Fenra-S or Fenra-B)"},
        BoxTypeCase{"/p/a.kpt", BoxType::FenraSPOlvin,
                    "File doesn't match to control box type (.kpt is for Fenra-K)"},
        BoxTypeCase{"/p/a.wzo", BoxType::FenraSFenraB,
                    "File doesn't match to control box type (.wzo is for FenraSP-Olvin)"},
        BoxTypeCase{"/p/a.hxq", BoxType::FenraSFenraB, "File doesn't match to control box type"},
        BoxTypeCase{"rvd", BoxType::FenraSFenraB, "File doesn't match to control box type"},
        BoxTypeCase{"Noname", BoxType::FenraSFenraB, "File doesn't match to control box type"}),
    testing::CaseNamedBy([](const BoxTypeCase& c) {
        // FindKnownBox returns null for a type it does not know, and the case name then says no
        // box.
        const KnownBox* box = FindKnownBox(c.typeCode);
        return std::string(c.path) + " on " + std::string(box ? box->name : "no box");
    }));

} // namespace
} // namespace tavrinel
