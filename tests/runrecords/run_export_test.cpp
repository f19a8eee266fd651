// The exports: CSV and JSON Lines, one run per line, every column.
#include "runrecords/export_command.h"
#include "runrecords/run_archive.h"
#include "runrecords/run_columns.h"
#include "tests/runrecords/run_record_samples.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

#include <sstream>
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
        RequestCase{"UnknownOption", {"--export-runs", "--all"}, true, "unknown option", ""}),
    kCaseNameOfRow);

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

} // namespace
} // namespace tavrinel::testing
