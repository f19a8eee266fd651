#pragma once

#include "records/run_record.h"
#include "runrecords/archive_files.h"
#include "runrecords/run_filter.h"
#include "runrecords/run_statistics.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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
// directory, shared by every station and operator that shares the directory.
// Each record is one transaction in write-ahead-log mode, and a station that
// finds the file locked by another waits for it (busy timeout), so records
// from several processes neither get lost nor mix. A record also waits here
// until the forwarder has sent it to the plant database.
//
// The file and its log files are group-writable whatever the umask, and the
// archive is never opened through a symbolic link at its own name. A
// connection takes the write lock only to write or to upgrade an older file.
//
// One object is one connection: use it from one thread; other threads and
// processes open their own.
class RunArchive : public RunRecorder {
public:
    // Opens the file, creating or upgrading it. A file that is not a
    // database, or a damaged one, is moved aside under a dated name
    // ("RunRecords.damaged-20261213-043107.sqlite") and a new one started
    // with the runs that can still be read from it; `notice()` then says so.
    // A file that cannot be opened at all is tried again at the next record.
    //
    // Who moves the log into the file: this connection, at the end of the
    // record that fills it (the database's default), or another one through
    // checkpoint(), so that a run never waits for it.
    enum class Checkpoints { Automatic, Elsewhere };
    // Whether this connection starts a new file when it finds the file
    // damaged: the station's recorder does, and says so; the forwarder only
    // reports the damage, so that the station's notice reaches the operator.
    enum class OnDamage { StartAgain, Report };
    explicit RunArchive(std::string path, Checkpoints checkpoints = Checkpoints::Automatic,
                        OnDamage onDamage = OnDamage::StartAgain);
    // Opens the file only to read it (the history, the export): nothing is
    // ever written, so a user who may only read the file reads it; a missing
    // or empty file has no runs; damage is reported and left to the station.
    struct ReadOnly {};
    RunArchive(std::string path, ReadOnly);
    ~RunArchive() override;
    RunArchive(const RunArchive&) = delete;
    RunArchive& operator=(const RunArchive&) = delete;

    const std::string& path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    // What the last opening had to say (a damaged file moved aside); "" when
    // nothing. Taken once: it is cleared by reading it.
    std::string takeNotice() override;
    // Why the last opening, write or read failed, in one line; "" when it did not.
    const std::string& error() const { return m_error; }
    // How long a write waits for another process's write lock (10 s).
    void setBusyTimeout(std::chrono::milliseconds timeout);

    // Keeps the record in one transaction. A record whose run id is already
    // kept is not kept twice.
    Result record(const RunRecord& run) override;
    // Keeps many records in one transaction (a bulk load); all or none.
    Result recordAll(std::span<const RunRecord> runs);

    // What a read found, and why it stopped before the last run ("" when it
    // read them all): a damaged page ends a read early.
    struct RunsRead {
        std::vector<RunRecord> runs;
        std::string error;
        bool complete() const { return error.empty(); }
    };
    // The runs the filter lets through, newest first: `limit` of them (-1:
    // all) after skipping `offset`.
    RunsRead runs(const RunFilter& filter = {}, int limit = -1, int offset = 0);
    std::int64_t count(const RunFilter& filter = {});
    // The figures of the history's charts over the runs the filter lets
    // through, worked out by the database without loading the runs.
    std::vector<HourlyYield> firstPassYieldPerHour(const RunFilter& filter = {});
    // The cycle times of the runs of one kind ("Program", "Verify").
    std::vector<CycleTimeBin> cycleTimes(const RunFilter& filter, int bins,
                                         const std::string& kind);
    // Moves what the log holds into the file, as far as no reader needs it.
    void checkpoint();
    // Damage that records never run into (a page of old runs), found by
    // reading every page: the station looks once, on a thread of its own,
    // and starts again at its next record.
    struct Damage {
        FileIdentity file;
        std::string why;
    };
    std::optional<Damage> findDamage();
    // Moves the file aside and starts a new one, as for damage a record
    // finds, unless the file at the path is no longer the damaged one.
    void startAgainIfStill(const Damage& damage);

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
    enum class Opening { Open, Failed, Damaged };
    enum class Insert { Kept, Replaced, Failed };

    bool open();
    Opening openUnderLock();
    Opening connectToWrite();
    Opening connectToRead();
    bool connect(int flags);
    void close();
    // "Cannot open the run records PATH", or "Cannot read" for a reader.
    std::string cannotOpen() const;
    // Whether the file at the path is still the one this connection has
    // open; after a damaged file was moved aside, the connection follows
    // the new one.
    bool stillAtPath() const;
    void followReplacement();
    // Open, with the run table's columns known; false when there is nothing
    // to read (no file or table yet) or it cannot be read (`error()`).
    bool ready();
    // Moves a damaged file (and its log files) aside and starts a new one,
    // unless another station did so meanwhile.
    bool startAgainAfterDamage(const std::string& why);
    std::string carryOver(const std::string& damagedPath);
    bool migrate();
    bool readUserVersion(int& version);
    bool execute(const std::string& sql);
    // Keeps the connection's last error, then rolls back; false.
    bool failed(bool rollBack = false);
    Insert insertAll(std::span<const RunRecord> runs);
    bool setForwarded(const std::vector<std::string>& runIds, int state);
    struct Where;
    // Whether an error code says the file is damaged.
    bool damaged(int code) const;
    // Says in error() why a read failed, after `read` runs when it stopped early.
    void readFailed(std::size_t read = 0);

    std::string m_path;
    Checkpoints m_checkpoints = Checkpoints::Automatic;
    OnDamage m_onDamage = OnDamage::Report;
    bool m_readOnly = false;
    std::chrono::milliseconds m_busyTimeout;
    sqlite3* m_db = nullptr;
    std::string m_file;                     // the path with its directory's links resolved
    std::optional<FileIdentity> m_identity; // of the file the connection has open
    std::string m_columns;                  // the SELECT list of the file's run table
    bool m_startingAgain = false;           // this connection holds the lock to replace the file
    std::string m_notice;
    std::string m_error;
    struct Failure {
        int code = 0;
        std::string why;
    };
    Failure m_lastFailure; // of the last statement that failed
};

// The archive file of a program directory.
std::string ArchivePath(const std::string& programDirectory);

// The SQL of a schema version's step, for the archive and for tests that
// make an old file: the first version creates the table, each later one
// upgrades the one before.
std::vector<std::string> SchemaStep(int version);

} // namespace tavrinel::runrecords
