// The exports: CSV and JSON Lines, one run per line, every column; what a
// reader finds in the archive, whoever reads it, and that it writes nothing.
#include "records/record_text.h"
#include "runrecords/export_command.h"
#include "runrecords/run_archive.h"
#include "runrecords/run_columns.h"
#include "tests/runrecords/archive_damage.h"
#include "tests/runrecords/run_record_samples.h"
#include "tests/support/case_name.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_check.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <sstream>
#include <unistd.h>
#include <variant>

#include <gtest/gtest.h>

namespace tavrinel::testing {
namespace {

using namespace runrecords;

// Splits `text` at each occurrence of `end` and returns the pieces without their terminators, so
// "a\nb\n" gives {"a", "b"} and an empty text gives no lines and no failure. Every line must be
// terminated: for "a\nb" the loop stops with `start` at 2, short of the size 3, so the check below
// fails and only {"a"} comes back.
std::vector<std::string> Lines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "the last line has no line end";
    return lines;
}

// The fields of one CSV line (RFC 4180: quoted fields, doubled quotes).
std::vector<std::string> CsvFields(const std::string& line) {
    // Starts with one empty field, so an empty line yields one empty field and a line of N
    // separators yields N+1 fields, which is what the column count check relies on.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a doubled quote adds one quote and skips its partner, so "unit, ""7"".rvd"
        // reads as unit, "7".rvd; a single quote only toggles `quoted`, and commas, CR and LF
        // inside quotes stay part of the field.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            fields.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// Returns the position of the named column in `RunColumns()`, which the tests take as the position
// of its CSV field. An unknown name records a failure and still returns 0, so the calling test
// goes on comparing against the first field.
std::size_t ColumnIndex(const std::string& name) {
    const auto columns = RunColumns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name)
            return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

TEST(RunExport, CsvHasAHeaderAndQuotesWhatNeedsIt) {
    // With n = 4 the run fails (4 % 4 == 0), so its verify fields are set: address 0x3C8, which
    // the CSV shows as 968, and the bytes "12 34" and "12 FF"; n is even, so the lot is 4711.
    RunRecord run =
        SampleRun(4); // a file name with a comma and quotes, a product with a line break
    std::ostringstream out;
    WriteCsv(std::vector<RunRecord>{run}, out);
    const std::string text = out.str();
    // The header is everything before the first CRLF, since CSV lines end in CRLF; this fixes both
    // the column names and their order.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "run_id,station,port,device,operator_login,"
                                                 "started_utc,ended_utc,started_local,"
                                                 "duration_ms,file_path,file_name,file_sha256,"
                                                 "checksum_xor,checksum_sum,box_family,box_type,"
                                                 "controller_version,serial_number,order_number,"
                                                 "lot_number,product_name,kind,unattended,"
                                                 "run_option,link_timing,verification_ran,result,"
                                                 "succeeded,result_text,stopped_by,retries,"
                                                 "comm_errors,verify_address,verify_expected,"
                                                 "verify_read");
    // A field holding a comma or quotes is wrapped in quotes with each inner quote doubled.
    EXPECT_NE(text.find(",\"unit, \"\"7\"\".rvd\","), std::string::npos) << text;
    // The line break stays raw inside the quoted field, so one record spans two physical lines and
    // the text cannot be split with `Lines`.
    EXPECT_NE(text.find(",\"Widget\nline two\","), std::string::npos) << text;
    EXPECT_NE(text.find(",12345,4711,"), std::string::npos) << text;
    // The last three columns end the row, followed by its CRLF; an unset `stopped_by` would be
    // empty, but only the tail is checked here.
    EXPECT_NE(text.find(",968,12 34,12 FF\r\n"), std::string::npos) << text;
}

TEST(RunExport, JsonLinesHoldOneTypedObjectPerRun) {
    // Only `runId` is set, so unset number columns must come out as JSON null and the line must
    // still be one whole object.
    RunRecord bare;
    bare.runId = "bare";
    std::ostringstream out;
    WriteJsonLines(std::vector<RunRecord>{SampleRun(4), bare}, out);
    // Exactly two lines prove the product name's line break is escaped as \n inside the string; a
    // raw one would split the first object in two.
    const std::vector<std::string> lines = Lines(out.str(), "\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(R"("file_name":"unit, \"7\".rvd")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(R"("product_name":"Widget\nline two")"), std::string::npos);
    // Booleans and numbers are written unquoted, as JSON types, not as text.
    EXPECT_NE(lines[0].find(R"("succeeded":false)"), std::string::npos);
    EXPECT_NE(lines[0].find(R"("verify_address":968)"), std::string::npos);
    EXPECT_NE(lines[1].find(R"("checksum_xor":null)"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].front(), '{');
    EXPECT_EQ(lines[1].back(), '}');
}

// A text cell that a spreadsheet would evaluate gets a leading apostrophe in
// the CSV file; JSON Lines keep the text exactly, and numbers stay numbers.
struct CellCase {
    std::string name;
    std::string text; // the file name of the run
    // The expected CSV field after `CsvFields` has undone the quoting.
    std::string csvCell;
    // The expected JSON text of the value, quotes and escapes included.
    std::string jsonValue;
};

class HostileCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(HostileCell, IsNeutralisedInCsvAndExactInJsonLines) {
    RunRecord run = SampleRun(1);
    run.fileName = GetParam().text;
    run.productName = "Widget";
    // A negative number starts with '-', yet in a number column it must stay "-3", with no
    // apostrophe.
    run.retries = -3; // no real run has it, but a number column is no text cell
    std::ostringstream csv;
    WriteCsv(std::vector<RunRecord>{run}, csv);
    const std::string text = csv.str();
    // The row starts after the header's CRLF; the substring drops the row's own final CRLF, two
    // characters, so the parser sees one record. A CR inside a quoted cell comes after this first
    // CRLF and does not move it.
    const std::size_t rowStart = text.find("\r\n") + 2;
    const std::vector<std::string> fields =
        CsvFields(text.substr(rowStart, text.size() - rowStart - 2));
    // A wrongly quoted comma or apostrophe would shift the fields, so the count must match the
    // columns exactly before single fields are compared.
    ASSERT_EQ(fields.size(), RunColumns().size()) << text;
    EXPECT_EQ(fields[ColumnIndex("file_name")], GetParam().csvCell);
    EXPECT_EQ(fields[ColumnIndex("retries")], "-3");

