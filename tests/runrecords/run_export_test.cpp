// The exports: CSV and JSON Lines, one run per line, every column.
#include "records/record_text.h"
#include "runrecords/export_command.h"
#include "runrecords/run_archive.h"
#include "runrecords/run_columns.h"
#include "tests/runrecords/run_record_samples.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <sstream>
#include <unistd.h>
#include <variant>

#include <gtest/gtest.h>

namespace tavrinel::testing {
namespace {

using namespace runrecords;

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
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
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

std::size_t ColumnIndex(const std::string& name) {
    const auto columns = RunColumns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name)
            return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// Whether `text` is valid UTF-8, in the C library's own judgement.
bool IsValidUtf8(std::string text) {
    iconv_t check = iconv_open("UTF-8", "UTF-8");
    char* in = text.data();
    std::size_t inLeft = text.size();
    std::string out(text.size() + 16, '\0');
    char* to = out.data();
    std::size_t outLeft = out.size();
    const bool valid = iconv(check, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1);
    iconv_close(check);
    return valid && inLeft == 0;
}

TEST(RunExport, CsvHasAHeaderAndQuotesWhatNeedsIt) {
    RunRecord run =
        SampleRun(4); // a file name with a comma and quotes, a product with a line break
    std::ostringstream out;
    WriteCsv(std::vector<RunRecord>{run}, out);
    const std::string text = out.str();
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
    EXPECT_NE(text.find(",\"unit, \"\"7\"\".rvd\","), std::string::npos) << text;
    EXPECT_NE(text.find(",\"Widget\nline two\","), std::string::npos) << text;
    EXPECT_NE(text.find(",12345,4711,"), std::string::npos) << text;
    EXPECT_NE(text.find(",968,12 34,12 FF\r\n"), std::string::npos) << text;
}

TEST(RunExport, JsonLinesHoldOneTypedObjectPerRun) {
    RunRecord bare;
    bare.runId = "bare";
    std::ostringstream out;
    WriteJsonLines(std::vector<RunRecord>{SampleRun(4), bare}, out);
    const std::vector<std::string> lines = Lines(out.str(), "\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(R"("file_name":"unit, \"7\".rvd")"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(R"("product_name":"Widget\nline two")"), std::string::npos);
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
    std::string csvCell;
    std::string jsonValue;
};

class HostileCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(HostileCell, IsNeutralisedInCsvAndExactInJsonLines) {
    RunRecord run = SampleRun(1);
    run.fileName = GetParam().text;
    run.productName = "Widget";
    run.retries = -3; // no real run has it, but a number column is no text cell
    std::ostringstream csv;
    WriteCsv(std::vector<RunRecord>{run}, csv);
    const std::string text = csv.str();
    const std::size_t rowStart = text.find("\r\n") + 2;
    const std::vector<std::string> fields =
        CsvFields(text.substr(rowStart, text.size() - rowStart - 2));
    ASSERT_EQ(fields.size(), RunColumns().size()) << text;
    EXPECT_EQ(fields[ColumnIndex("file_name")], GetParam().csvCell);
    EXPECT_EQ(fields[ColumnIndex("retries")], "-3");

    std::ostringstream json;
    WriteJsonLines(std::vector<RunRecord>{run}, json);
    EXPECT_NE(json.str().find(R"("file_name":)" + GetParam().jsonValue + ","), std::string::npos)
        << json.str();
    EXPECT_NE(json.str().find(R"("retries":-3,)"), std::string::npos) << json.str();
}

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
    run.filePath = "/data/Pr\xfc"
                   "fung.rvd";
    run.fileName = "Pr\xfc"
                   "fung.rvd";
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::JsonLines}) {
        std::ostringstream out;
        WriteRuns(std::vector<RunRecord>{run}, format, out);
        EXPECT_TRUE(IsValidUtf8(out.str())) << out.str();
        const std::string escaped =
            format == ExportFormat::Csv ? "Pr\\xFCfung.rvd" : "Pr\\\\xFCfung.rvd";
        EXPECT_NE(out.str().find(escaped), std::string::npos) << out.str();
    }
}

// Whatever text column a record gains, it is made valid where the record is made.
TEST(RunExport, EveryTextColumnIsMadeValidUtf8) {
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
    std::vector<std::string> arguments;
    bool isExport;
    std::string problem; // "" for a valid request
    std::string since;
    ExportFormat format = ExportFormat::Csv;
};

class ExportCommandLine : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ExportCommandLine, IsReadAsWritten) {
    const RequestCase& row = GetParam();
    const auto request = ReadExportRequest(row.arguments);
    ASSERT_EQ(request.has_value(), row.isExport);
    if (!request)
        return;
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
        RunArchive archive(ArchivePath(home.path().string()));
        for (int n = 0; n < 10; ++n)
            archive.record(SampleRun(n)); // started at 00:.. to 09:.. UTC
    }
    std::ostringstream out;
    std::ostringstream errors;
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
    EXPECT_EQ(ExportRuns({}, home.path().string(), out, errors), 0);
    EXPECT_EQ(Lines(out.str(), "\r\n").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(ArchivePath(home.path().string())));
}

// A disk that is full: the runs did not arrive, and the command says so.
TEST(RunExport, AWriteThatFailsIsExitOneWithAMessage) {
    TempDir home;
    ASSERT_TRUE(RunArchive(ArchivePath(home.path().string())).record(SampleRun(1)).kept);
    {
        std::ofstream full("/dev/full");
        ASSERT_TRUE(full.is_open());
        std::ostringstream errors;
        EXPECT_EQ(ExportRuns({}, home.path().string(), full, errors), 1);
        EXPECT_NE(errors.str().find("tavrinel-ostra: --export-runs: cannot write the runs"),
                  std::string::npos)
            << errors.str();
    }
    // Standard output on /dev/full, as the program writes it.
    std::fflush(stdout);
    std::cout.flush();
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
    std::cout.clear();
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(errors.str().find("No space left on device"), std::string::npos) << errors.str();
}

} // namespace
} // namespace tavrinel::testing
