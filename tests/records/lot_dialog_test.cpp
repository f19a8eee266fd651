/*
 * Checks LotDataDialog, which asks a LotDataPrompt for lot number, product name and date until the
 * fields pass its checks. It then creates <lot>.txt in its directory with a header block and
 * points the LotRecords at that file with running number 1. A failed check sends one Critical
 * message to the operator and reopens the prompt with the fields as entered. Cancel ends with
 * LotChoice::Cancelled. StartRecordsFile runs the same checks and writing without prompting.
 * Station wires a scripted prompt, a recording operator and a fixed virtual clock to a fresh
 * temporary directory.
 */
#include "records/lot_dialog.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"

#include <deque>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

// The operator at the lot dialog: answers from a list (nothing = Cancel) and
// remembers what the dialog showed each time.
class ScriptedLotPrompt : public LotDataPrompt {
public:
    // Every showing is recorded before the answer is taken, so tests can see the fields offered
    // each time; an empty queue answers Cancel, which ends a show once the scripted answers run
    // out.
    std::optional<LotFields> askLotData(const LotFields& shown) override {
        m_shown.push_back(shown);
        if (m_answers.empty())
            return std::nullopt;
        std::optional<LotFields> answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    void answer(std::optional<LotFields> fields) { m_answers.push_back(std::move(fields)); }
    const std::vector<LotFields>& shown() const { return m_shown; }

private:
    std::deque<std::optional<LotFields>> m_answers;
    std::vector<LotFields> m_shown;
};

// Members initialise in declaration order, so dialog is built after the prompt, operator, clock
// and directory it is given.
struct Station {
    testing::TempDir directory;
    // The clock's date, 12.12.2026, is what the dialog pre-fills in the date field.
    testing::VirtualClock clock{{2026, 12, 12, 10, 0, 0}};
    testing::RecordingOperator person;
    ScriptedLotPrompt prompt;
    LotDataDialog dialog{prompt, person, clock, directory.path().string()};
    LotRecords records;