    std::ostringstream json;
    WriteJsonLines(std::vector<RunRecord>{run}, json);
    // The value is followed by a comma because `file_name` is not the last key of the object.
    EXPECT_NE(json.str().find(R"("file_name":)" + GetParam().jsonValue + ","), std::string::npos)
        << json.str();
    EXPECT_NE(json.str().find(R"("retries":-3,)"), std::string::npos) << json.str();
}

// Cells starting with '=', '+', '-', '@', a tab or a CR get the apostrophe; "SignInside" shows
// that signs later in the text leave it unchanged, and the tab and CR cases are escaped as \t and
// \r in JSON.
INSTANTIATE_TEST_SUITE_P(
    RunExport, HostileCell,
    ::testing::Values(CellCase{"Formula", "=cmd|' -C calc'!A0", "'=cmd|' -C calc'!A0",
                               R"("=cmd|' -C calc'!A0")"},
                      CellCase{"Plus", "+1+1", "'+1+1", R"("+1+1")"},
                      CellCase{"Minus", "-2+3", "'-2+3", R"("-2+3")"},
                      CellCase{"At", "@SUM(A1:A9)", "'@SUM(A1:A9)", "\"@SUM(A1:A9)\""},
                      CellCase{"Tab", "\t=1", "'\t=1", R"("\t=1")"},
                      CellCase{"CarriageReturn", "\r=1", "'\r=1", R"("\r=1")"},
                      CellCase{"FormulaWithAComma", "=1,2", "'=1,2", R"("=1,2")"},
                      CellCase{"Harmless", "unit 7.rvd", "unit 7.rvd", R"("unit 7.rvd")"},
                      CellCase{"SignInside", "unit-7=a.rvd", "unit-7=a.rvd", R"("unit-7=a.rvd")"}),
    kCaseNameOfRow);

// A record kept by an older program may hold a file name's bytes as they
// were: both exports are valid UTF-8 all the same, the stray byte shown.
TEST(RunExport, BytesThatAreNotUtf8ShowEscapedInValidFiles) {
    RunRecord run = SampleRun(2);
    // The literal is split after \xfc because a hex escape takes every hex digit that follows;
    // written as one piece, "\xfcfung" would run into the 'f' of "fung".
    run.filePath = "/data/Pr\xfc"
                   "fung.rvd";
    run.fileName = "Pr\xfc"
                   "fung.rvd";
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::JsonLines}) {
        std::ostringstream out;
        WriteRuns(std::vector<RunRecord>{run}, format, out);
        EXPECT_TRUE(IsValidUtf8(out.str())) << out.str();
        // CSV shows the stray byte as the four characters \xFC; JSON must escape that backslash
        // itself, so its text holds two backslashes before xFC.
        const std::string escaped =
            format == ExportFormat::Csv ? "Pr\\xFCfung.rvd" : "Pr\\\\xFCfung.rvd";
        EXPECT_NE(out.str().find(escaped), std::string::npos) << out.str();
    }
}

