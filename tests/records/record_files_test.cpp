/*
 * Checks the record files. AppendMeasurementRecord turns the shown measurements, the run status
 * and the running number into one CR LF line, appends it to the lot file and advances the number.
 * AppendResultLine appends a date, time and message line to result.txt in a program directory.
 * AppendWhole appends text, with an optional prefix used only when the file already exists.
 * LotStation chains the lot dialog with later runs, and the ConcurrentAppend tests fork several
 * processes onto one file and count lines to show none were lost, torn or doubled.
 */
#include "records/append_file.h"
#include "records/lot_dialog.h"
#include "records/lot_records.h"
#include "records/result_file.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"

#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

// The family alone decides the type code: FenraK for Fenra and TmsTmb otherwise.
BoxIdentity Box(BoxFamily family) {
    BoxIdentity box;
    box.family = family;
    box.typeCode = family == BoxFamily::Fenra ? BoxType::FenraK : BoxType::TmsTmb;
    return box;
}
constexpr BoxFamily kFenra = BoxFamily::Fenra;

StartupConfig Config(bool keepLotRecords) {
    StartupConfig config;
    config.keepLotRecords = keepLotRecords;
    return config;
}

// Wraps voltage hundredths and whole degrees as the measurement the window is showing.
std::optional<BoxMeasurements> Shown(std::int64_t voltageHundredths, int temperature) {
    return BoxMeasurements{voltageHundredths, temperature};
}

struct LineCase {
    std::int32_t number;
    std::optional<BoxMeasurements> shown;
    const char* status;
    const char* line;
};

TEST(AppendMeasurementRecord, WritesTheDisplayedValuesAsOneLine) {
    // The literal is split after \xB0 because a hex escape would swallow the following C as
    // another hex digit, so the file gets that single byte before C. The running number pads to
    // four digits (0003) and simply grows to five at 10000; the voltage keeps at least two integer
    // digits (05.04).
    const LineCase cases[] = {
        {3, Shown(2419, 45), "PROGRAM + VERIFY FAILED",
         "0003 - 24.19 VDC          -  45 \xB0"
         "C        -  PROGRAM + VERIFY FAILED"},
        {1, Shown(504, 130), "PROGRAM + VERIFY SUCCESSFUL",
         "0001 - 05.04 VDC          -  130 \xB0"
         "C        -  PROGRAM + VERIFY SUCCESSFUL"},
        {12, Shown(12340, 0), "VERIFY SUCCESSFUL",
         "0012 - 123.40 VDC          -  0 \xB0"
         "C        -  VERIFY SUCCESSFUL"},
        // No measurement shown (box values not measured): zeros, and an
        // empty status after a Program run without verification.
        {2, std::nullopt, "",
         "0002 - 00.00 VDC          -  0 \xB0"
         "C        -  "},
        {10000, Shown(2520, 45), "CLEAR HISTORY FAILED",
         "10000 - 25.20 VDC          -  45 \xB0"
         "C        -  CLEAR HISTORY FAILED"},
    };
    for (const LineCase& c : cases) {
        testing::TempDir directory;
        LotRecords records{directory.file("4711.txt"), c.number};
        EXPECT_EQ(AppendMeasurementRecord(c.status, Box(kFenra), Config(true), c.shown, records),
                  MeasurementRecordOutcome::Written);
        EXPECT_EQ(testing::ReadFileBytes(records.path), std::string(c.line) + "\r\n");
        // A written line moves the running number on by one.
        EXPECT_EQ(records.runningNumber, c.number + 1);
    }
}

// Read-back is due for every Fenra box whatever the lot-records setting. Only a Written outcome
// creates the file and advances the number.
TEST(AppendMeasurementRecord, KeepsARecordOnlyForFenraBoxesWithLotRecordsOn) {
    const struct {
        BoxFamily family;
        bool keepLotRecords;
        MeasurementRecordOutcome outcome;
        bool readBackDue;
    } cases[] = {
        {BoxFamily::Tms, true, MeasurementRecordOutcome::NotFenraBox, false},
        {BoxFamily::Tms, false, MeasurementRecordOutcome::NotFenraBox, false},
        {kFenra, false, MeasurementRecordOutcome::NotKept, true},
        {kFenra, true, MeasurementRecordOutcome::Written, true},
    };
    for (const auto& c : cases) {
        testing::TempDir directory;
        LotRecords records{directory.file("4711.txt"), 1};
        const auto outcome = AppendMeasurementRecord(
            "VERIFY FAILED", Box(c.family), Config(c.keepLotRecords), Shown(2419, 45), records);
        EXPECT_EQ(outcome, c.outcome) << int(c.family) << "/" << int(c.keepLotRecords);
        EXPECT_EQ(ProductionReadBackDue(outcome), c.readBackDue);
        const bool written = c.outcome == MeasurementRecordOutcome::Written;
        EXPECT_EQ(std::filesystem::exists(records.path), written);
        EXPECT_EQ(records.runningNumber, written ? 2 : 1);
    }
}

