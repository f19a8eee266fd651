/*
 * Tests File > Open on a whole station. It runs on the simulated box, with fakes for the file
 * chooser, the password and lot prompts, and the message boxes shown to the operator. Each test
 * first calls start(), which loads the station with no arguments, activates it and lets one clock
 * tick pass so the station sees its box. Then fileOpen() goes through the production password
 * check, then the lot gate, then the chooser, whose filters depend on the box type. The tests read
 * the loaded file, the recent list and the Program and Verify buttons back from the window state.
 */
#include "access/password_file.h"
#include "tests/app/station_fixture.h"
#include "tests/support/parameter_file_builder.h"

namespace tavrinel {
namespace {

using testing::PlowmerFile;
using testing::StationFixture;

// Expected as the first filter entry once a FenraK box is found after a start with no box
// attached. It is followed by that kind's own entry.
const std::string kAllKinds = "All files (*.*)|*.*|FenraS/B-File (*.rvd)|*.rvd|FenraK-File "
                              "(*.kpt)|*.kpt|FenraSP-Olvin File (*.wzo)|*.wzo|TMS-TMB-File "
                              "(*.hxq)|*.hxq";

class Open : public StationFixture {
protected:
    // Chooses the simulator before any test body reaches station(). The AutomaticVariantMessages
    // fixture below lacks this override.
    void SetUp() override { useSimulator(); }
    // The clock advance and tick after activation let the station find the box. The test that
    // attaches a box later repeats the same pair for the same reason.
    void start() {
        station().load("");
        station().activate();
        clock.advance(1000);
        station().tick();
    }
    // Two records with bytes {1,2} and {3}, then the end record. The window checksums are derived
    // from these bytes: XOR 1^2^3 = 0 and sum 1+2+3 = 6. The default name is the one the caption
    // test expects.
    std::string sampleFile(const std::string& name = "unit1.rvd") {
        return PlowmerFile()
            .record(100, {1, 2})
            .record(200, {3})
            .endRecord()
            .writeTo(home.file(name));
    }
    // The production-mode tests need this file in the home folder before start(). Without it,
    // activation asks for a new password instead.
    void writePassword(const std::string& password) {
        WritePasswordFile(home.file("Settings.ini"), password, RandomFillerPicker(7));
    }
};

TEST_F(Open, LoadsTheFileAndShowsWhatTheWindowKnowsOfIt) {
    start();
    const std::string path = sampleFile();
    fileChooser.answers = {path};
    station().fileOpen();

    EXPECT_EQ(fileChooser.filters, std::vector<std::string>{"FenraS/B-File (*.rvd)|*.rvd"});
    EXPECT_EQ(fileChooser.lastFilterIndex, 1);
    EXPECT_TRUE(fileChooser.lastMustExist);
    EXPECT_EQ(window().caption, "unit1.rvd - VORMASTEC Tavrinel-Ostra for operator1");
    EXPECT_EQ(window().file, "unit1.rvd");
    EXPECT_EQ(window().path, home.path().string() + "/");
    // Traced from sampleFile: 1^2 = 3 and 3^3 = 0, so checksum1 is "0". The sum gives "6".
    EXPECT_EQ(window().checksum1, std::to_string(1 ^ 2 ^ 3));
    EXPECT_EQ(window().checksum2, std::to_string(1 + 2 + 3));
    EXPECT_EQ(station().state().recentFiles[0], path);
    EXPECT_TRUE(window().recentFiles[0].visible);
    EXPECT_TRUE(window().program.enabled);
    EXPECT_TRUE(window().verify.enabled);
    EXPECT_FALSE(window().busyCursor);
    EXPECT_EQ(prompts.passwordAsked, 0) << "no password outside production mode";
}

TEST_F(Open, TheDialogOffersTheKindsThatFitTheBox) {
    box.detachBox();
    start();
    // Cancelled because fileChooser.answers is still empty.
    station().fileOpen(); // cancelled
    box.attachBox([] {
        sim::BoxModel fenraK;
        fenraK.setType(BoxType::FenraK);
        return fenraK;
    }());
    clock.advance(1000);
    station().tick();
    station().fileOpen();
    EXPECT_EQ(fileChooser.filters,
              (std::vector<std::string>{kAllKinds, "FenraK-File (*.kpt)|*.kpt"}));
    EXPECT_EQ(window().file, "No file loaded") << "a cancelled dialog changes nothing";
    EXPECT_FALSE(window().busyCursor);
}

TEST_F(Open, ADeletedRecentFileIsReportedAndKeepsTheButtonsOff) {
    start();
    fileChooser.answers = {sampleFile()};
    station().fileOpen();
    ASSERT_TRUE(window().program.enabled);
    std::filesystem::remove(station().state().recentFiles[0]);
    station().openRecentFile(0);
    ASSERT_EQ(person.texts(), std::vector<std::string>{"File does not exist !"});
    EXPECT_EQ(person.messages()[0].icon, MessageIcon::Information);
    EXPECT_FALSE(window().program.enabled);
    EXPECT_FALSE(window().verify.enabled);
}

// Each case expects exactly one beep. Only the missing and cut-short files also show a message. A
// file with unknown magic is refused silently apart from the beep.
TEST_F(Open, AFileThatDoesNotLoadIsReportedByWhy) {
    const struct {
        const char* name;
        std::string content; // nothing written for the missing file
        std::vector<std::string> messages;
    } cases[] = {
        {"missing", "", {"File does not exist !"}},
        {"unknown magic", "Plowmer-Fil_ not a record", {}},
        {"cut short", PlowmerFile().record(100, {1, 2}).text(), {"damaged"}},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's messages, so the size check below counts only this case.
        person.clear();
        const std::string path = home.file(std::string(c.name) + ".rvd");
        // An empty content means no file is written, which is how the missing case stays missing.
        if (!c.content.empty())
            testing::WriteFileBytes(path, c.content);
        fileChooser.answers = {path};
        station().fileOpen();
        EXPECT_EQ(person.beeps(), 1);
        // ASSERT rather than EXPECT, so the loop below never indexes past the recorded messages.
        ASSERT_EQ(person.messages().size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_NE(person.messages()[i].text.find(c.messages[i]), std::string::npos)
                << person.messages()[i].text;
            EXPECT_EQ(person.messages()[i].icon, MessageIcon::Information);
        }
        EXPECT_FALSE(window().busyCursor);
        EXPECT_EQ(window().file, "No file loaded");
    }
}

TEST_F(Open, ProductionModeAsksForThePasswordFirst) {
    config.productionMode = true;
    writePassword("secret99");
    start();
    const std::string path = sampleFile();

    // The first prompt gets a wrong answer and the second is cancelled. The wrong one produces the
    // single message, and the cancel ends the open before the chooser.
    prompts.passwordAnswers = {std::string("wrong"), std::nullopt};
    station().fileOpen();
    EXPECT_EQ(person.texts(), std::vector<std::string>{"Wrong password!"});
    EXPECT_TRUE(fileChooser.filters.empty()) << "refused before the file dialog";

    prompts.passwordAnswers = {std::string("secret99")};
    fileChooser.answers = {path};
    station().fileOpen();
    EXPECT_EQ(window().file, "unit1.rvd");
}

TEST_F(Open, ProductionModeWithoutAPasswordRefusesEveryOpen) {
    config.productionMode = true;
    // No password answers are queued, so the new-password prompt from activation ends unanswered.
    start(); // no password file: the first activation asks for one; cancelled
    EXPECT_EQ(prompts.newPasswordAsked, 1);
    station().fileOpen();
    ASSERT_EQ(person.messages().size(), 1u);
    EXPECT_EQ(person.messages()[0].text, "A correct password could not be found or is not "
                                         "defined!\r\nPlease contact your administrator!");
    EXPECT_EQ(person.messages()[0].icon, MessageIcon::Critical);
    // With no password defined, the open is refused before any password prompt.
    EXPECT_EQ(prompts.passwordAsked, 0);
    EXPECT_TRUE(fileChooser.filters.empty());
}

TEST_F(Open, TheLotGateComesAfterThePasswordAndStartsTheRecords) {
    config.productionMode = true;
    config.keepLotRecords = true;
    writePassword("secret99");
    start();
    const std::string path = sampleFile();

    prompts.passwordAnswers = {std::string("secret99")};
    // The password is accepted but no lot answers are queued. The lot dialog shows once and the
    // open stops before the chooser.
    station().fileOpen(); // lot dialog cancelled
    EXPECT_EQ(prompts.lotShown.size(), 1u);
    EXPECT_TRUE(fileChooser.filters.empty());

    prompts.passwordAnswers = {std::string("secret99")};
    prompts.lotAnswers = {LotFields{"4711", "Pump", "12.12.2026"}};
    fileChooser.answers = {path};
    station().fileOpen();
    EXPECT_EQ(prompts.lotShown.back().date, "12.12.2026") << "today, from the clock";
    EXPECT_EQ(window().file, "unit1.rvd");
    // The lot record file is named after the first lot field and placed in the home folder.
    EXPECT_TRUE(std::filesystem::exists(home.file("4711.txt")));
}

// With parallel programming and no box attached, opening a file still sets the box type. Only
// Program is enabled.
TEST_F(Open, ParallelProgrammingTakesTheBoxAsFenraSFenraBAndOffersOnlyProgram) {
    config.parallelProgramming = true;
    box.detachBox();
    start();
    fileChooser.answers = {sampleFile()};
    station().fileOpen();
    EXPECT_EQ(station().box().typeName, "FenraS-FenraB");
    EXPECT_EQ(station().box().typeCode, BoxType::FenraSFenraB);
    EXPECT_TRUE(window().program.enabled);
    EXPECT_FALSE(window().verify.enabled);
}

} // namespace
} // namespace tavrinel

namespace tavrinel {
namespace {

// Uses the base fixture as it stands: no simulator choice, no activation and no tick before
// fileOpen.
class AutomaticVariantMessages : public testing::StationFixture {};

TEST_F(AutomaticVariantMessages, CarryTheAutomaticTitle) {
    config.appType = AppType::Automatic;
    station().load("");
    fileChooser.answers = {home.file("missing.rvd")};
    station().fileOpen();
    ASSERT_EQ(person.texts(), std::vector<std::string>{"File does not exist !"});
    EXPECT_EQ(person.messages()[0].title, "Tavrinel-Automatic");
}

} // namespace
} // namespace tavrinel