// Whatever text column a record gains, it is made valid where the record is made.
TEST(RunExport, EveryTextColumnIsMadeValidUtf8) {
    // Every text and timestamp column of an empty record gets the single byte 0xFF, which is not
    // valid UTF-8 alone. `MakeTextsValid` must turn each into the four characters \xFF; columns
    // whose value is not a string (numbers, nulls) are skipped by `get_if`.
    RunRecord run;
    for (const RunColumn& column : RunColumns())
        if (column.type == ColumnType::Text || column.type == ColumnType::Timestamp)
            column.set(run, std::string("\xff"));
    MakeTextsValid(run);
    for (const RunColumn& column : RunColumns()) {
        const ColumnValue value = column.get(run);
        if (const auto* text = std::get_if<std::string>(&value)) {
            EXPECT_EQ(*text, "\\xFF") << column.name;
        }
    }
}

struct RequestCase {
    std::string name;
    // The command-line arguments as the program would receive them.
    std::vector<std::string> arguments;
    // Whether `ReadExportRequest` returns a value at all, meaning the arguments ask for an export.
    bool isExport;
    std::string problem; // "" for a valid request
    std::string since;
    ExportFormat format = ExportFormat::Csv;
};

class ExportCommandLine : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ExportCommandLine, IsReadAsWritten) {
    const RequestCase& row = GetParam();
    // The result is an optional variant: empty when there is no export switch, a message string
    // for a rejected request, an `ExportRequest` for a valid one.
    const auto request = ReadExportRequest(row.arguments);
    ASSERT_EQ(request.has_value(), row.isExport);
    if (!request)
        return;
    // An expected problem means the string alternative, which must contain that phrase.
    if (!row.problem.empty()) {
        const auto* problem = std::get_if<std::string>(&*request);
        ASSERT_NE(problem, nullptr);
        EXPECT_NE(problem->find(row.problem), std::string::npos) << *problem;
        return;
    }
    const auto* valid = std::get_if<ExportRequest>(&*request);
    ASSERT_NE(valid, nullptr) << std::get<std::string>(*request);
    EXPECT_EQ(valid->sinceUtc, row.since);
    EXPECT_EQ(valid->format, row.format);
}