    bool directoryEmpty() const { return std::filesystem::is_empty(directory.path()); }
};

struct FieldCase {
    const char* name;
    LotFields fields;
    const char* missing;
};

class LotFieldRule : public ::testing::TestWithParam<FieldCase> {};

// The cases show the order: a missing date outranks a missing product name, which outranks a
// missing or invalid lot number.
TEST_P(LotFieldRule, NamesTheLastMissingFieldAndWritesNothing) {
    Station station;
    // The records are seeded with a path and a number to prove that a failed start leaves them
    // unchanged.
    station.records = {"earlier.txt", 7};
    EXPECT_FALSE(station.dialog.StartRecordsFile(GetParam().fields, "a.hxq", station.records));

    ASSERT_EQ(station.person.messages().size(), 1u);
    const auto& message = station.person.messages()[0];
    // The expected message ends in three blanks.
    EXPECT_EQ(message.text, std::string("Please enter a ") + GetParam().missing + "!   ");
    EXPECT_EQ(message.title, "Tavrinel-Ostra");
    EXPECT_EQ(message.icon, MessageIcon::Critical);
    EXPECT_EQ(station.dialog.lastChoice(), LotChoice::Cancelled);
    EXPECT_TRUE(station.directoryEmpty());
    EXPECT_EQ(station.records.path, "earlier.txt");
    EXPECT_EQ(station.records.runningNumber, 7);
}

constexpr const char* kLot = "Number of Manufactory order";

// A bad lot with an empty product name still names Productname, which fits an invalid lot counting
// as missing.
INSTANTIATE_TEST_SUITE_P(
    Fields, LotFieldRule,
    ::testing::Values(FieldCase{"all_empty", {"", "", ""}, "Date"},
                      FieldCase{"lot_empty", {"", "Widget", "12.12.2026"}, kLot},
                      FieldCase{"product_empty", {"4711", "", "12.12.2026"}, "Productname"},
                      FieldCase{"date_empty", {"4711", "Widget", ""}, "Date"},
                      FieldCase{"lot_and_product_empty", {"", "", "12.12.2026"}, "Productname"},
                      FieldCase{"lot_and_date_empty", {"", "Widget", ""}, "Date"},
                      // A lot number that cannot be a plain file name counts as none.
                      FieldCase{"letter_in_lot", {"47a1", "Widget", "12.12.2026"}, kLot},
                      FieldCase{"blank_in_lot", {" 4711", "Widget", "12.12.2026"}, kLot},
                      FieldCase{"sign_in_lot", {"-4711", "Widget", "12.12.2026"}, kLot},
                      FieldCase{"path_in_lot", {"../4711", "Widget", "12.12.2026"}, kLot},
                      FieldCase{"line_end_in_lot", {"4711\r\n", "Widget", "12.12.2026"}, kLot},
                      FieldCase{
                          "bad_lot_and_empty_product", {"x", "", "12.12.2026"}, "Productname"}),
    testing::kCaseNameOfRow);

// With no answer queued, the first prompt is cancelled. It shows the initial fields: empty lot and
// product, and today's date from the clock.
TEST(LotDataDialog, OpensWithTodaysDateAndEmptyFields) {
    Station station;
    EXPECT_EQ(station.dialog.show("a.hxq", station.records), LotChoice::Cancelled) << "Cancel";
    ASSERT_EQ(station.prompt.shown().size(), 1u);
    EXPECT_EQ(station.prompt.shown()[0], (LotFields{"", "", "12.12.2026"}));
    EXPECT_EQ(station.dialog.lastChoice(), LotChoice::Cancelled);
    EXPECT_FALSE(station.records.started());
    EXPECT_TRUE(station.directoryEmpty());
}

TEST(LotDataDialog, StaysOpenWithTheFieldsAsEnteredUntilOkSucceeds) {
    Station station;
    const LotFields incomplete{"4711", "", "12.12.2026"};
    const LotFields complete{"4711", "Widget", "12.12.2026"};
    station.prompt.answer(incomplete);
    station.prompt.answer(complete);

    EXPECT_EQ(station.dialog.show("a.hxq", station.records), LotChoice::Started);
    ASSERT_EQ(station.prompt.shown().size(), 2u);
    // The second showing repeats what the operator typed, not the initial fields.
    EXPECT_EQ(station.prompt.shown()[1], incomplete);
    EXPECT_EQ(station.person.texts(), std::vector<std::string>{"Please enter a Productname!   "});
    EXPECT_EQ(station.dialog.lastChoice(), LotChoice::Started);
    EXPECT_EQ(station.records.path, station.directory.file("4711.txt"));
    EXPECT_EQ(station.records.runningNumber, 1);
}

TEST(LotDataDialog, CancelAfterAFailedOkConfirmsNothing) {
    Station station;
    station.prompt.answer(LotFields{"", "Widget", "12.12.2026"});
    station.prompt.answer(std::nullopt);
    EXPECT_EQ(station.dialog.show("a.hxq", station.records), LotChoice::Cancelled);
    EXPECT_EQ(station.dialog.lastChoice(), LotChoice::Cancelled);
    EXPECT_TRUE(station.directoryEmpty());
}

// The second show has no answer queued, so it must end Cancelled even though the first show
// started a file.
TEST(LotDataDialog, ResultOfAnEarlierShowingDoesNotCarryOver) {
    Station station;
    station.prompt.answer(LotFields{"4711", "Widget", "12.12.2026"});
    ASSERT_EQ(station.dialog.show("a.hxq", station.records), LotChoice::Started);
    EXPECT_EQ(station.dialog.show("a.hxq", station.records), LotChoice::Cancelled);
    EXPECT_EQ(station.dialog.lastChoice(), LotChoice::Cancelled);
}

TEST(LotDataDialog, WritesTheHeaderBlock) {
    Station station;
    station.prompt.answer(LotFields{"0815", "Widget Mk 2", "11.12.2026"});
    // The parameter file name is written as given, backslashes included. The line between the
    // header and the column titles holds one blank, and every line ends in CR LF.
    ASSERT_EQ(station.dialog.show("C:\\params\\pump.hxq", station.records), LotChoice::Started);
    EXPECT_EQ(testing::ReadFileBytes(station.directory.file("0815.txt")),
              "Date: 11.12.2026\r\n"
              "Number of Manufactory order: 0815\r\n"
              "Productname: Widget Mk 2\r\n"
              "Parametername: C:\\params\\pump.hxq\r\n"
              " \r\n"
              "Nbr. - Operating voltage  -  Temperature  -  Status\r\n");
}

// The directory does not exist, so creating 4711.txt fails. The dialog reports it and shows the
// prompt again with nothing queued, and the resulting Cancel leaves the records as they were.
TEST(LotDataDialog, AnUnwritableRecordsFileIsReportedAndNotConfirmed) {
    testing::TempDir directory;
    testing::VirtualClock clock;
    testing::RecordingOperator person;
    ScriptedLotPrompt prompt;
    const std::string missing = directory.file("no such directory");
    LotDataDialog dialog(prompt, person, clock, missing);
    LotRecords records{"earlier.txt", 5};
    prompt.answer(LotFields{"4711", "Widget", "12.12.2026"});

    EXPECT_EQ(dialog.show("a.hxq", records), LotChoice::Cancelled);
    ASSERT_EQ(person.messages().size(), 1u);
    EXPECT_EQ(person.messages()[0].icon, MessageIcon::Critical);
    EXPECT_NE(person.messages()[0].text.find("4711.txt"), std::string::npos);
    EXPECT_EQ(prompt.shown().size(), 2u) << "the dialog stays open";
    EXPECT_EQ(records.path, "earlier.txt");
    EXPECT_EQ(records.runningNumber, 5);
}

TEST(LotDataDialog, UsesTheTitleItWasGiven) {
    testing::TempDir directory;
    testing::VirtualClock clock;
    testing::RecordingOperator person;
    ScriptedLotPrompt prompt;
    LotDataDialog dialog(prompt, person, clock, directory.path().string(), "Tavrinel-Automatic");
    LotRecords records;
    // Empty fields guarantee a message, whose title is the one passed to the constructor instead
    // of the Tavrinel-Ostra default.
    dialog.StartRecordsFile({}, "a.hxq", records);
    ASSERT_EQ(person.messages().size(), 1u);
    EXPECT_EQ(person.messages()[0].title, "Tavrinel-Automatic");
}

// Every char value is tried, and where char is signed the cast wraps 128 to 255 into negative
// values; only '0' to '9' qualify.
TEST(LotNumberCharacters, AreTheTenDigits) {
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(IsLotNumberCharacter(static_cast<char>(c)), c >= '0' && c <= '9') << c;
    EXPECT_TRUE(IsLotNumberText("0042"));
    // An empty text is not a lot number, even though it has no bad character.
    EXPECT_FALSE(IsLotNumberText(""));
}

} // namespace
} // namespace tavrinel
