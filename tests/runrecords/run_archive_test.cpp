// The station's archive on a real SQLite file: what a record keeps, the
// filters of the history, several stations and operators writing at once, an
// old file, a damaged one, and links planted in the program directory.
#include "runrecords/archive_files.h"
#include "runrecords/run_archive.h"
#include "runrecords/station_recorder.h"
#include "tests/runrecords/archive_damage.h"
#include "tests/runrecords/run_record_samples.h"
#include "tests/support/case_name.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// The "forwarded" column of a run: where it stands with the plant.
int ForwardedState(const std::string& path, const std::string& runId) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT forwarded FROM runs WHERE run_id = ?", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, runId.c_str(), -1, SQLITE_TRANSIENT);
    const int state = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return state;
}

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

std::set<std::string> IdsOf(const std::vector<RunRecord>& runs) {
    std::set<std::string> ids;
    for (const RunRecord& run : runs)
        ids.insert(run.runId);
    return ids;
}

std::set<std::string> SampleIds(int count) {
    std::set<std::string> ids;
    for (int n = 0; n < count; ++n)
        ids.insert(SampleRun(n).runId);
    return ids;
}

struct DamageCase {
    std::string name;
    // Damages the archive file at the path, which holds the runs 0 to 49;
    // the ids of the runs it destroyed.
    std::function<std::set<std::string>(const std::string&)> damage;
};

class DamagedArchive : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedArchive, IsMovedAsideAndTheNewOneKeepsWhatStillReadsAndTheRun) {
    TempDir home;
    const std::string path = runrecords::ArchivePath(home.path().string());
    {
        RunArchive archive(path);
        for (int n = 0; n < 50; ++n)
            archive.record(SampleRun(n));
    }
    const std::set<std::string> lost = GetParam().damage(path);
    const std::string damagedBytes = ReadFileBytes(path);

    RunArchive archive(path);
    // As a station looks when it starts: for damage a record never runs into.
    if (const std::optional<RunArchive::Damage> damage = archive.findDamage())
        archive.startAgainIfStill(*damage);
    const RunRecorder::Result result = archive.record(SampleRun(99));