// The switch may come before, between or after its options; "--since" with a space between date
// and time is stored with a 'T' instead ("2026-12-01 06:30" gives "2026-12-01T06:30"); arguments
// of an unattended run beside the switch are rejected; rows that name no format expect CSV, the
// field's default.
INSTANTIATE_TEST_SUITE_P(
    RunExport, ExportCommandLine,
    ::testing::Values(
        RequestCase{"NoExport", {"/p:x.rvd", "/c:1"}, false, "", ""},
        RequestCase{"Plain", {"--export-runs"}, true, "", ""},
        RequestCase{"JsonLinesSinceADay",
                    {"--export-runs", "--since", "2026-12-01", "--format", "jsonl"},
                    true,
                    "",
                    "2026-12-01",
                    ExportFormat::JsonLines},
        RequestCase{"SinceATime",
                    {"--export-runs", "--since", "2026-12-01 06:30"},
                    true,
                    "",
                    "2026-12-01T06:30"},
        RequestCase{"UnknownFormat", {"--export-runs", "--format", "xml"}, true, "not xml", ""},
        RequestCase{
            "NotADate", {"--export-runs", "--since", "yesterday"}, true, "not yesterday", ""},
        RequestCase{"MissingValue", {"--export-runs", "--since"}, true, "needs a value", ""},
        RequestCase{
            "UnknownOption", {"--export-runs", "--all"}, true, "unknown argument --all", ""},
        RequestCase{"OptionsBeforeTheSwitch",
                    {"--since", "2026-12-01", "--export-runs"},
                    true,
                    "",
                    "2026-12-01"},
        RequestCase{"SwitchBetweenTheOptions",
                    {"--format", "jsonl", "--export-runs", "--since", "2028-02-29T23:59:59"},
                    true,
                    "",
                    "2028-02-29T23:59:59",
                    ExportFormat::JsonLines},
        RequestCase{"AnUnattendedRunBeside",
                    {"/p:x.rvd", "/c:1", "--export-runs"},
                    true,
                    "unknown argument /p:x.rvd",
                    ""},
        RequestCase{"GivenTwice",
                    {"--export-runs", "--since", "2026-12-01", "--since", "2026-12-02"},
                    true,
                    "--since given twice",
                    ""}),
    kCaseNameOfRow);

// Dates are checked against the calendar: 2028 is a leap year so 02-29 is taken, 2026 is not;
// month 13 or 0, day 0 or 31 in April, hour 24 or 25, minute 60 and second 60 are refused, and so
// are single-digit month or day fields. Each case is still an export request; only the variant's
// alternative differs.
TEST(ExportSince, TakesOnlyTimesTheCalendarHas) {
    const struct {
        const char* since;
        bool taken;
    } cases[] = {
        {"2026-12-01", true},        {"2028-02-29", true},        {"2026-12-31T23:59:59", true},
        {"2026-13-45", false},       {"2026-00-10", false},       {"2026-12-00", false},
        {"2026-02-29", false},       {"2026-04-31", false},       {"2026-12-01T24:00", false},
        {"2026-12-01T25:00", false}, {"2026-12-01T06:60", false}, {"2026-12-01T06:30:60", false},
        {"2026-1-1", false},
    };
    for (const auto& c : cases) {
        const auto request = ReadExportRequest({"--export-runs", "--since", c.since});
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(std::holds_alternative<ExportRequest>(*request), c.taken) << c.since;
    }
}

