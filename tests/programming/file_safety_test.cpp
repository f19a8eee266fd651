// Files a run must not take at their word: a file whose own records make the
// box erase itself at the restart that ends the run, and a file that changed
// on disk since it was opened. Either would end in "Success" for a box that
// does not hold what the window showed.
#include "config/version.h"
#include "tests/programming/programming_fixture.h"
#include "tests/support/case_name.h"

#include <filesystem>

namespace tavrinel::testing {
namespace {

class FileSafetyTest : public ProgrammingFixture {
protected:
    FileSafetyTest() { loginName = "tester"; }

    void expectRefused(const std::string& message) {
        ASSERT_EQ(person.messages().size(), 1u);
        EXPECT_EQ(person.messages()[0].text, message);
        EXPECT_EQ(person.messages()[0].icon, MessageIcon::Information);
        EXPECT_EQ(window().status.text, "");
        EXPECT_TRUE(port.written().empty());
        EXPECT_EQ(port.restarts(), 0);
    }
};

struct MarkerCase {
    const char* name;
    BoxKind box;
    int sub;
    const char* fileName;
    ParameterFileBuilder file;
    const char* refusal; // nullptr: programmed
};

class ArmedMarkersTest : public FileSafetyTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(ArmedMarkersTest, AFileThatArmsTheEraseIsNeverProgrammedOrVerified) {
    const MarkerCase& c = GetParam();
    identifyAs(c.box, 4, c.sub, 0);
    load(c.file, c.fileName);

    program();
    if (c.refusal) {
        expectRefused(c.refusal);
        port.reset();
        person.clear();
        verify();
        expectRefused(c.refusal);
        return;
    }
    EXPECT_EQ(window().status.text, "Success");
    EXPECT_EQ(port.box().eepromByte(300), 0x11)
        << "the box still holds the file after its last restart";
}

constexpr const char* kArmedMessage =
    "This file sets the EEPROM reset markers (addresses 62 and 64): the control box would erase "
    "itself at its next restart!";
constexpr const char* kArmedRev42Message =
    "This file sets the EEPROM reset markers (addresses 1406 and 1408): the control box would "
    "erase itself at its next restart!";

INSTANTIATE_TEST_SUITE_P(
    Files, ArmedMarkersTest,
    ::testing::Values(
        MarkerCase{
            "both markers", kFenraSBox, 30, "p.rvd",
            PlowmerFile().record(300, {0x11}).record(62, {0x00}).record(64, {0xFF}).endRecord(),
            kArmedMessage},
        MarkerCase{"marker 1 in a three-byte record", kFenraKBox, 30, "p.kpt",
                   PlowmerFile()
                       .record(300, {0x11})
                       .record(61, {7, 0x00, 7})
                       .record(64, {0xFF})
                       .endRecord(),
                   kArmedMessage},
        // An erased box (and the run erases a Fenra box first) holds 0xFF
        // at marker 2 already.
        MarkerCase{"marker 1 alone on an erased Fenra box", kOlvinBox, 30, "p.wzo",
                   PlowmerFile().record(300, {0x11}).record(62, {0x00}).endRecord(), kArmedMessage},
        MarkerCase{"marker 1 alone on TMS-TMB", kTmsTmbBox, 40, "p.hxq",
                   KemtraxFile().record(300, {0x11}).record(62, {0x00}).endRecord(), kArmedMessage},
        MarkerCase{"marker 2 alone", kTmsTmbBox, 40, "p.hxq",
                   KemtraxFile().record(300, {0x11}).record(64, {0xFF}).endRecord(), nullptr},
        MarkerCase{
            "both markers on TMS-TMB", kTmsTmbBox, 40, "p.hxq",
            KemtraxFile().record(300, {0x11}).record(62, {0x00}).record(64, {0xFF}).endRecord(),
            kArmedMessage},
        MarkerCase{
            "marker 2 not 0xFF", kFenraSBox, 30, "p.rvd",
            PlowmerFile().record(300, {0x11}).record(62, {0x00}).record(64, {0xFE}).endRecord(),
            nullptr},
        MarkerCase{"Rev 42 markers", kFenraSBox, 42, "p.rvd",
                   PlowmerFile().record(300, {0x11}).record(1406, {0x00}).trailer(0, 4, 42),
                   kArmedRev42Message},
        MarkerCase{"Rev 42 markers on other firmware", kFenraSBox, 30, "p.rvd",
                   PlowmerFile().record(300, {0x11}).record(1406, {0x00}).endRecord(), nullptr}),
    kCaseNameOfRow);

TEST_F(FileSafetyTest, AFileChangedSinceItWasOpenedIsNotProgrammed) {
    const std::string path = load(PlowmerFile().record(300, {0x11}).endRecord(), "p.rvd");
    PlowmerFile().record(300, {0x22}).endRecord().writeTo(path); // saved again by an editor
    const std::string message =
        "File <<" + path + ">> has changed since it was opened. Open it again !";

    program();
    expectRefused(message);
    person.clear();
    verify();
    expectRefused(message);

    std::filesystem::remove(path);
    person.clear();
    program();
    expectRefused(message);
}

// The run works from the bytes read when the file was opened: a file cut to
// its header after the last write must not make a box with a wrong byte pass.
TEST_F(FileSafetyTest, AFileRewrittenDuringTheRunChangesNothing) {
    const std::string path =
        load(PlowmerFile().record(300, {0x11, 0x22}).record(320, {0x33}).endRecord(), "p.rvd");
    port.stick(320);
    bool rewritten = false;
    view.onRefresh = [&] {
        if (!rewritten && window().status.text == "Verifying ...") {
            WriteFileBytes(path, "Plowmer-File");
            rewritten = true;
        }
    };
    const RunOutcome outcome = program();
    EXPECT_TRUE(rewritten);
    EXPECT_EQ(outcome.result, RunResult::VerifyFailed);
    EXPECT_EQ(outcome.resultText(), "PROGRAM + VERIFY FAILED");
    EXPECT_EQ(window().status.text, "Failed");
}

} // namespace
} // namespace tavrinel::testing
