#pragma once

#include "records/run_record.h"
#include "runrecords/run_filter.h"
#include "runrecords/run_statistics.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct sqlite3;

namespace tavrinel::runrecords {

// The schema version this program writes; an older file is upgraded when it
// is opened (PRAGMA user_version holds a file's version).
inline constexpr int kLocalSchemaVersion = 2;

inline constexpr const char* kArchiveFileName = "RunRecords.sqlite";

// The station's own record of every run: an SQLite file in the program
// directory, shared by every station that shares the directory. Each
// record is one transaction in write-ahead-log mode, and a station that finds
// the file locked by another waits for it (busy timeout), so records from
// several processes neither get lost nor mix. A record also waits here until
// the forwarder has sent it to the plant database.
//
// One object is one connection: use it from one thread; other threads and
// processes open their own.
class RunArchive : public RunRecorder {
public:
    // Opens the file, creating or upgrading it. A file that is not a
    // database, or a damaged one, is moved aside under a dated name
    // ("RunRecords.damaged-20261213-043107.sqlite") and a new one started;
    // `notice()` then says so. A file that cannot be opened at all is tried
    // again at the next record.
    //
    // Who moves the log into the file: this connection, at the end of the
    // record that fills it (the database's default), or another one through
    // checkpoint(), so that a run never waits for it.
    enum class Checkpoints { Automatic, Elsewhere };
    // Whether this connection starts a new file when it finds the file
    // damaged: the station's recorder does, and says so; the forwarder, the
    // history and the export only report the damage, so that the station's
    // notice reaches the operator.
    enum class OnDamage { StartAgain, Report };
    explicit RunArchive(std::string path, Checkpoints checkpoints = Checkpoints::Automatic,
                        OnDamage onDamage = OnDamage::StartAgain);
    ~RunArchive() override;
    RunArchive(const RunArchive&) = delete;
    RunArchive& operator=(const RunArchive&) = delete;

    const std::string& path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    // What the last opening had to say (a damaged file moved aside); "" when
    // nothing. Taken once: it is cleared by reading it.
    std::string takeNotice() override;
    // Why the file could not be opened or written, in one line; "" when it can.
    const std::string& error() const { return m_error; }

    // Keeps the record in one transaction. A record whose run id is already
    // kept is not kept twice.
    Result record(const RunRecord& run) override;
    // Keeps many records in one transaction (a bulk load); all or none.
    Result recordAll(std::span<const RunRecord> runs);

    // The runs the filter lets through, newest first: `limit` of them (-1:
    // all) after skipping `offset`.
    std::vector<RunRecord> runs(const RunFilter& filter = {}, int limit = -1, int offset = 0);
    std::int64_t count(const RunFilter& filter = {});
    // The figures of the history's charts over the runs the filter lets
    // through, worked out by the database without loading the runs.
    std::vector<HourlyYield> firstPassYieldPerHour(const RunFilter& filter = {});
    // The cycle times of the runs of one kind ("Program", "Verify").
    std::vector<CycleTimeBin> cycleTimes(const RunFilter& filter, int bins,
                                         const std::string& kind);
    // Moves what the log holds into the file, as far as no reader needs it.
    void checkpoint();

    // Runs not yet in the plant database, oldest first; a run the plant
    // refused is set aside and waits no more.
    std::vector<RunRecord> waiting(int limit);
    std::int64_t waitingCount();
    // The plant database holds these runs now.
    bool markForwarded(const std::vector<std::string>& runIds);
    // The plant database refused this run for what it holds: it stays here,
    // set aside, and is not sent again.
    bool markRefused(const std::string& runId);

private:
    bool open();
    void close();
    // Moves a damaged file (and its log files) aside and starts a new one.
    bool startAgainAfterDamage(const std::string& why);
    bool migrate();
    bool execute(const std::string& sql);
    bool insertAll(std::span<const RunRecord> runs);
    bool setForwarded(const std::vector<std::string>& runIds, int state);
    struct Where;
    // Whether the last error of the connection says the file is damaged.
    bool damaged(int code) const;

    std::string m_path;
    Checkpoints m_checkpoints;
    OnDamage m_onDamage;
    sqlite3* m_db = nullptr;
    std::string m_notice;
    std::string m_error;
    struct Failure {
        int code = 0;
        std::string why;
    };
    Failure m_lastFailure; // of the last insertAll that failed
};

// The archive file of a program directory.
std::string ArchivePath(const std::string& programDirectory);

// The SQL of a schema version's step, for the archive and for tests that
// make an old file: the first version creates the table, each later one
// upgrades the one before.
std::vector<std::string> SchemaStep(int version);

} // namespace tavrinel::runrecords