TEST(RunExport, TheCommandWritesTheRunsSinceTheDateOldestFirst) {
    TempDir home;
    {
        // The block ends the archive's lifetime before the export opens the file.
        RunArchive archive(ArchivePath(home.path().string()));
        for (int n = 0; n < 10; ++n)
            archive.record(SampleRun(n)); // started at 00:.. to 09:.. UTC
    }
    std::ostringstream out;
    std::ostringstream errors;
    // Runs n = 0 to 9 start in hours 00 to 09, so a since of "2026-12-13T07" keeps runs 7, 8 and
    // 9: three lines, run-7 first and run-9 last.
    EXPECT_EQ(
        ExportRuns({"2026-12-13T07", ExportFormat::JsonLines}, home.path().string(), out, errors),
        0);
    const std::vector<std::string> lines = Lines(out.str(), "\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(R"("run_id":"run-7")"), std::string::npos);
    EXPECT_NE(lines[2].find(R"("run_id":"run-9")"), std::string::npos);
    EXPECT_EQ(errors.str(), "");
}

TEST(RunExport, ADamagedArchiveIsAnErrorAndStaysWhereItIs) {
    TempDir home;
    const std::string path = ArchivePath(home.path().string());
    // 4096 bytes of 'x' are not an archive; the command must fail with exit 1, name the damage,
    // leave the file byte for byte as it was, and write no runs.
    WriteFileBytes(path, std::string(4096, 'x'));
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(ExportRuns({}, home.path().string(), out, errors), 1);
    EXPECT_NE(errors.str().find("damaged"), std::string::npos) << errors.str();
    EXPECT_EQ(ReadFileBytes(path), std::string(4096, 'x'));
    EXPECT_EQ(out.str(), "");
}

TEST(RunExport, ADirectoryWithoutRunsGivesOnlyTheHeader) {
    TempDir home;
    std::ostringstream out;
    std::ostringstream errors;
    // Without an archive file the default request, CSV, writes only the header line and exit 0,
    // and the export creates no archive file.
    EXPECT_EQ(ExportRuns({}, home.path().string(), out, errors), 0);
    EXPECT_EQ(Lines(out.str(), "\r\n").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(ArchivePath(home.path().string())));
}

// What a reader of the archive finds, and that reading leaves every file of
// the program directory as it was.
struct Prepared {
    std::string programDirectory;
    // Type-erased, so any object that keeps an archive open can be held here until the test body
    // ends.
    std::shared_ptr<void> station; // a station that keeps the archive open meanwhile
};

// Records SampleRun(0) to SampleRun(count - 1); the archive is closed when the function returns.
void RecordSamples(const std::string& path, int count) {
    RunArchive archive(path);
    for (int n = 0; n < count; ++n)
        archive.record(SampleRun(n));
}

struct ReaderCase {
    std::string name;
    // Builds the program directory inside the test's temporary home before the snapshot is taken.
    std::function<Prepared(const TempDir& home)> prepare;
    bool asQualityEngineer; // a user who may only read the program directory
    int exitCode;
    std::string says; // in the line on standard error; "" when there is none
    // Counted as newline characters; each JSON line is one run.
    int runs;         // on standard output
};

class ArchiveReader : public ::testing::TestWithParam<ReaderCase> {};

// Every file under `directory`: a link with its target, a file with a hash
// of its bytes. The log index ("-shm") is shared memory that every reader
// writes its place into: only that it is there counts.
std::map<std::string, std::string> Files(const std::filesystem::path& directory) {
    // Iteration stops quietly at the first error, and entries seen until then are kept. Links are
    // checked first, so a link is recorded by its target and never hashed through; "-shm" is
    // checked before regular files, so only its presence is compared.
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(directory, error);
         !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        const std::string name = entry->path().string();
        if (entry->is_symlink(error))
            files[name] = "-> " + std::filesystem::read_symlink(entry->path(), error).string();
        else if (name.ends_with("-shm"))
            files[name] = "shared memory";
        else if (entry->is_regular_file(error))
            files[name] = std::to_string(std::hash<std::string>()(ReadFileBytes(name)));
    }
    return files;
}

// Somebody who may read the program directory but is not in its group.
constexpr uid_t kQualityEngineer = 65533;

