// The station's archive on a real SQLite file: what a record keeps, the
// filters of the history, several stations writing at once, an old file and
// a damaged one.
#include "runrecords/run_archive.h"
#include "runrecords/station_recorder.h"
#include "tests/runrecords/run_record_samples.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace tavrinel::testing {
namespace {

using runrecords::RunArchive;
using runrecords::RunFilter;

std::vector<std::string> Ids(const std::vector<RunRecord>& runs) {
    std::vector<std::string> ids;
    for (const RunRecord& run : runs)
        ids.push_back(run.runId);
    return ids;
}

// The database files in `directory` whose names start with `prefix` (their
// log files, moved along with them, left out).
std::vector<std::filesystem::path> FilesStartingWith(const std::filesystem::path& directory,
                                                     const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().rfind(prefix, 0) == 0 &&
            entry.path().extension() == ".sqlite")
            found.push_back(entry.path());
    return found;
}

TEST(RunArchive, KeepsEveryFieldOfARunAcrossReopening) {
    TempDir home;
    RunRecord bare;
    bare.runId = "bare"; // nothing known: no file, no box, no checksums
    bare.startedUtc = "2026-12-13T01:00:00Z";
    {
        RunArchive archive(runrecords::ArchivePath(home.path().string()));
        ASSERT_TRUE(archive.isOpen()) << archive.error();
        for (const RunRecord& run : {SampleRun(1), SampleRun(4), bare})
            EXPECT_TRUE(archive.record(run).kept) << archive.error();
    }
    RunArchive reopened(runrecords::ArchivePath(home.path().string()));
    std::vector<RunRecord> runs = reopened.runs().runs;
    ASSERT_EQ(runs.size(), 3u);
    std::sort(runs.begin(), runs.end(),
              [](const RunRecord& a, const RunRecord& b) { return a.runId < b.runId; });
    EXPECT_EQ(runs[0], bare);
    EXPECT_EQ(runs[1], SampleRun(1));
    EXPECT_EQ(runs[2], SampleRun(4)); // with the failed verification's address and bytes
}

TEST(RunArchive, ARunRecordedTwiceIsKeptOnce) {
    TempDir home;
    RunArchive archive(runrecords::ArchivePath(home.path().string()));
    EXPECT_TRUE(archive.record(SampleRun(1)).kept);
    EXPECT_TRUE(archive.record(SampleRun(1)).kept);
    EXPECT_EQ(archive.runs().runs.size(), 1u);
    EXPECT_EQ(archive.waitingCount(), 1);
}

TEST(RunArchive, RunsWaitUntilMarkedForwarded) {
    TempDir home;
    RunArchive archive(runrecords::ArchivePath(home.path().string()));
    for (int n = 1; n <= 5; ++n)
        archive.record(SampleRun(n));
    EXPECT_EQ(Ids(archive.waiting(3)), (std::vector<std::string>{"run-1", "run-2", "run-3"}));
    EXPECT_TRUE(archive.markForwarded({"run-1", "run-3"}));
    EXPECT_EQ(Ids(archive.waiting(10)), (std::vector<std::string>{"run-2", "run-4", "run-5"}));
    EXPECT_EQ(archive.waitingCount(), 3);
    EXPECT_EQ(archive.runs().runs.size(), 5u); // forwarded runs stay in the history
}

RunFilter Filter(const std::function<void(RunFilter&)>& set) {
    RunFilter filter;
    set(filter);
    return filter;
}

struct FilterCase {
    std::string name;
    RunFilter filter;
    std::function<bool(const RunRecord&)> shows;
};

class RunArchiveFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(RunArchiveFilter, ShowsTheMatchingRunsNewestFirst) {
    TempDir home;
    RunArchive archive(runrecords::ArchivePath(home.path().string()));
    std::vector<RunRecord> expected;
    for (int n = 0; n < 40; ++n) {
        archive.record(SampleRun(n));
        if (GetParam().shows(SampleRun(n)))
            expected.push_back(SampleRun(n));
    }
    std::stable_sort(expected.begin(), expected.end(), [](const RunRecord& a, const RunRecord& b) {
        return a.startedUtc > b.startedUtc;
    });
    const std::vector<RunRecord> shown = archive.runs(GetParam().filter).runs;
    ASSERT_FALSE(expected.empty()) << "the case shows nothing";
    EXPECT_EQ(shown.size(), expected.size());
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i - 1].startedUtc, shown[i].startedUtc);
    std::multiset<std::string> shownIds;
    std::multiset<std::string> expectedIds;
    for (const RunRecord& run : shown)
        shownIds.insert(run.runId);
    for (const RunRecord& run : expected)
        expectedIds.insert(run.runId);
    EXPECT_EQ(shownIds, expectedIds);
}

INSTANTIATE_TEST_SUITE_P(
    RunArchive, RunArchiveFilter,
    ::testing::Values(
        FilterCase{"Everything", {}, [](const RunRecord&) { return true; }},
        FilterCase{"OneLot", Filter([](RunFilter& f) { f.lotNumber = "4711"; }),
                   [](const RunRecord& r) { return r.lotNumber == "4711"; }},
        FilterCase{"OneBoxSerial", Filter([](RunFilter& f) { f.serialNumber = "100007"; }),
                   [](const RunRecord& r) { return r.serialNumber == "100007"; }},
        FilterCase{"FailedOnly", Filter([](RunFilter& f) { f.succeeded = false; }),
                   [](const RunRecord& r) { return !r.succeeded; }},
        FilterCase{"OneResult", Filter([](RunFilter& f) { f.result = "VerifyFailed"; }),
                   [](const RunRecord& r) { return r.result == "VerifyFailed"; }},
        FilterCase{"TimeRange", Filter([](RunFilter& f) {
                       f.sinceUtc = "2026-12-13T03:00";
                       f.untilUtc = "2026-12-13T06";
                   }),
                   [](const RunRecord& r) {
                       return r.startedUtc >= "2026-12-13T03:00" && r.startedUtc < "2026-12-13T06";
                   }},
        FilterCase{"LotAndSucceeded", Filter([](RunFilter& f) {
                       f.lotNumber = "4712";
                       f.succeeded = true;
                   }),
                   [](const RunRecord& r) { return r.lotNumber == "4712" && r.succeeded; }}),
    kCaseNameOfRow);

// Several stations share one program directory: two processes record at the
// same time, each through its own connection.
TEST(RunArchive, TwoStationsRecordingAtOnceLoseAndTearNothing) {
    TempDir home;
    const std::string path = runrecords::ArchivePath(home.path().string());
    { RunArchive create(path); } // both start on an existing file, as stations do
    constexpr int kRunsEach = 300;
    std::vector<pid_t> stations;
    for (const char* prefix : {"a", "b"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool allKept = true;
            {
                // As a station records: its checkpoints on a thread of their own.
                runrecords::StationRecorder station(path, nullptr);
                for (int n = 0; n < kRunsEach; ++n) {
                    RunRecord run = SampleRun(n);
                    run.runId = std::string(prefix) + "-" + std::to_string(n);
                    allKept = station.record(run).kept && allKept;
                }
            }
            _exit(allKept ? 0 : 1);
        }
        stations.push_back(pid);
    }
    for (const pid_t pid : stations) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a station lost a record";
    }
    RunArchive archive(path);
    const std::vector<RunRecord> runs = archive.runs().runs;
    EXPECT_EQ(runs.size(), 2u * kRunsEach);
    for (const RunRecord& run : runs) {
        RunRecord expected = SampleRun(std::stoi(run.runId.substr(2)));
        expected.runId = run.runId;
        EXPECT_EQ(run, expected) << run.runId;
    }
}

