#include "tests/paramfile/parameter_files_fixture.h"

namespace tavrinel {
namespace {

using testing::KemtraxFile;
using testing::ParameterFileBuilder;
using testing::PlowmerFile;

constexpr const char* kUnchanged = "previous message";

struct FormatCase {
    const char* fileName;
    std::string content;
    bool expected;
    const char* message;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.fileName;
}

class CheckFileFormat : public testing::ParameterFilesTest,
                        public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CheckFileFormat, MagicMustSuitTheExtension) {
    run.lastMessage = kUnchanged;
    const std::string path = dir.file(GetParam().fileName);
    testing::WriteFileBytes(path, GetParam().content);
    EXPECT_EQ(files.CheckFileFormat(path), GetParam().expected);
    EXPECT_EQ(run.lastMessage, GetParam().message);
}

const std::string kPlowmer = PlowmerFile().record(1, {1}).endRecord().text();
const std::string kKemtrax = KemtraxFile().record(1, {1}).endRecord().text();

INSTANTIATE_TEST_SUITE_P(
    Files, CheckFileFormat,
    ::testing::Values(FormatCase{"a.rvd", kPlowmer, true, kUnchanged},
                      FormatCase{"a.kpt", kPlowmer, true, kUnchanged},
                      FormatCase{"a.wzo", kPlowmer, true, kUnchanged},
                      FormatCase{"a.hxq", kKemtrax, true, kUnchanged},
                      FormatCase{"a.txt", kKemtrax, true, kUnchanged},
                      FormatCase{"a.rvd", kKemtrax, false, "Not a valid file format (.rvd)"},
                      FormatCase{"a.kpt", kKemtrax, false, "Not a valid file format (.kpt)"},
                      FormatCase{"a.wzo", kKemtrax, false, "Not a valid file format (.wzo)"},
                      // The loader takes either magic; this check does not.
                      FormatCase{"a.hxq", kPlowmer, false, "Not a valid file format (.hxq)"},
                      // Extensions are compared case-sensitively.
                      FormatCase{"a.RVD", kPlowmer, false, "Not a valid file format (.hxq)"},
                      FormatCase{"a.rvd", "Plowmer-Fil", false, "Not a valid file format (.rvd)"},
                      FormatCase{"a.rvd", "", false, "Not a valid file format (.rvd)"}));

class FileFormat : public testing::ParameterFilesTest {};

// A truncated copy: without its end record the file's last records may be
// missing or cut off, and nothing tells which. Such a file is refused at
// open and by the unattended run, never programmed in part.
TEST_F(FileFormat, AFileCutShortIsRefusedAsDamaged) {
    const std::string whole =
        PlowmerFile().record(0x20, {1}).record(0x30, {4, 5}).endRecord().text();
    const std::string cases[] = {
        whole.substr(0, whole.size() - 5), // no end record
        whole.substr(0, whole.size() - 7), // cut inside the last record
        whole.substr(0, whole.size() - 1), // cut inside the end record
    };
    for (const std::string& content : cases) {
        SCOPED_TRACE(content.size());
        const std::string path = dir.file("cut.rvd");
        testing::WriteFileBytes(path, content);
        state.image[0x20] = 0xEE;
        person.clear();

        EXPECT_FALSE(files.LoadParameterFile(path));
        EXPECT_TRUE(state.loadFailed);
        EXPECT_EQ(state.image[0x20], 0xEE) << "the image stays as it was";
        EXPECT_EQ(
            person.texts(),
            std::vector<std::string>{"File <<" + path +
                                     ">> is damaged: its records do not end with an end record !"});

        EXPECT_FALSE(files.CheckFileFormat(path));
        EXPECT_EQ(run.lastMessage, "File is damaged (no end record)");
    }
}

TEST_F(FileFormat, MissingOrUnreadableFile) {
    EXPECT_FALSE(files.CheckFileFormat(dir.file("gone.rvd")));
    EXPECT_EQ(run.lastMessage, "File doesn't exist");
    EXPECT_FALSE(files.CheckFileFormat(dir.path().string()));
    EXPECT_EQ(run.lastMessage, "File doesn't exist") << "a directory cannot be read either";
}

TEST_F(FileFormat, PlowmerMagicInAnHxqFileLoadsButFailsTheFormatCheck) {
    const std::string path = PlowmerFile().record(2, {2}).endRecord().writeTo(dir.file("x.hxq"));
    EXPECT_TRUE(files.LoadParameterFile(path));
    EXPECT_FALSE(files.CheckFileFormat(path));
    EXPECT_EQ(run.lastMessage, "Not a valid file format (.hxq)");
}

struct BoxTypeCase {
    const char* path;
    std::int16_t typeCode;
    std::uint8_t familyFlag;
    const char* message; // nullptr: the file suits the box
};

void PrintTo(const BoxTypeCase& c, std::ostream* out) {
    *out << c.path;
}

class CheckFileMatchesBoxType : public testing::ParameterFilesTest,
                                public ::testing::WithParamInterface<BoxTypeCase> {};

TEST_P(CheckFileMatchesBoxType, ExtensionMustSuitTheBox) {
    run.lastMessage = kUnchanged;
    run.currentParameterFile = GetParam().path;
    box.typeCode = GetParam().typeCode;
    box.familyFlag = GetParam().familyFlag;
    const bool matches = GetParam().message == nullptr;
    EXPECT_EQ(files.CheckFileMatchesBoxType(), matches);
    EXPECT_EQ(run.lastMessage, matches ? kUnchanged : GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, CheckFileMatchesBoxType,
    ::testing::Values(
        BoxTypeCase{"C:\\p\\a.hxq", boxtype::kTmsTmb, 0, nullptr},
        BoxTypeCase{"/p/a.hxq", boxtype::kNone, 0,
                    "File doesn't match to control box type (.hxq is for TMS-TMB)"},
        BoxTypeCase{"/p/a.rvd", boxtype::kTmsTmb, 0, "File doesn't match to control box type"},
        BoxTypeCase{"/p/a.HXQ", boxtype::kTmsTmb, 0, "File doesn't match to control box type"},
        BoxTypeCase{"/p/a.rvd", boxtype::kFenraSFenraB, 1, nullptr},
        BoxTypeCase{"/p/a.kpt", boxtype::kFenraK, 1, nullptr},
        BoxTypeCase{"/p/a.wzo", boxtype::kFenraSPOlvin, 1, nullptr},
        BoxTypeCase{"/p/a.rvd", boxtype::kFenraK, 1,
                    "File doesn't match to control box type (.rvd is for Fenra-S or Fenra-B)"},
        BoxTypeCase{"/p/a.kpt", boxtype::kFenraSPOlvin, 1,
                    "File doesn't match to control box type (.kpt is for Fenra-K)"},
        BoxTypeCase{"/p/a.wzo", boxtype::kFenraSFenraB, 1,
                    "File doesn't match to control box type (.wzo is for FenraSP-Olvin)"},
        BoxTypeCase{"/p/a.hxq", boxtype::kFenraSFenraB, 1,
                    "File doesn't match to control box type"},
        BoxTypeCase{"rvd", boxtype::kFenraSFenraB, 1, "File doesn't match to control box type"},
        BoxTypeCase{"Noname", boxtype::kFenraSFenraB, 1,
                    "File doesn't match to control box type"}));

} // namespace
} // namespace tavrinel
