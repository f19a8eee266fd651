/*
 * Tests OperatorPassword against scripted dialogs and a RecordingOperator that records every
 * message, with Settings.ini in a temporary directory. The groups cover changing the password
 * (checks, their order and re-asking), entering it, the access gate in production mode, and
 * loading at first activation. PasswordFixture builds a fresh password object per test, and
 * shown() turns the recorded messages into text and icon pairs, checking each title on the way.
 */
#include "access/operator_password.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

#include <deque>
#include <filesystem>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

using testing::ReadFileBytes;
using testing::RecordingOperator;
using testing::TempDir;
using testing::WriteFileBytes;

// The same code that master_code_test expects when none is configured; passed in as the master
// code.
const std::string kMaster = "QW7TZ-MN3PA-XC8VB-LK2HG-DF6JS";
const std::string kNoPassword = "A correct password could not be found or is not defined!\r\n"
                                "Please contact your administrator!";
const std::string kMismatch =
    "The entered passwords do not match! Please enter the new password in both textboxes!";

// The operator at the password dialogs: answers from a script, then cancels.
class ScriptedPrompts : public PasswordPrompts {
public:
    // Each queue holds the answers in the order they are asked for; nullopt is a Cancel.
    std::deque<std::optional<std::string>> passwords;
    std::deque<std::optional<ChangePasswordFields>> changes;
    // Counts every ask, including the final one that the empty queue answers with Cancel.
    int passwordAsks = 0;
    int changeAsks = 0;