TEST(AppendMeasurementRecord, ALineThatCannotBeWrittenKeepsItsNumber) {
    testing::TempDir directory;
    // The subdirectory gone does not exist, so the open fails with the system message for ENOENT.
    // The number stays 4, and read-back is still due.
    LotRecords records{directory.file("gone/4711.txt"), 4};
    std::string error;
    const auto outcome = AppendMeasurementRecord("VERIFY FAILED", Box(kFenra), Config(true),
                                                 Shown(2419, 45), records, &error);
    EXPECT_EQ(outcome, MeasurementRecordOutcome::NotWritten);
    EXPECT_TRUE(ProductionReadBackDue(outcome));
    EXPECT_EQ(records.runningNumber, 4);
    EXPECT_EQ(error, "No such file or directory");

    // A default LotRecords, with no lot started, also ends NotWritten.
    LotRecords none;
    EXPECT_EQ(
        AppendMeasurementRecord("VERIFY FAILED", Box(kFenra), Config(true), Shown(100, 2), none),
        MeasurementRecordOutcome::NotWritten);
}

// One station: the lot dialog and the records of the runs after it.
struct LotStation {
    testing::TempDir directory;
    testing::VirtualClock clock;
    testing::RecordingOperator person;
    // Answers OK with the same fields every time, so each show starts a file on its first prompt.
    struct AlwaysOk : LotDataPrompt {
        LotFields fields;
        std::optional<LotFields> askLotData(const LotFields&) override { return fields; }
    } prompt;
    // Declared after the prompt, operator, clock and directory, so those are built first.
    LotDataDialog dialog{prompt, person, clock, directory.path().string()};
    LotRecords records;

    void confirmLot(const LotFields& fields, const std::string& parameterFile) {
        prompt.fields = fields;
        ASSERT_EQ(dialog.show(parameterFile, records), LotChoice::Started);
    }
    void run(std::int64_t voltageHundredths, int temperature, const std::string& status) {
        ASSERT_EQ(AppendMeasurementRecord(status, Box(kFenra), Config(true),
                                          Shown(voltageHundredths, temperature), records),
                  MeasurementRecordOutcome::Written);
    }
};

// Confirming a lot number again appends a second block to the same file: a blank line, a dashes
// line and a blank line, then a fresh header, and numbering restarts at 0001.
TEST(LotRecordsFile, TheSameLotTwiceGetsTwoBlocksNumberedFromOne) {
    LotStation station;
    station.confirmLot({"4711", "Widget", "12.12.2026"}, "/data/pump.hxq");
    station.run(2419, 45, "PROGRAM + VERIFY SUCCESSFUL");
    station.run(504, 0, "VERIFY FAILED");
    station.confirmLot({"4711", "Widget B", "13.12.2026"}, "/data/fan.hxq");
    station.run(2250, 130, "PROGRAM + VERIFY FAILED");

    EXPECT_EQ(testing::ReadFileBytes(station.directory.file("4711.txt")),
              "Date: 12.12.2026\r\n"
              "Number of Manufactory order: 4711\r\n"
              "Productname: Widget\r\n"
              "Parametername: /data/pump.hxq\r\n"
              " \r\n"
              "Nbr. - Operating voltage  -  Temperature  -  Status\r\n"
              "0001 - 24.19 VDC          -  45 \xB0"
              "C        -  PROGRAM + VERIFY SUCCESSFUL\r\n"
              "0002 - 05.04 VDC          -  0 \xB0"
              "C        -  VERIFY FAILED\r\n"
              " \r\n"
              "-----\r\n"
              " \r\n"
              "Date: 13.12.2026\r\n"
              "Number of Manufactory order: 4711\r\n"
              "Productname: Widget B\r\n"
              "Parametername: /data/fan.hxq\r\n"
              " \r\n"
              "Nbr. - Operating voltage  -  Temperature  -  Status\r\n"
              "0001 - 22.50 VDC          -  130 \xB0"
              "C        -  PROGRAM + VERIFY FAILED\r\n");
    // One run since the second confirmation leaves the next number at 2.
    EXPECT_EQ(station.records.runningNumber, 2);
}

