// Forwarding to a real PostgreSQL server that the test starts itself: runs
// that waited while it was down, a run sent twice, logins it refuses, and the
// background thread.
#include "runrecords/forwarder.h"
#include "runrecords/plant_database.h"
#include "runrecords/run_archive.h"
#include "runrecords/station_recorder.h"
#include "tests/runrecords/run_record_samples.h"
#include "tests/support/case_name.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_dir.h"

#include <arpa/inet.h>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tavrinel::testing {
namespace {

using runrecords::Forwarder;
using runrecords::RunArchive;

class Forwarding : public ::testing::Test {
protected:
    void SetUp() override {
        server = &PostgresServer::shared();
        if (!server->unavailable().empty())
            GTEST_SKIP() << "no PostgreSQL server for the test: " << server->unavailable();
    }
    // A plant database of its own for the test, its password in the pgpass file.
    // `pgpassPassword` puts another one there.
    std::string plantDatabase(const std::string& name, const std::string& pgpassPassword = "") {
        const std::string password = "pw-" + name;
        const std::string connection = server->makeDatabase(name, password);
        pgpass.add(server->port(), name, name, pgpassPassword.empty() ? password : pgpassPassword);
        m_database = name;
        return connection;
    }
    std::string plant(const std::string& sql) {
        std::string error;
        const std::string value = server->query(sql, m_database, &error);
        EXPECT_EQ(error, "") << sql;
        return value;
    }
    int plantRuns() { return std::stoi(plant("SELECT count(*) FROM tavrinel_ostra.runs")); }
    std::string archivePath() const { return runrecords::ArchivePath(home.path().string()); }
    void record(std::initializer_list<int> runs) {
        for (const int n : runs)
            record(SampleRun(n));
    }
    // Straight into the archive, as an older program may have kept it.
    void record(const RunRecord& run) {
        RunArchive archive(archivePath());
        ASSERT_TRUE(archive.record(run).kept) << archive.error();
    }