    std::optional<std::string> askPassword() override {
        ++passwordAsks;
        return take(passwords);
    }
    std::optional<ChangePasswordFields> askNewPassword() override {
        ++changeAsks;
        return take(changes);
    }

private:
    // Once the script runs out every ask is a Cancel, which ends any dialog loop that keeps
    // asking.
    template <typename T>
    static std::optional<T> take(std::deque<std::optional<T>>& queue) {
        if (queue.empty())
            return std::nullopt;
        auto answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

struct Shown {
    std::string text;
    MessageIcon icon;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << '"' << shown.text << "\" icon " << static_cast<int>(shown.icon);
}

class PasswordFixture : public ::testing::Test {
protected:
    TempDir dir;
    RecordingOperator person;
    ScriptedPrompts prompts;
    // Declared after dir, person and prompts, so those exist when the constructor receives them.
    OperatorPassword password{person, prompts, dir.path().string(), kMaster, RandomFillerPicker(9)};

    // Fails the test if any message carries another title.
    std::vector<Shown> shown() const {
        std::vector<Shown> result;
        for (const auto& message : person.messages()) {
            EXPECT_EQ(message.title, "Tavrinel-Ostra");
            result.push_back({message.text, message.icon});
        }
        return result;
    }
    std::string file() const { return dir.file("Settings.ini"); }
    bool fileExists() const { return std::filesystem::exists(file()); }
    std::string passwordInFile() const {
        // The placeholder shows up in an expectation if ReadPasswordFile left the output
        // untouched.
        std::string stored = "<unread>";
        ReadPasswordFile(file(), stored);
        return stored;
    }
};

struct ChangeCase {
    const char* name;
    std::vector<ChangePasswordFields> typed; // then Cancel
    std::vector<std::string> messages;       // all information messages
    bool saved;
    std::string storedAfter; // "before12" when nothing was saved
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class ChangePassword : public PasswordFixture, public ::testing::WithParamInterface<ChangeCase> {};

// With the stored password set to "before12", a refused change must leave it unchanged and create
// no file.
TEST_P(ChangePassword, ChecksInOrderAndAsksAgainAfterARefusal) {
    const ChangeCase& c = GetParam();
    password.setStored("before12");
    prompts.changes.assign(c.typed.begin(), c.typed.end());

    EXPECT_EQ(password.showChangePassword(), c.saved);

    std::vector<Shown> expected;
    for (const std::string& text : c.messages)
        expected.push_back({text, MessageIcon::Information});
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(password.stored(), c.storedAfter);
    // A refusal keeps the dialog open: it is asked again until saved or cancelled.
    EXPECT_EQ(prompts.changeAsks, static_cast<int>(c.typed.size()) + (c.saved ? 0 : 1));
    if (c.saved)
        EXPECT_EQ(passwordInFile(), c.storedAfter);
    else
        EXPECT_FALSE(fileExists());
}

const std::string kWrongCurrent = "The current password is wrong!";
const std::string kTooShort = "Your password must have at least 6 characters!";
const std::string kTooLong = "Your password must have less then 15 characters!";
const std::string kSaved = "Your new password is saved!";

// Changes ASCII letters only, which is all kMaster contains.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The rows fix the order of checks: a wrong current password is reported first, then a mismatch,
// then the length. Only the master code, exactly as given, passes as current; the stored operator
// password does not. Lengths 6 to 14 are saved; 5 and 15 are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangePassword,
    ::testing::Values(
        ChangeCase{"cancelled", {}, {}, false, "before12"},
        ChangeCase{"master_code_in_lower_case",
                   {{Lower(kMaster), "secret12", "secret12"}},
                   {kWrongCurrent},
                   false,
                   "before12"},
        ChangeCase{"stored_password_is_no_current_password",
                   {{"before12", "secret12", "secret12"}},
                   {kWrongCurrent},
                   false,
                   "before12"},
        ChangeCase{"master_code_with_trailing_blank",
                   {{kMaster + " ", "secret12", "secret12"}},
                   {kWrongCurrent},
                   false,
                   "before12"},
        ChangeCase{"wrong_current_is_told_before_everything_else",
                   {{"", "abc", "xyz"}},
                   {kWrongCurrent},
                   false,
                   "before12"},
        ChangeCase{"mismatch_as_one_message",
                   {{kMaster, "secret12", "secret13"}},
                   {kMismatch},
                   false,
                   "before12"},
        ChangeCase{"mismatch_is_told_before_the_length",
                   {{kMaster, "abc", "abd"}},
                   {kMismatch},
                   false,
                   "before12"},
        ChangeCase{"confirm_differs_in_case",
                   {{kMaster, "secret12", "Secret12"}},
                   {kMismatch},
                   false,
                   "before12"},
        ChangeCase{
            "five_characters", {{kMaster, "abcde", "abcde"}}, {kTooShort}, false, "before12"},
        ChangeCase{"fifteen_characters",
                   {{kMaster, "abcdefghijklmno", "abcdefghijklmno"}},
                   {kTooLong},
                   false,
                   "before12"},
        ChangeCase{"six_characters", {{kMaster, "abcdef", "abcdef"}}, {kSaved}, true, "abcdef"},
        ChangeCase{"fourteen_characters",
                   {{kMaster, "abcdefghijklmn", "abcdefghijklmn"}},
                   {kSaved},
                   true,
                   "abcdefghijklmn"},
        ChangeCase{"refusals_then_saved",
                   {{Lower(kMaster), "secret12", "secret12"},
                    {kMaster, "secret12", "secret21"},
                    {kMaster, "short", "short"},
                    {kMaster, "secret12", "secret12"}},
                   {kWrongCurrent, kMismatch, kTooShort, kSaved},
                   true,
                   "secret12"}),
    testing::kCaseNameOfRow);

// A directory that does not exist makes the write fail, which shows a Critical message and returns
// false; the new password is still kept in memory.
TEST_F(PasswordFixture, ChangeThatCannotBeSavedIsNotReportedAsSaved) {
    OperatorPassword unwritable{person, prompts, dir.file("missing"), kMaster,
                                RandomFillerPicker(1)};
    prompts.changes = {ChangePasswordFields{kMaster, "secret12", "secret12"}};
    EXPECT_FALSE(unwritable.showChangePassword());
    EXPECT_EQ(shown(), (std::vector<Shown>{
                           {"Your new password could not be saved!", MessageIcon::Critical}}));
    EXPECT_EQ(unwritable.stored(), "secret12") << "it still holds for this run";
}

// Once a master code is configured, the built-in one counts as a wrong current password.
TEST_F(PasswordFixture, ConfiguredMasterCodeReplacesTheBuiltInOne) {
    OperatorPassword configured{person, prompts, dir.path().string(), "ABCDE-12345",
                                RandomFillerPicker(1)};
    prompts.changes = {ChangePasswordFields{kMaster, "secret12", "secret12"},
                       ChangePasswordFields{"ABCDE-12345", "secret12", "secret12"}};
    EXPECT_TRUE(configured.showChangePassword());
    EXPECT_EQ(shown(), (std::vector<Shown>{{kWrongCurrent, MessageIcon::Information},
                                           {kSaved, MessageIcon::Information}}));
}

// wrongMessages counts the "Wrong password!" messages expected; asks includes the final ask that
// gets Cancel.
struct EnterCase {
    const char* name;
    std::vector<std::optional<std::string>> typed; // then Cancel
    bool accepted;
    int wrongMessages;
    int asks;
};

void PrintTo(const EnterCase& c, std::ostream* out) {
    *out << c.name;
}

class EnterPassword : public PasswordFixture, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterPassword, AcceptsOnlyTheStoredPassword) {
    const EnterCase& c = GetParam();
    password.setStored("secret12");
    prompts.passwords.assign(c.typed.begin(), c.typed.end());