TEST(LotRecordsFile, ANewLotStartsItsOwnFileAndKeepsTheOldOne) {
    LotStation station;
    station.confirmLot({"1", "Widget", "12.12.2026"}, "a.hxq");
    station.run(2419, 45, "VERIFY SUCCESSFUL");
    // Captured before the second lot, so the test can show that this file is never touched again.
    const std::string first = testing::ReadFileBytes(station.directory.file("1.txt"));
    station.confirmLot({"2", "Widget", "12.12.2026"}, "a.hxq");
    station.run(2419, 45, "VERIFY SUCCESSFUL");

    EXPECT_EQ(testing::ReadFileBytes(station.directory.file("1.txt")), first);
    const std::string second = testing::ReadFileBytes(station.directory.file("2.txt"));
    EXPECT_EQ(second.rfind("Date: ", 0), 0u) << "a new file has no separator";
    // The first record follows directly after the header's final CR LF and restarts at 0001.
    EXPECT_NE(second.find("\r\n0001 - "), std::string::npos);
}

TEST(AppendResultLine, AddsDateTimeAndMessageWithCrLf) {
    testing::TempDir directory;
    testing::WriteFileBytes(directory.file("result.txt"), "earlier line\r\n");
    testing::VirtualClock clock({2026, 3, 5, 9, 7, 3});
    ASSERT_TRUE(AppendResultLine("Success", clock, directory.path().string()));
    // The clock counts milliseconds here: 61000 moves 09:07:03 to 09:08:04.
    clock.advance(61'000);
    ASSERT_TRUE(AppendResultLine("File doesn't exist", clock, directory.path().string()));
    // An empty message still gets the date, the time and the separating blank.
    ASSERT_TRUE(AppendResultLine("", clock, directory.path().string()));
    EXPECT_EQ(testing::ReadFileBytes(directory.file("result.txt")),
              "earlier line\r\n"
              "05.03.2026; 09:07:03; Success\r\n"
              "05.03.2026; 09:08:04; File doesn't exist\r\n"
              "05.03.2026; 09:08:04; \r\n");
}

TEST(AppendResultLine, CreatesTheFileAndReportsAnUnwritableOne) {
    testing::TempDir directory;
    testing::VirtualClock clock({2026, 3, 5, 9, 7, 3});
    ASSERT_TRUE(AppendResultLine("Success", clock, directory.path().string()));
    EXPECT_EQ(testing::ReadFileBytes(directory.file("result.txt")),
              "05.03.2026; 09:07:03; Success\r\n");
    // A program directory that does not exist makes the append fail.
    EXPECT_FALSE(AppendResultLine("Success", clock, directory.file("missing")));

    // The error says what stands in the way.
    testing::TempDir blocked;
    // A directory standing where result.txt should be makes the open fail with EISDIR, and
    // errorText turns that code into the system message.
    std::filesystem::create_directory(blocked.file("result.txt"));
    const Appended appended = AppendResultLine("Success", clock, blocked.path().string());
    EXPECT_EQ(appended.error, EISDIR);
    EXPECT_EQ(appended.errorText(), "Is a directory");
}

TEST(AppendWhole, DoesNotFollowALinkPlantedInTheFilesPlace) {
    testing::TempDir directory;
    const std::string victim = directory.file("victim");
    testing::WriteFileBytes(victim, "keep me");
    // result.txt is a symbolic link to another file. The append must refuse with ELOOP and leave
    // both the target's content and the link itself unchanged.
    std::filesystem::create_symlink(victim, directory.file("result.txt"));
    testing::VirtualClock clock({2026, 3, 5, 9, 7, 3});

    const Appended appended = AppendResultLine("Success", clock, directory.path().string());

    EXPECT_EQ(appended.error, ELOOP);
    EXPECT_EQ(testing::ReadFileBytes(victim), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(directory.file("result.txt")));
}

// Several programs appending to one file at the same moment: every line must
// arrive exactly once and whole.
constexpr int kWriters = 4;
// Four writers with 400 long lines each give enough overlapping appends for any interleaving to
// show.
constexpr int kLinesPerWriter = 400;

// A long status makes a torn write far more likely to show.
std::string Status(int writer, int line) {
    // The writer number and line index make every status unique, and 200 copies of a per-writer
    // letter ('a' for writer 0) make each line long.
    return "writer " + std::to_string(writer) + " line " + std::to_string(line) + " " +
           std::string(200, static_cast<char>('a' + writer));
}

template <typename Work>
void RunInProcesses(Work work) {
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        // Each child runs work for its own writer number and exits with code 0 on success or 1 on
        // failure.
        const pid_t child = fork();
        ASSERT_GE(child, 0) << "fork failed";
        // _exit skips atexit handlers and stdio flushing, so a child does not rerun the parent's
        // cleanup or flush output it inherited still buffered.
        if (child == 0)
            _exit(work(writer) ? 0 : 1);
        children.push_back(child);
    }
    // The parent waits for every child and fails the test if any exited abnormally or with a
    // nonzero code.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }
}

