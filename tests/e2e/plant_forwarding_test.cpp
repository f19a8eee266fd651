// The real program on a station with a plant database (a real PostgreSQL
// server the test starts itself): an unattended run's record is in the plant
// when the run ends, whatever bytes its file name holds.

#include "tests/e2e/line_station.h"
#include "tests/support/postgres_server.h"
#include "tests/support/utf8_check.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

using testing::IsValidUtf8;
using testing::LinePc;
using testing::PgpassFile;
using testing::PostgresServer;
using testing::ReadFileBytes;

// A run of "Pr\xfcfung.rvd" (a Latin-1 byte; the station's locale is C): the
// plant holds the run, the name escaped, as soon as the run has ended, and
// both exports are valid UTF-8. The plant takes a moment for each insert, as
// a busy server across the plant's network does: the run waits for it.
TEST(PlantForwarding, AnUnattendedRunsRecordIsInThePlantWhenTheRunEnds) {
    PostgresServer& server = PostgresServer::shared();
    if (!server.unavailable().empty())
        GTEST_SKIP() << "no PostgreSQL server for the test: " << server.unavailable();
    PgpassFile pgpass; // the tool inherits PGPASSFILE
    const std::string connection = server.makeDatabase("plant_e2e", "pw-plant_e2e");
    pgpass.add(server.port(), "plant_e2e", "plant_e2e", "pw-plant_e2e");
    // The plant's table as an earlier program left it (the tool adds its
    // columns), with the pause of the busy server.
    for (const char* sql :
         {"CREATE SCHEMA tavrinel_ostra AUTHORIZATION plant_e2e",
          "CREATE TABLE tavrinel_ostra.runs (run_id text PRIMARY KEY, received_utc timestamptz "
          "NOT NULL DEFAULT now())",
          "ALTER TABLE tavrinel_ostra.runs OWNER TO plant_e2e",
          "CREATE FUNCTION tavrinel_ostra.busy() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
          "PERFORM pg_sleep(0.3); RETURN NULL; END $$",
          "CREATE TRIGGER busy BEFORE INSERT ON tavrinel_ostra.runs FOR EACH STATEMENT EXECUTE "
          "FUNCTION tavrinel_ostra.busy()"}) {
        std::string error;
        server.query(sql, "plant_e2e", &error);
        ASSERT_EQ(error, "") << sql;
    }

    LinePc pc;
    ASSERT_TRUE(pc.addBox(3, {"--family", "FenraS-FenraB", "--controller", "3.40.1", "--serial",
                              "123456", "--no-stdin"}));
    const std::string version = ReadFileBytes(pc.programDirectory() + "/Version.ini");
    testing::WriteFileBytes(pc.programDirectory() + "/Version.ini",
                            version + "RunDatabase=" + connection + "\r\n");
    const std::string file = pc.file("Pr\xfc"
                                     "fung.rvd");
    std::filesystem::copy_file(std::string(TAVRINEL_SAMPLES_DIR) + "/sample-fenras.rvd", file);

    auto run = pc.start({"/p:" + file, "/c:3", "/v:1"});
    EXPECT_EQ(run->waitForExit(), 0) << run->errors();
    EXPECT_EQ(run->errors(), "") << "nothing to say when the plant took the run";
    EXPECT_EQ(server.query("SELECT concat_ws('|', count(*), min(file_name), min(result), "
                           "min(serial_number)) FROM tavrinel_ostra.runs",
                           "plant_e2e"),
              "1|Pr\\xFCfung.rvd|Success|123456");

    for (const char* format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        auto exported = pc.start({"--format", format, "--export-runs"});
        EXPECT_EQ(exported->waitForExit(), 0) << exported->errors();
        const std::string runs = exported->output();
        EXPECT_TRUE(IsValidUtf8(runs)) << runs;
        EXPECT_NE(runs.find("Pr\\"), std::string::npos) << runs;
        EXPECT_NE(runs.find("xFCfung.rvd"), std::string::npos) << runs;
    }
}

} // namespace
} // namespace tavrinel