    EXPECT_TRUE(result.kept) << result.error;
    EXPECT_NE(result.notice.find("damaged"), std::string::npos) << result.notice;
    const auto aside = FilesStartingWith(home.path(), "RunRecords.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(result.notice.find(aside[0].string()), std::string::npos) << result.notice;
    EXPECT_EQ(ReadFileBytes(aside[0].string()), damagedBytes);
    std::set<std::string> expected;
    for (const std::string& id : SampleIds(50))
        if (!lost.contains(id))
            expected.insert(id);
    expected.insert("run-99");
    EXPECT_EQ(IdsOf(archive.runs().runs), expected);
}

INSTANTIATE_TEST_SUITE_P(
    RunArchive, DamagedArchive,
    ::testing::Values(DamageCase{"NotADatabase",
                                 [](const std::string& path) {
                                     WriteFileBytes(path, std::string(8192, 'x'));
                                     return SampleIds(50);
                                 }},
                      DamageCase{"HeaderOverwritten",
                                 [](const std::string& path) {
                                     OverwriteBytes(path, 0, 100);
                                     return SampleIds(50);
                                 }},
                      DamageCase{"TableRootOverwritten",
                                 [](const std::string& path) {
                                     OverwritePage(path, RootPageOf(path, "runs"));
                                     return SampleIds(50);
                                 }},
                      DamageCase{"OnePageOfRunsOverwritten",
                                 [](const std::string& path) {
                                     return OverwritePageHolding(path, "run-25line3-pc2");
                                 }}),
    kCaseNameOfRow);

// A damaged page of old runs: no record reads it, the station's look at the
// whole file finds it and its next record moves the file aside.
TEST(RunArchive, AStationFindsDamageOnOldRunsSoonAfterItStarts) {
    TempDir home;
    const std::string path = runrecords::ArchivePath(home.path().string());
    {
        RunArchive archive(path);
        for (int n = 0; n < 50; ++n)
            archive.record(SampleRun(n));
    }
    const std::set<std::string> lost = OverwritePageHolding(path, "run-25line3-pc2");
    std::set<std::string> expected;
    for (const std::string& id : SampleIds(50))
        if (!lost.contains(id))
            expected.insert(id);

    runrecords::StationRecorder station(path, nullptr);
    std::string notice;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int n = 100; notice.empty() && std::chrono::steady_clock::now() < deadline; ++n) {
        const RunRecorder::Result result = station.record(SampleRun(n));
        ASSERT_TRUE(result.kept) << result.error;
        expected.insert(SampleRun(n).runId);
        notice = result.notice;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(notice.find("were damaged"), std::string::npos) << notice;
    EXPECT_EQ(FilesStartingWith(home.path(), "RunRecords.damaged-").size(), 1u);
    EXPECT_EQ(IdsOf(RunArchive(path).runs().runs), expected);
}

// A station process's part: opens the archive, says it is ready on
// `readyFd`, waits for the word on `goFd`, then records `runs` runs named
// "<prefix>-<n>". Its exit code: 0 when all were kept, 10 when this station
// moved the damaged file aside, 1 when a record was lost, 3 when the pipes
// failed.
int RecordAsStation(const std::string& path, const char* prefix, int runs, int readyFd, int goFd) {
    int result = 0;
    runrecords::StationRecorder station(path, nullptr);
    char byte = 0;
    if (write(readyFd, "r", 1) != 1 || read(goFd, &byte, 1) != 1)
        return 3;
    for (int n = 0; n < runs; ++n) {
        RunRecord run = SampleRun(n);
        run.runId = std::string(prefix) + "-" + std::to_string(n);
        const RunRecorder::Result kept = station.record(run);
        if (!kept.kept)
            result = 1;
        else if (!kept.notice.empty() && result == 0)
            result = 10;
    }
    return result;
}

// Several stations run when the file turns out damaged: each finds the
// damage with its next record, exactly one moves the file aside, and every
// station's runs land in the new file together with what the old one still
// holds, the plant's marks included.
TEST(RunArchive, TwoStationsFindingOneDamagedFileAtOnceStartOneNewFileAndLoseNoRun) {
    TempDir home;
    const std::string path = runrecords::ArchivePath(home.path().string());
    constexpr int kOldRuns = 300;
    constexpr int kRunsEach = 20;
    std::set<std::string> forwarded;
    {
        RunArchive archive(path);
        std::vector<RunRecord> old;
        for (int n = 0; n < kOldRuns; ++n)
            old.push_back(SampleRun(n));
        ASSERT_TRUE(archive.recordAll(old).kept);
        ASSERT_TRUE(archive.markForwarded({"run-1", "run-2", "run-299"}));
        ASSERT_TRUE(archive.markRefused("run-3"));
        forwarded = {"run-1", "run-2", "run-299", "run-3"};
    }
    // Every record looks its run id up in this index first.
    OverwritePage(path, RootPageOf(path, "sqlite_autoindex_runs_1"));
    const std::set<std::string> lost = OverwritePageHolding(path, "run-150line3-pc2");
    ASSERT_FALSE(lost.empty());

    // Both stations are open on the damaged file before either records.
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> stations;
    for (const char* prefix : {"a", "b"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            _exit(RecordAsStation(path, prefix, kRunsEach, ready[1], go[0]));
        stations.push_back(pid);
    }
    char byte = 0;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // Holding the archive's lock while both start recording lets both find
    // the damage before either can move the file.
    const int lock = open(runrecords::LockPathOf(path).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(lock);
    std::multiset<int> ends;
    for (const pid_t pid : stations) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ends.insert(WEXITSTATUS(status));
    }
    EXPECT_EQ(ends, (std::multiset<int>{0, 10})) << "1: a station lost a record";
    EXPECT_EQ(FilesStartingWith(home.path(), "RunRecords.damaged-").size(), 1u);

    RunArchive archive(path);
    const std::vector<RunRecord> runs = archive.runs().runs;
    std::set<std::string> expected;
    for (const std::string& id : SampleIds(kOldRuns))
        if (!lost.contains(id))
            expected.insert(id);
    for (const char* prefix : {"a", "b"})
        for (int n = 0; n < kRunsEach; ++n)
            expected.insert(std::string(prefix) + "-" + std::to_string(n));
    EXPECT_EQ(IdsOf(runs), expected);
    EXPECT_EQ(runs.size(), expected.size()) << "a run was kept twice";
    for (const RunRecord& run : runs) {
        if (run.runId == "run-7") {
            EXPECT_EQ(run, SampleRun(7)); // carried over whole
        }
    }
    std::set<std::string> waiting = IdsOf(archive.waiting(1000));
    for (const std::string& id : forwarded)
        EXPECT_FALSE(waiting.contains(id)) << id << " was in the plant or refused by it";
    EXPECT_EQ(ForwardedState(path, "run-3"), ForwardedState(path, "run-1") + 1)
        << "a run the plant refused stays set aside, apart from those it took";
}

// The program directory of a plant: group "dialout", mode 2775, every
// operator in the group with the umask of the login (022, or 077).
TEST(RunArchive, OperatorsOfOneGroupShareTheArchiveWhateverTheirUmask) {
    if (const std::string why = CannotSwitchUsers(); !why.empty())
        GTEST_SKIP() << why;
    TempDir temp;
    const StationGroup group;
    const std::string directory = MakeSharedProgramDirectory(temp.path(), group);
    ASSERT_FALSE(directory.empty());
    const std::string path = runrecords::ArchivePath(directory);
    const auto recordAs = [&path, &group](uid_t user, mode_t umask, int n) {
        return RunAsOperator(
            user, group.group,
            [&path, n] {
                return runrecords::StationRecorder(path, nullptr).record(SampleRun(n)).kept;
            },
            umask);
    };
    // An older program made the file with the umask's mode.
    EXPECT_TRUE(RunAsOperator(group.firstOperator, group.group, [&path] {
        sqlite3* db = nullptr;
        const bool made =
            sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, kFirstVersionSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return made;
    }));
    EXPECT_TRUE(recordAs(group.firstOperator, 022, 1)) << "upgraded the file";
    EXPECT_TRUE(recordAs(group.secondOperator, 077, 2))
        << "recorded into the first operator's archive";
    WriteFileBytes(path, std::string(8192, 'x'));
    EXPECT_TRUE(recordAs(group.secondOperator, 077, 3)) << "moved the damaged archive aside";
    EXPECT_TRUE(recordAs(group.firstOperator, 022, 4))
        << "recorded into the second operator's archive";

    EXPECT_EQ(IdsOf(RunArchive(path).runs().runs), (std::set<std::string>{"run-3", "run-4"}));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        struct stat status {};
        ASSERT_EQ(lstat(entry.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0060, 0060u) << entry.path() << " is not group-writable";
        EXPECT_EQ(status.st_gid, group.group) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 7)
        << "the archive, its log files, the lock and the damaged file with its logs";
}

struct PlantedLinkCase {
    std::string name;
    std::string linkName; // in the program directory
    bool targetExists;    // an archive of somebody else's, or nothing yet
};

class PlantedLink : public ::testing::TestWithParam<PlantedLinkCase> {};

// A link planted at a name the archive uses would make the station write
// wherever it points, with the station's rights.
TEST_P(PlantedLink, IsNeverFollowed) {
    TempDir home;
    TempDir elsewhere;
    const std::string target = elsewhere.file("target.sqlite");
    if (GetParam().targetExists)
        RunArchive(target).record(SampleRun(1));
    const std::string before = GetParam().targetExists ? ReadFileBytes(target) : "";
    std::filesystem::create_symlink(target, home.path() / GetParam().linkName);

    RunArchive archive(runrecords::ArchivePath(home.path().string()));
    const RunRecorder::Result result = archive.record(SampleRun(2));

    EXPECT_FALSE(result.kept);
    EXPECT_NE(result.error.find("symbolic link"), std::string::npos) << result.error;
    EXPECT_EQ(std::filesystem::exists(target), GetParam().targetExists);
    if (GetParam().targetExists) {
        EXPECT_EQ(ReadFileBytes(target), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RunArchive, PlantedLink,
    ::testing::Values(PlantedLinkCase{"ArchiveToAnotherFile", "RunRecords.sqlite", true},
                      PlantedLinkCase{"ArchiveToNothingYet", "RunRecords.sqlite", false},
                      PlantedLinkCase{"LockFile", "RunRecords.lock", false}),
    kCaseNameOfRow);

// Opening reads the schema version and writes nothing to a current file, so
// a station opens while another process writes; only a record waits, and
// gives up after the busy timeout.
TEST(RunArchive, TakesTheWriteLockOnlyToWrite) {
    TempDir home;
    const std::string path = runrecords::ArchivePath(home.path().string());
    { RunArchive(path).record(SampleRun(1)); }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    RunArchive archive(path);
    EXPECT_TRUE(archive.isOpen()) << archive.error();
    EXPECT_TRUE(RunArchive(path, RunArchive::ReadOnly{}).runs().complete());
    archive.setBusyTimeout(std::chrono::milliseconds(50));
    const RunRecorder::Result held = archive.record(SampleRun(2));
    EXPECT_FALSE(held.kept);
    EXPECT_NE(held.error.find("locked"), std::string::npos) << held.error;

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(archive.record(SampleRun(2)).kept);
}

// An upgrade that fails says why, not what the rollback after it said.
TEST(RunArchive, AFailedUpgradeSaysWhyAndLeavesTheFileAsItWas) {
    TempDir home;
    const std::string path = runrecords::ArchivePath(home.path().string());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kFirstVersionSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    // The column the upgrade adds is there already.
    ASSERT_EQ(
        sqlite3_exec(db, "ALTER TABLE runs ADD COLUMN link_timing TEXT", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    RunArchive archive(path);
    EXPECT_FALSE(archive.isOpen());
    EXPECT_NE(archive.error().find("duplicate column name"), std::string::npos) << archive.error();
    EXPECT_EQ(UserVersion(path), 1);
}

} // namespace
} // namespace tavrinel::testing