    PostgresServer* server = nullptr;
    TempDir home;
    PgpassFile pgpass;

private:
    std::string m_database;
};

TEST(ForwarderStatusLine, SaysWhatWaitsAndWhy) {
    const struct {
        Forwarder::Status status;
        const char* line;
    } cases[] = {
        {{0, "", 0, ""}, ""},
        {{3, "", 0, ""}, "Plant database: 3 runs waiting"},
        {{1, "", 0, ""}, "Plant database: 1 run waiting"},
        {{5, "Run database refuses the login", 0, ""}, "Plant database offline: 5 runs waiting"},
        {{0, "Run database not reachable", 0, ""}, "Plant database offline"},
        {{0, "", 2, "refused"}, "Plant database: 2 runs refused"},
        {{3, "", 1, "refused"}, "Plant database: 3 runs waiting, 1 refused"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Forwarder::statusLine(c.status), c.line);
}

TEST_F(Forwarding, SendsEveryWaitingRunWithWhatItHolds) {
    Forwarder forwarder(archivePath(), plantDatabase("plant_fields"));
    record({1, 2, 4});
    const Forwarder::Pass pass = forwarder.forwardOnce();
    EXPECT_EQ(pass.problem, "");
    EXPECT_EQ(pass.sent, 3);
    EXPECT_TRUE(pass.complete);
    EXPECT_EQ(forwarder.status().waiting, 0);
    EXPECT_EQ(plantRuns(), 3);
    const RunRecord sent = SampleRun(4);
    EXPECT_EQ(plant("SELECT concat_ws('|', serial_number, lot_number, file_sha256, succeeded, "
                    "verify_address, verify_expected, verify_read, duration_ms, "
                    "to_char(started_utc AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')) "
                    "FROM tavrinel_ostra.runs WHERE run_id = 'run-4'"),
              sent.serialNumber + "|" + sent.lotNumber + "|" + sent.fileSha256 + "|f|968|" +
                  sent.verifyExpected + "|" + sent.verifyRead + "|" +
                  std::to_string(sent.durationMs) + "|" + sent.startedUtc);
    EXPECT_EQ(plant("SELECT version FROM tavrinel_ostra.schema_version"), "1");
}

TEST_F(Forwarding, RunsRecordedWhileThePlantWasDownGoOnceItAnswers) {
    Forwarder forwarder(archivePath(), plantDatabase("plant_down"));
    ASSERT_TRUE(server->stop());
    record({1, 2, 3});
    const Forwarder::Pass down = forwarder.forwardOnce();
    record({4, 5}); // recording goes on while the plant is away
    EXPECT_EQ(down.sent, 0);
    EXPECT_NE(down.problem, "");
    EXPECT_EQ(forwarder.status().waiting, 3);

    ASSERT_TRUE(server->start());
    const Forwarder::Pass up = forwarder.forwardOnce();
    EXPECT_EQ(up.problem, "");
    EXPECT_EQ(up.sent, 5);
    EXPECT_EQ(forwarder.status(), (Forwarder::Status{0, "", 0, ""}));
    EXPECT_EQ(plantRuns(), 5);
}

TEST_F(Forwarding, ARunSentTwiceIsKeptOnce) {
    const std::string connection = plantDatabase("plant_twice");
    record({1, 2, 3});
    Forwarder first(archivePath(), connection);
    EXPECT_EQ(first.forwardOnce().sent, 3);
    // The plant took the runs but the station never learned it (it stopped
    // between the two commits): they wait again and go again.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(archivePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE runs SET forwarded = 0", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    record({4});

    Forwarder second(archivePath(), connection); // another station sharing the archive
    const Forwarder::Pass again = second.forwardOnce();
    EXPECT_EQ(again.problem, "");
    EXPECT_EQ(again.sent, 4);
    EXPECT_EQ(plantRuns(), 4);
}

TEST_F(Forwarding, AnOlderPlantTableGetsTheColumnsItLacks) {
    const std::string connection = plantDatabase("plant_older");
    plant("CREATE SCHEMA tavrinel_ostra AUTHORIZATION plant_older");
    plant("CREATE TABLE tavrinel_ostra.runs (run_id text PRIMARY KEY, station text, "
          "received_utc timestamptz NOT NULL DEFAULT now())");
    plant("ALTER TABLE tavrinel_ostra.runs OWNER TO plant_older");
    plant("INSERT INTO tavrinel_ostra.runs (run_id, station) VALUES ('earlier', 'line1')");
    record({1});
    Forwarder forwarder(archivePath(), connection);
    EXPECT_EQ(forwarder.forwardOnce().problem, "");
    EXPECT_EQ(plantRuns(), 2);
    EXPECT_EQ(plant("SELECT link_timing FROM tavrinel_ostra.runs WHERE run_id = 'run-1'"), "Spec");
}

struct RefusalCase {
    std::string name;
    std::string pgpassPassword; // "" for the right one
    // The connection string, from the one of a working plant database.
    std::function<std::string(const std::string& working, int port)> connection;
    std::string says; // part of the one message
    int pgpassMode = 0600;
};

class RefusedForwarding : public Forwarding, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedForwarding, IsOneClearMessageWithoutPasswordAndRunsStayWaiting) {
    const std::string working = plantDatabase("plant_refusing", GetParam().pgpassPassword);
    chmod(pgpass.path().c_str(), static_cast<mode_t>(GetParam().pgpassMode));
    // libpq says nothing on standard error in its own form.
    ::testing::internal::CaptureStderr();
    std::vector<std::string> told;
    std::mutex toldMutex;
    Forwarder forwarder(archivePath(), GetParam().connection(working, server->port()),
                        [&](const std::string& problem) {
                            std::lock_guard lock(toldMutex);
                            told.push_back(problem);
                        });
    record({1, 2});
    forwarder.forwardOnce();
    forwarder.forwardOnce();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ASSERT_EQ(told.size(), 1u) << "told once, not at every pass";
    EXPECT_NE(told[0].find(GetParam().says), std::string::npos) << told[0];
    EXPECT_EQ(told[0].find("pw-"), std::string::npos) << told[0];
    EXPECT_EQ(told[0].find("wrongpw"), std::string::npos) << told[0];
    EXPECT_EQ(forwarder.status().waiting, 2);
    EXPECT_EQ(forwarder.status().problem, told[0]);
    record({3}); // the station records on
    EXPECT_EQ(RunArchive(archivePath()).waitingCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Forwarding, RefusedForwarding,
    ::testing::Values(
        RefusalCase{"WrongPasswordInPgpass", "wrongpw",
                    [](const std::string& working, int) { return working; },
                    "password authentication failed"},
        RefusalCase{"NoPasswordForTheUser", "",
                    [](const std::string& working, int) { return working + " user=postgres"; },
                    "no password"},
        RefusalCase{"WrongPasswordInTheString", "",
                    [](const std::string& working, int) { return working + " password=wrongpw"; },
                    "password authentication failed"},
        RefusalCase{
            "UnreadableConnectionString", "",
            [](const std::string& working, int) { return working + " password=wrongpw hots=db1"; },
            "does not read"},
        RefusalCase{"NoServerOnThePort", "",
                    [](const std::string&, int port) {
                        return "host=127.0.0.1 dbname=plant password=wrongpw port=" +
                               std::to_string(port + 1);
                    },
                    "refused"},
        RefusalCase{"UriPasswordWithAnAt", "",
                    [](const std::string&, int port) {
                        return "postgresql://plant_refusing:wrongpw@x@127.0.0.1:" +
                               std::to_string(port) + "/plant_refusing";
                    },
                    "does not read"},
        // libpq ignores a password file others may read, and would say so on
        // standard error itself.
        RefusalCase{"PasswordFileOthersMayRead", "",
                    [](const std::string& working, int) { return working; },
                    "is ignored, since others may read it (chmod 600", 0644}),
    kCaseNameOfRow);

// The station moves a damaged archive aside and tells the operator; the
// forwarder only reports it, so the station's notice is not lost.
TEST(ForwardingADamagedArchive, LeavesTheFileToTheStation) {
    TempDir home;
    const std::string path = runrecords::ArchivePath(home.path().string());
    WriteFileBytes(path, std::string(8192, 'x'));
    Forwarder forwarder(path, "host=127.0.0.1 port=1 dbname=plant");
    const Forwarder::Pass pass = forwarder.forwardOnce();
    EXPECT_NE(pass.problem.find("damaged"), std::string::npos) << pass.problem;
    EXPECT_EQ(ReadFileBytes(path), std::string(8192, 'x'));

    runrecords::StationRecorder station(path, &forwarder);
    const RunRecorder::Result kept = station.record(SampleRun(1));
    EXPECT_TRUE(kept.kept);
    EXPECT_NE(kept.notice.find("moved to"), std::string::npos) << kept.notice;
    const Forwarder::Pass next = forwarder.forwardOnce();
    EXPECT_EQ(next.problem.find("damaged"), std::string::npos) << next.problem;
    EXPECT_EQ(forwarder.status().waiting, 1);
}

TEST_F(Forwarding, TheBackgroundThreadSendsWhatTheStationRecords) {
    Forwarder forwarder(archivePath(), plantDatabase("plant_thread"));
    forwarder.start(/*idleMs=*/60000, /*retryMs=*/60000); // only a record wakes it
    runrecords::StationRecorder station(archivePath(), &forwarder);
    EXPECT_TRUE(station.record(SampleRun(1)).kept);
    // No figure of speed: it waits as long as a loaded machine needs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const auto plantHoldsTheRun = [this] {
        return server->query("SELECT count(*) FROM pg_tables WHERE schemaname = 'tavrinel_ostra' "
                             "AND tablename = 'runs'",
                             "plant_thread") == "1" &&
               plantRuns() == 1;
    };
    while (forwarder.status().waiting != 0 || !plantHoldsTheRun()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << forwarder.status().problem;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    forwarder.stop();
    EXPECT_EQ(plantRuns(), 1);
}

// What the plant refuses for what a run holds is set aside, and the other
// runs of its batch go; what it refuses for any other reason holds them all.
struct ContentCase {
    std::string name;
    std::string plantSql; // run once the plant's table is there; ROLE names the stations' role
    std::function<void(RunRecord&)> spoil; // what the third run holds
    bool setAside;
};

class PlantRefusingARun : public Forwarding, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(PlantRefusingARun, SetsItAsideOnlyForWhatItHolds) {
    std::vector<std::string> told;
    std::mutex toldMutex;
    Forwarder forwarder(archivePath(), plantDatabase("plant_content"),
                        [&](const std::string& line) {
                            std::lock_guard lock(toldMutex);
                            told.push_back(line);
                        });
    ASSERT_EQ(forwarder.forwardOnce().problem, ""); // the plant's table is made
    std::string sql = GetParam().plantSql;
    for (std::size_t at; (at = sql.find("ROLE")) != std::string::npos;)
        sql.replace(at, 4, "plant_content");
    plant(sql);
    for (int n = 1; n <= 5; ++n) {
        RunRecord run = SampleRun(n);
        if (n == 3)
            GetParam().spoil(run);
        record(run);
    }