TEST_P(ArchiveReader, ExportsWhatItFindsAndWritesNothing) {
    const ReaderCase& row = GetParam();
    // Only rows that need another user are skipped when `CannotSwitchUsers` gives a reason; the
    // others run as the test's own user.
    if (const std::string why = CannotSwitchUsers(); row.asQualityEngineer && !why.empty())
        GTEST_SKIP() << why;
    TempDir home;
    const Prepared prepared = row.prepare(home);
    // Taken after `prepare`, so the comparison at the end covers only what the export itself does.
    const auto before = Files(home.path());

    std::ostringstream out;
    std::ostringstream errors;
    int exitCode = 0;
    if (row.asQualityEngineer) {
        TempDir outputs;
        // The other user must be able to write the result files here; the export's output,
        // messages and exit code come back through these three files.
        std::filesystem::permissions(outputs.path(), std::filesystem::perms::all);
        EXPECT_TRUE(RunAsOperator(kQualityEngineer, kQualityEngineer, [&] {
            std::ostringstream childOut;
            std::ostringstream childErrors;
            const int code = ExportRuns({"", ExportFormat::JsonLines}, prepared.programDirectory,
                                        childOut, childErrors);
            WriteFileBytes(outputs.file("out"), childOut.str());
            WriteFileBytes(outputs.file("errors"), childErrors.str());
            WriteFileBytes(outputs.file("exit"), std::to_string(code));
            return true;
        }));
        out << ReadFileBytes(outputs.file("out"));
        errors << ReadFileBytes(outputs.file("errors"));
        // The leading "0" lets an exit file that was never written parse as 0 instead of making
        // `stoi` throw; "1" reads as "01", which is 1.
        exitCode = std::stoi("0" + ReadFileBytes(outputs.file("exit")));
    } else {
        exitCode =
            ExportRuns({"", ExportFormat::JsonLines}, prepared.programDirectory, out, errors);
    }

    EXPECT_EQ(exitCode, row.exitCode) << errors.str();
    if (row.says.empty())
        EXPECT_EQ(errors.str(), "");
    else
        EXPECT_NE(errors.str().find(row.says), std::string::npos) << errors.str();
    const std::string written = out.str();
    EXPECT_EQ(static_cast<int>(std::count(written.begin(), written.end(), '\n')), row.runs)
        << written;
    // Any change to a file's bytes, a link's target, or an entry added or removed makes the maps
    // differ.
    EXPECT_EQ(Files(home.path()), before) << "the export changed the program directory";
}

Prepared ArchiveWithRuns(const TempDir& home, int count) {
    RecordSamples(ArchivePath(home.path().string()), count);
    // Leaves the directory readable and searchable for group and others but writable only by its
    // owner, so another user cannot create files in it.
    std::filesystem::permissions(
        home.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                         std::filesystem::perms::others_exec);
    return {home.path().string(), nullptr};
}

INSTANTIATE_TEST_SUITE_P(
    RunExport, ArchiveReader,
    ::testing::Values(
        ReaderCase{"ReadOnlyForThisUser",
                   [](const TempDir& home) { return ArchiveWithRuns(home, 5); }, true, 0, "", 5},
        ReaderCase{"ReadOnlyWhileAStationWrites",
                   [](const TempDir& home) {
                       Prepared prepared = ArchiveWithRuns(home, 5);
                       // Its last runs are still in the log, not yet in the file.
                       auto station = std::make_shared<RunArchive>(
                           ArchivePath(home.path().string()), RunArchive::Checkpoints::Elsewhere);
                       for (int n = 5; n < 8; ++n)
                           station->record(SampleRun(n));
                       prepared.station = station;
                       return prepared;
                   },
                   true, 0, "", 8},
        ReaderCase{"ReadOnlyWithoutLogFiles",
                   [](const TempDir& home) {
                       // As a program that removed them at its end left the file.
                       Prepared prepared = ArchiveWithRuns(home, 5);
                       // Both log files are removed, and the directory is closed to writing for
                       // the reading user, so the expected outcome is exit 1 with a message naming
                       // the log files.
                       std::filesystem::remove(ArchivePath(home.path().string()) + "-wal");
                       std::filesystem::remove(ArchivePath(home.path().string()) + "-shm");
                       return prepared;
                   },
                   true, 1, "log files", 0},
        ReaderCase{"UnsearchableDirectory",
                   [](const TempDir& home) {
                       std::filesystem::create_directory(home.path() / "station");
                       RecordSamples(ArchivePath((home.path() / "station").string()), 5);
                       // Home becomes owner-only after the runs are recorded, so the other user
                       // cannot search through it to the station directory; the expected message
                       // is the system's "Permission denied".
                       std::filesystem::permissions(home.path(), std::filesystem::perms::owner_all);
                       return Prepared{(home.path() / "station").string(), nullptr};
                   },
                   true, 1, "Permission denied", 0},
        ReaderCase{"EmptyFile",
                   [](const TempDir& home) {
                       // An empty archive file counts as no runs: exit 0, no message, no output.
                       WriteFileBytes(ArchivePath(home.path().string()), "");
                       return Prepared{home.path().string(), nullptr};
                   },
                   false, 0, "", 0},
        ReaderCase{"FileOfTheFirstVersion",
                   [](const TempDir& home) {
                       // Builds the first archive version directly with SQLite; the one row it
                       // inserts is the single run expected on output.
                       sqlite3* db = nullptr;
                       sqlite3_open(ArchivePath(home.path().string()).c_str(), &db);
                       sqlite3_exec(db, kFirstVersionSchema, nullptr, nullptr, nullptr);
                       sqlite3_close(db);
                       return Prepared{home.path().string(), nullptr};
                   },
                   false, 0, "", 1},
        ReaderCase{"OnePageDamaged",
                   [](const TempDir& home) {
                       const std::string path = ArchivePath(home.path().string());
                       // 300 runs fill many pages; the damaged page is the one holding run 150's
                       // id next to its station, and the expected result is exit 1 with no runs on
                       // output at all.
                       RecordSamples(path, 300);
                       OverwritePageHolding(path, "run-150line3-pc2");
                       return Prepared{home.path().string(), nullptr};
                   },
                   false, 1, "the read stopped after", 0},
        ReaderCase{"PlantedLink",
                   [](const TempDir& home) {
                       RecordSamples(home.file("elsewhere.sqlite"), 5);
                       // The archive path is a link to a real archive in the same directory, and
                       // the export must refuse it and name the link.
                       std::filesystem::create_symlink(home.file("elsewhere.sqlite"),
                                                       ArchivePath(home.path().string()));
                       return Prepared{home.path().string(), nullptr};
                   },
                   false, 1, "symbolic link", 0},
        ReaderCase{"LinkToItself",
                   [](const TempDir& home) {
                       // The target is the link's own file name, so the link points at itself.
                       std::filesystem::create_symlink(kArchiveFileName,
                                                       ArchivePath(home.path().string()));
                       return Prepared{home.path().string(), nullptr};
                   },
                   false, 1, "symbolic link", 0},
        ReaderCase{"LoopInTheDirectoryPath",
                   [](const TempDir& home) {
                       // "loop" points to itself, so resolving the program directory through it
                       // fails with the system's message for too many link levels.
                       std::filesystem::create_directory_symlink("loop", home.path() / "loop");
                       return Prepared{(home.path() / "loop").string(), nullptr};
                   },
                   false, 1, "Too many levels of symbolic links", 0}),
    kCaseNameOfRow);

