#pragma once

#include "records/run_record.h"
#include "runrecords/run_filter.h"

#include <cstdint>
#include <memory>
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
    explicit RunArchive(std::string path);
    ~RunArchive() override;
    RunArchive(const RunArchive&) = delete;
    RunArchive& operator=(const RunArchive&) = delete;

    const std::string& path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    // What the last opening had to say (a damaged file moved aside); "" when
    // nothing. Taken once: it is cleared by reading it.
    std::string takeNotice();
    // Why the file could not be opened or written, in one line; "" when it can.
    const std::string& error() const { return m_error; }

    // Keeps the record in one transaction. A record whose run id is already
    // kept is not kept twice.
    Result record(const RunRecord& run) override;

    // The runs the filter lets through, newest first.
    std::vector<RunRecord> runs(const RunFilter& filter = {});
    // Runs not yet in the plant database, oldest first.
    std::vector<RunRecord> waiting(int limit);
    std::int64_t waitingCount();
    // The plant database holds these runs now.
    bool markForwarded(const std::vector<std::string>& runIds);

private:
    bool open();
    void close();
    // Moves a damaged file (and its log files) aside and starts a new one.
    bool startAgainAfterDamage(const std::string& why);
    bool migrate();
    bool execute(const std::string& sql);
    // Whether the last error of the connection says the file is damaged.
    bool damaged(int code) const;

    std::string m_path;
    sqlite3* m_db = nullptr;
    std::string m_notice;
    std::string m_error;
};

// The archive file of a program directory.
std::string ArchivePath(const std::string& programDirectory);

// The SQL of a schema version's step, for the archive and for tests that
// make an old file: the first version creates the table, each later one
// upgrades the one before.
std::vector<std::string> SchemaStep(int version);

} // namespace tavrinel::runrecords