    const Forwarder::Pass pass = forwarder.forwardOnce();
    const Forwarder::Pass again = forwarder.forwardOnce();
    ASSERT_EQ(told.size(), 1u) << "said once, not at every pass";
    if (GetParam().setAside) {
        EXPECT_EQ(pass.problem, "");
        EXPECT_EQ(pass.sent, 4);
        EXPECT_EQ(pass.setAside, 1);
        EXPECT_EQ(plantRuns(), 4);
        EXPECT_EQ(plant("SELECT count(*) FROM tavrinel_ostra.runs WHERE run_id = 'run-3'"), "0");
        EXPECT_NE(told[0].find("run-3"), std::string::npos) << told[0];
        EXPECT_NE(told[0].find("set aside"), std::string::npos) << told[0];
        EXPECT_EQ(again.sent + again.setAside, 0) << "never sent again";
        EXPECT_TRUE(again.complete);
        EXPECT_EQ(forwarder.status().waiting, 0);
        EXPECT_EQ(forwarder.status().setAside, 1);
        // Kept on the station all the same.
        EXPECT_EQ(RunArchive(archivePath()).count(), 5);
    } else {
        EXPECT_NE(pass.problem, "");
        EXPECT_EQ(pass.sent + pass.setAside, 0);
        EXPECT_EQ(again.sent + again.setAside, 0);
        EXPECT_EQ(plantRuns(), 0);
        EXPECT_EQ(forwarder.status().waiting, 5);
        EXPECT_EQ(forwarder.status().setAside, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forwarding, PlantRefusingARun,
    ::testing::Values(ContentCase{"ATimeThatIsNone", "SELECT 1",
                                  [](RunRecord& run) { run.startedUtc = "2026-13-45T00:00:00Z"; },
                                  true},
                      ContentCase{"ARuleOfThePlantsTable",
                                  "ALTER TABLE tavrinel_ostra.runs ADD CONSTRAINT serial_digits "
                                  "CHECK (serial_number ~ '^[0-9]+$')",
                                  [](RunRecord& run) { run.serialNumber = "12x"; }, true},
                      ContentCase{"NoRightToInsert",
                                  "REVOKE INSERT ON tavrinel_ostra.runs FROM ROLE",
                                  [](RunRecord&) {}, false}),
    kCaseNameOfRow);

// A record of an older program may hold a file name's bytes as they were; the
// plant gets valid UTF-8, the stray byte escaped.
TEST_F(Forwarding, ANameThatIsNotUtf8GoesEscaped) {
    Forwarder forwarder(archivePath(), plantDatabase("plant_latin1"));
    RunRecord run = SampleRun(1);
    run.filePath = "/data/Pr\xfc"
                   "fung.rvd";
    run.fileName = "Pr\xfc"
                   "fung.rvd";
    run.boxType = std::string("Fenra\0S", 7);
    record(run);
    const Forwarder::Pass pass = forwarder.forwardOnce();
    EXPECT_EQ(pass.problem, "");
    EXPECT_EQ(pass.sent, 1);
    EXPECT_EQ(plant("SELECT concat_ws('|', file_path, file_name, box_type) FROM "
                    "tavrinel_ostra.runs"),
              "/data/Pr\\xFCfung.rvd|Pr\\xFCfung.rvd|Fenra\\x00S");
}

// A warning of the server is the tool's one line, told once; its notices are
// no news; nothing reaches standard error in libpq's own form.
TEST_F(Forwarding, TheServersWarningsAreToldOnceInTheToolsForm) {
    std::vector<std::string> told;
    std::mutex toldMutex;
    Forwarder forwarder(archivePath(),
                        plantDatabase("plant_warning") + " password=pw-plant_warning",
                        [&](const std::string& line) {
                            std::lock_guard lock(toldMutex);
                            told.push_back(line);
                        });
    ASSERT_EQ(forwarder.forwardOnce().problem, "");
    plant("CREATE FUNCTION tavrinel_ostra.note() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
          "RAISE NOTICE 'just so'; RAISE WARNING 'disk nearly full, pw-plant_warning'; "
          "RETURN NEW; END $$");
    plant("CREATE TRIGGER note BEFORE INSERT ON tavrinel_ostra.runs FOR EACH STATEMENT "
          "EXECUTE FUNCTION tavrinel_ostra.note()");
    ::testing::internal::CaptureStderr();
    record({1});
    forwarder.forwardOnce();
    record({2});
    forwarder.forwardOnce();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Run database ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find("WARNING:  disk nearly full, ***"), std::string::npos) << told[0];
    EXPECT_EQ(told[0].find('\n'), std::string::npos) << told[0];
    EXPECT_EQ(plantRuns(), 2);
}

// What an unattended run does before it ends: its record reaches the plant,
// or the plant's silence costs the time given and no more.
TEST_F(Forwarding, ForwardingWithinATimeSendsTheRunJustRecorded) {
    Forwarder forwarder(archivePath(), plantDatabase("plant_within"));
    forwarder.start(/*idleMs=*/60000, /*retryMs=*/60000);
    runrecords::StationRecorder station(archivePath(), &forwarder);
    ASSERT_TRUE(station.record(SampleRun(1)).kept);
    // No figure of speed: the time is what a loaded machine may need.
    EXPECT_TRUE(forwarder.forwardWithin(std::chrono::seconds(60))) << forwarder.status().problem;
    EXPECT_EQ(plantRuns(), 1);
    ASSERT_TRUE(station.record(SampleRun(2)).kept);
    EXPECT_TRUE(forwarder.forwardWithin(std::chrono::seconds(60))) << forwarder.status().problem;
    EXPECT_EQ(plantRuns(), 2);
}

TEST(ForwardingWithinATime, APlantThatNeverAnswersCostsTheTimeGivenOnly) {
    // A server that takes the connection and never says a word.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    TempDir home;
    const std::string path = runrecords::ArchivePath(home.path().string());
    Forwarder forwarder(path, "host=127.0.0.1 dbname=plant user=ostra port=" +
                                  std::to_string(ntohs(address.sin_port)));
    forwarder.start(60000, 60000);
    runrecords::StationRecorder station(path, &forwarder);
    ASSERT_TRUE(station.record(SampleRun(1)).kept);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(forwarder.forwardWithin(std::chrono::milliseconds(300)));
    const auto waited = std::chrono::steady_clock::now() - before;
    // Far below what one connection attempt may take: the limit held.
    EXPECT_LT(waited, std::chrono::milliseconds(runrecords::PlantDatabase::kConnectTimeoutMs / 2));
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    forwarder.stop();
    close(silent);
}

} // namespace
} // namespace tavrinel::testing