// The first version of the archive, as stations wrote it.
constexpr const char* kFirstVersionSchema = R"(
CREATE TABLE IF NOT EXISTS runs (run_id TEXT NOT NULL UNIQUE, station TEXT, port TEXT,
  device TEXT, operator_login TEXT, started_utc TEXT, ended_utc TEXT, started_local TEXT,
  duration_ms INTEGER, file_path TEXT, file_name TEXT, file_sha256 TEXT, checksum_xor INTEGER,
  checksum_sum INTEGER, box_family TEXT, box_type TEXT, controller_version TEXT,
  serial_number TEXT, order_number TEXT, lot_number TEXT, product_name TEXT, kind TEXT,
  unattended INTEGER, run_option TEXT, verification_ran INTEGER, result TEXT,
  succeeded INTEGER, result_text TEXT, stopped_by TEXT, retries INTEGER, comm_errors INTEGER,
  verify_address INTEGER, verify_expected TEXT, verify_read TEXT,
  forwarded INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS runs_waiting ON runs(forwarded) WHERE forwarded = 0;
INSERT INTO runs (run_id, station, started_utc, kind, result, succeeded, serial_number)
  VALUES ('old-run', 'line1-pc1', '2026-11-02T08:00:00Z', 'Program', 'Success', 1, '99');
PRAGMA user_version = 1;
)";

int UserVersion(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
    const int version =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return version;
}

TEST(RunArchive, UpgradesAFileOfTheFirstVersionAndKeepsItsRuns) {
    TempDir home;
    const std::string path = runrecords::ArchivePath(home.path().string());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kFirstVersionSchema, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    RunArchive archive(path);
    ASSERT_TRUE(archive.isOpen()) << archive.error();
    EXPECT_EQ(UserVersion(path), runrecords::kLocalSchemaVersion);
    EXPECT_TRUE(archive.record(SampleRun(2)).kept);

    const std::vector<RunRecord> runs = archive.runs().runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], SampleRun(2));
    EXPECT_EQ(runs[1].runId, "old-run");
    EXPECT_EQ(runs[1].serialNumber, "99");
    EXPECT_EQ(runs[1].linkTiming, kSpecLinkTiming); // the timing of every run then
    EXPECT_EQ(Ids(archive.waiting(10)), (std::vector<std::string>{"old-run", "run-2"}));
}

struct DamageCase {
    std::string name;
    // Damages the archive file at the path, which holds a few runs.
    std::function<void(const std::string&)> damage;
};

class DamagedArchive : public ::testing::TestWithParam<DamageCase> {};

void OverwriteBytes(const std::string& path, std::size_t offset, std::size_t count) {
    std::string content = ReadFileBytes(path);
    ASSERT_GE(content.size(), offset + count);
    for (std::size_t i = offset; i < offset + count; ++i)
        content[i] = static_cast<char>(0xA5 ^ (i & 0xFF));
    WriteFileBytes(path, content);
}

TEST_P(DamagedArchive, IsMovedAsideUnderADatedNameAndANewOneTakesTheRun) {
    TempDir home;
    const std::string path = runrecords::ArchivePath(home.path().string());
    {
        RunArchive archive(path);
        for (int n = 0; n < 50; ++n)
            archive.record(SampleRun(n));
    }
    GetParam().damage(path);
    const std::string damagedBytes = ReadFileBytes(path);

    RunArchive archive(path);
    RunRecord run = SampleRun(99);
    const RunRecorder::Result result = archive.record(run);

    EXPECT_TRUE(result.kept) << result.error;
    EXPECT_NE(result.notice.find("damaged"), std::string::npos) << result.notice;
    const auto aside = FilesStartingWith(home.path(), "RunRecords.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(result.notice.find(aside[0].string()), std::string::npos) << result.notice;
    EXPECT_EQ(ReadFileBytes(aside[0].string()), damagedBytes);
    EXPECT_EQ(Ids(archive.runs().runs), std::vector<std::string>{"run-99"});
}

INSTANTIATE_TEST_SUITE_P(
    RunArchive, DamagedArchive,
    ::testing::Values(DamageCase{"NotADatabase",
                                 [](const std::string& path) {
                                     WriteFileBytes(path, std::string(8192, 'x'));
                                 }},
                      DamageCase{"HeaderOverwritten",
                                 [](const std::string& path) { OverwriteBytes(path, 0, 100); }},
                      DamageCase{"TablePagesOverwritten",
                                 [](const std::string& path) {
                                     // Page 1 is the schema; the runs follow it.
                                     OverwriteBytes(path, 4096, 8192);
                                 }}),
    kCaseNameOfRow);

} // namespace
} // namespace tavrinel::testing