// A disk that is full: the runs did not arrive, and the command says so.
TEST(RunExport, AWriteThatFailsIsExitOneWithAMessage) {
    TempDir home;
    ASSERT_TRUE(RunArchive(ArchivePath(home.path().string())).record(SampleRun(1)).kept);
    {
        // Writes to /dev/full always fail with "no space left on device", while opening it
        // succeeds.
        std::ofstream full("/dev/full");
        ASSERT_TRUE(full.is_open());
        std::ostringstream errors;
        EXPECT_EQ(ExportRuns({}, home.path().string(), full, errors), 1);
        // The message starts with the program name and the option.
        EXPECT_NE(errors.str().find("tavrinel-ostra: --export-runs: cannot write the runs"),
                  std::string::npos)
            << errors.str();
    }
    // Standard output on /dev/full, as the program writes it.
    std::fflush(stdout);
    // Both C and C++ buffers are emptied first, so earlier output reaches the real standard output
    // and not /dev/full.
    std::cout.flush();
    // The original descriptor is kept so standard output can be restored after the export.
    const int saved = dup(STDOUT_FILENO);
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    dup2(full, STDOUT_FILENO);
    std::ostringstream errors;
    const int exitCode =
        ExportRuns({"", ExportFormat::JsonLines}, home.path().string(), std::cout, errors);
    dup2(saved, STDOUT_FILENO);
    close(full);
    close(saved);
    // Clears the error state left on `std::cout` by the failed write, so later output of the test
    // binary is not lost.
    std::cout.clear();
    EXPECT_EQ(exitCode, 1);
    // The system's text for the write error is passed on in the message.
    EXPECT_NE(errors.str().find("No space left on device"), std::string::npos) << errors.str();
}

} // namespace
} // namespace tavrinel::testing