std::map<std::string, int> CountLines(const std::string& content) {
    std::map<std::string, int> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            // A tail without CR LF is kept under a marked key, so it can never match an expected
            // line.
            ++lines["<unterminated> " + content.substr(start)];
            break;
        }
        ++lines[content.substr(start, end - start)];
        start = end + 2;
    }
    return lines;
}

TEST(ConcurrentAppend, RecordLinesFromSeveralProgramsStayWhole) {
    testing::TempDir directory;
    const std::string path = directory.file("4711.txt");
    RunInProcesses([&](int writer) {
        LotRecords records{path, 1};
        const auto shown = Shown(2419, 45);
        for (int line = 0; line < kLinesPerWriter; ++line)
            if (AppendMeasurementRecord(Status(writer, line), Box(kFenra), Config(true), shown,
                                        records) != MeasurementRecordOutcome::Written)
                return false;
        return true;
    });

    // The expected lines pass 45 degrees as 4500 hundredths next to the 2419 voltage.
    std::map<std::string, int> expected;
    for (int writer = 0; writer < kWriters; ++writer)
        for (int line = 0; line < kLinesPerWriter; ++line)
            ++expected[RecordLine(line + 1, 2419, 4500, Status(writer, line))];
    // Comparing the count maps catches each failure: a lost line lowers a count, a torn one adds
    // unknown keys, and a doubled one raises a count to 2.
    EXPECT_TRUE(CountLines(testing::ReadFileBytes(path)) == expected)
        << "lines were lost, torn or doubled";
}

TEST(ConcurrentAppend, ResultLinesFromSeveralProgramsStayWhole) {
    testing::TempDir directory;
    const std::string programDirectory = directory.path().string();
    RunInProcesses([&](int writer) {
        // A fixed clock gives every line the same date and time prefix, so only the status tells
        // the lines apart.
        testing::VirtualClock clock({2026, 3, 5, 9, 7, 3});
        for (int line = 0; line < kLinesPerWriter; ++line)
            if (!AppendResultLine(Status(writer, line), clock, programDirectory))
                return false;
        return true;
    });

    std::map<std::string, int> expected;
    for (int writer = 0; writer < kWriters; ++writer)
        for (int line = 0; line < kLinesPerWriter; ++line)
            ++expected["05.03.2026; 09:07:03; " + Status(writer, line)];
    EXPECT_TRUE(CountLines(testing::ReadFileBytes(directory.file("result.txt"))) == expected)
        << "lines were lost, torn or doubled";
}

// Four processes confirm the same lot number at once. The file must open with a header, hold
// exactly three separators and four column-title lines, and contain each product name once.
TEST(ConcurrentAppend, LotsStartedTogetherGetOneSeparatorBetweenEachHeader) {
    testing::TempDir directory;
    const std::string programDirectory = directory.path().string();
    RunInProcesses([&](int writer) {
        testing::VirtualClock clock;
        testing::RecordingOperator person;
        LotStation::AlwaysOk prompt;
        prompt.fields = {"4711", "Widget " + std::to_string(writer), "12.12.2026"};
        LotDataDialog dialog(prompt, person, clock, programDirectory);
        LotRecords records;
        return dialog.show("a.hxq", records) == LotChoice::Started;
    });

    const std::string content = testing::ReadFileBytes(directory.file("4711.txt"));
    EXPECT_EQ(content.rfind("Date: ", 0), 0u) << "the first block has no separator";
    const auto lines = CountLines(content);
    // map::at throws for a missing line, which gtest reports as a failure.
    EXPECT_EQ(lines.at("-----"), kWriters - 1);
    EXPECT_EQ(lines.at("Nbr. - Operating voltage  -  Temperature  -  Status"), kWriters);
    for (int writer = 0; writer < kWriters; ++writer)
        EXPECT_EQ(lines.at("Productname: Widget " + std::to_string(writer)), 1);
}

// The prefix goes in only when the file already exists: the first call creates the file without
// --, the second adds -- before two, and the third passes no prefix.
TEST(AppendWhole, PutsThePrefixOnlyBeforeTextForAnExistingFile) {
    testing::TempDir directory;
    const std::string path = directory.file("f.txt");
    ASSERT_TRUE(AppendWhole(path, "one\r\n", "--\r\n"));
    ASSERT_TRUE(AppendWhole(path, "two\r\n", "--\r\n"));
    ASSERT_TRUE(AppendWhole(path, "three\r\n"));
    EXPECT_EQ(testing::ReadFileBytes(path), "one\r\n--\r\ntwo\r\nthree\r\n");
}

} // namespace
} // namespace tavrinel