    // The rows show that a match must be exact in case, an empty field counts as wrong, the master
    // code is not accepted here, and Cancel returns false without a message.
    EXPECT_EQ(password.showEnterPassword(), c.accepted);
    EXPECT_EQ(shown(),
              std::vector<Shown>(c.wrongMessages, {"Wrong password!", MessageIcon::Critical}));
    EXPECT_EQ(prompts.passwordAsks, c.asks);
    // Entering a password never changes the stored one.
    EXPECT_EQ(password.stored(), "secret12");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnterPassword,
    ::testing::Values(EnterCase{"right_at_once", {"secret12"}, true, 0, 1},
                      EnterCase{"wrong_then_right", {"wrong", "Secret12", "secret12"}, true, 2, 3},
                      EnterCase{"cancelled", {std::nullopt, "secret12"}, false, 0, 1},
                      EnterCase{"wrong_then_cancelled", {"secret1", std::nullopt}, false, 1, 2},
                      EnterCase{"empty_field_is_wrong", {"", "secret12"}, true, 1, 2},
                      EnterCase{"master_code_is_no_operator_password", {kMaster}, false, 1, 2}),
    testing::kCaseNameOfRow);

struct GateCase {
    const char* name;
    bool productionMode;
    std::string stored;
    std::vector<std::optional<std::string>> typed;
    bool open;
    std::vector<Shown> messages;
    int asks;
};

void PrintTo(const GateCase& c, std::ostream* out) {
    *out << c.name;
}

class AccessGate : public PasswordFixture, public ::testing::WithParamInterface<GateCase> {};

TEST_P(AccessGate, GuardsOpeningInProductionMode) {
    const GateCase& c = GetParam();
    StartupConfig config;
    config.productionMode = c.productionMode;
    password.setStored(c.stored);
    prompts.passwords.assign(c.typed.begin(), c.typed.end());

    // Outside production mode the gate opens without asking. With no password stored it shows
    // kNoPassword, stays closed and asks nothing, even though answers are scripted.
    EXPECT_EQ(password.passAccessGate(config), c.open);
    EXPECT_EQ(shown(), c.messages);
    EXPECT_EQ(prompts.passwordAsks, c.asks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessGate,
    ::testing::Values(GateCase{"not_production_without_password", false, "", {}, true, {}, 0},
                      GateCase{"not_production_with_password", false, "secret12", {}, true, {}, 0},
                      GateCase{"no_password_defined",
                               true,
                               "",
                               {"", "x"},
                               false,
                               {{kNoPassword, MessageIcon::Critical}},
                               0},
                      GateCase{"right_password", true, "secret12", {"secret12"}, true, {}, 1},
                      GateCase{"wrong_then_right",
                               true,
                               "secret12",
                               {"nope", "secret12"},
                               true,
                               {{"Wrong password!", MessageIcon::Critical}},
                               2},
                      GateCase{
                          "cancelled_silently", true, "secret12", {std::nullopt}, false, {}, 1}),
    testing::kCaseNameOfRow);

// Uses a default StartupConfig as production mode, set against the explicit productionMode = false
// in the last test; the bool passed on marks an unattended run.
class FirstActivation : public PasswordFixture {
protected:
    StartupConfig production() const { return StartupConfig{}; } // Version 0
    static constexpr bool kInteractive = false;
    static constexpr bool kUnattended = true;
};

// The file is read as it is: no change dialog, and its bytes stay identical.
TEST_F(FirstActivation, ReadsAnExistingFileWithoutAsking) {
    ASSERT_TRUE(WritePasswordFile(file(), "secret12", RandomFillerPicker(4)));
    const std::string before = ReadFileBytes(file());
    password.setStored("leftover");
    password.loadAtFirstActivation(production(), kInteractive);
    EXPECT_EQ(password.stored(), "secret12");
    EXPECT_EQ(prompts.changeAsks, 0);
    EXPECT_EQ(ReadFileBytes(file()), before);
}

// 400 bytes of 'x' do not pass the header check; the old value must not survive the failed read.
TEST_F(FirstActivation, AFileWithAWrongHeaderLeavesNoPassword) {
    WriteFileBytes(file(), std::string(400, 'x'));
    password.setStored("leftover");
    password.loadAtFirstActivation(production(), kInteractive);
    EXPECT_EQ(password.stored(), "") << "emptied before the read";
    EXPECT_EQ(prompts.changeAsks, 0);
}

// Without a file the change dialog runs, and a saved answer is both kept and written.
TEST_F(FirstActivation, WithoutAFileDefinesThePassword) {
    prompts.changes = {ChangePasswordFields{kMaster, "secret12", "secret12"}};
    password.loadAtFirstActivation(production(), kInteractive);
    EXPECT_EQ(password.stored(), "secret12");
    EXPECT_EQ(passwordInFile(), "secret12");
    EXPECT_EQ(shown(), (std::vector<Shown>{{kSaved, MessageIcon::Information}}));
}

// Cancelling still writes a file, 238 bytes long, that holds no password, and no message is shown.
TEST_F(FirstActivation, CancellingWritesAFileWithoutPassword) {
    password.setStored("leftover");
    password.loadAtFirstActivation(production(), kInteractive);
    EXPECT_EQ(prompts.changeAsks, 1);
    EXPECT_EQ(password.stored(), "");
    EXPECT_EQ(ReadFileBytes(file()).size(), 238u);
    EXPECT_EQ(passwordInFile(), "");
    EXPECT_TRUE(shown().empty());
}

// Covers an unattended production run and an interactive run outside production mode; neither
// asks, reads or creates the file.
TEST_F(FirstActivation, DoesNothingWithACommandLineOrOutsideProductionMode) {
    StartupConfig normal;
    normal.productionMode = false;
    const std::pair<StartupConfig, bool> runs[] = {{production(), kUnattended},
                                                   {normal, kInteractive}};
    for (const auto& [config, unattended] : runs) {
        password.setStored("leftover");
        password.loadAtFirstActivation(config, unattended);
        EXPECT_EQ(password.stored(), "leftover");
        EXPECT_EQ(prompts.changeAsks, 0);
        EXPECT_FALSE(fileExists());

        // A file with a bad header would empty the stored password if it were read, so an
        // unchanged value shows it was skipped.
        WriteFileBytes(file(), std::string(400, 'x'));
        password.loadAtFirstActivation(config, unattended);
        EXPECT_EQ(password.stored(), "leftover") << "the file is not read";
        // Removed so that the next run starts without a file.
        std::filesystem::remove(file());
    }
}

} // namespace
} // namespace tavrinel
