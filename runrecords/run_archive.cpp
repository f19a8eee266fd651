#include "runrecords/run_archive.h"

#include "runrecords/run_columns.h"
#include "runrecords/sqlite_statement.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>
#include <utility>

namespace tavrinel::runrecords {

namespace {

// Another station holds the file only for the few milliseconds of its own
// record; waiting this long covers a disk that stalls.
constexpr auto kBusyTimeout = std::chrono::milliseconds(10000);
// A record may find the file replaced by a new one, and that one damaged.
constexpr int kWriteAttempts = 3;
// The log stays beside the file when the last station closes it, so that a
// user who may only read the file can read it; it is emptied then, and kept
// below this size while stations run.
constexpr int kLogSizeLimit = 4 * 1024 * 1024;

// The states of a run's "forwarded" column: waiting for the plant (0), in the
// plant database (1), refused by it and set aside (2). Every program reads
// only 0 as waiting, so older ones leave a set-aside run alone as well.
constexpr int kInThePlant = 1;
constexpr int kRefusedByThePlant = 2;

const char* SqlType(ColumnType type) {
    return type == ColumnType::Integer || type == ColumnType::Boolean ? "INTEGER" : "TEXT";
}

std::string LinkTimingDefault() {
    return std::string("'") + kSpecLinkTiming + "'";
}

constexpr const char* kThroughALink =
    "they are a symbolic link, and run records are never opened through one";

// Why the file found at the archive's path is none the archive opens; "" when it is.
std::string Unfit(const std::optional<FileIdentity>& found) {
    if (found && found->symbolicLink)
        return kThroughALink;
    if (found && !found->regularFile)
        return "they are not a file";
    return {};
}

} // namespace

std::vector<std::string> SchemaStep(int version) {
    if (version == 1) {
        std::string table = "CREATE TABLE IF NOT EXISTS runs (";
        for (const RunColumn& column : RunColumns()) {
            if (column.sinceVersion != 1)
                continue;
            table += std::string(column.name) + " " + SqlType(column.type);
            table += column.name == std::string("run_id") ? " NOT NULL UNIQUE, " : ", ";
        }
        table += "forwarded INTEGER NOT NULL DEFAULT 0)";
        return {table, "CREATE INDEX IF NOT EXISTS runs_waiting ON runs(forwarded) "
                       "WHERE forwarded = 0"};
    }
    if (version == 2)
        return {"ALTER TABLE runs ADD COLUMN link_timing TEXT NOT NULL DEFAULT " +
                    LinkTimingDefault(),
                "CREATE INDEX IF NOT EXISTS runs_started ON runs(started_utc)"};
    return {};
}

std::string ArchivePath(const std::string& programDirectory) {
    return (std::filesystem::path(programDirectory) / kArchiveFileName).string();
}

RunArchive::RunArchive(std::string path, Checkpoints checkpoints, OnDamage onDamage)
    : m_path(std::move(path))
    , m_checkpoints(checkpoints)
    , m_onDamage(onDamage)
    , m_busyTimeout(kBusyTimeout) {
    open();
}

RunArchive::RunArchive(std::string path, ReadOnly)
    : m_path(std::move(path))
    , m_readOnly(true)
    , m_busyTimeout(kBusyTimeout) {
    open();
}

RunArchive::~RunArchive() {
    close();
}

void RunArchive::setBusyTimeout(std::chrono::milliseconds timeout) {
    m_busyTimeout = timeout;
    if (m_db)
        sqlite3_busy_timeout(m_db, static_cast<int>(timeout.count()));
}

void RunArchive::checkpoint() {
    followReplacement();
    if (m_db || open())
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

std::string RunArchive::takeNotice() {
    return std::exchange(m_notice, std::string());
}

void RunArchive::close() {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_identity.reset();
    m_columns.clear();
}

bool RunArchive::damaged(int code) const {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool RunArchive::execute(const std::string& sql) {
    return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool RunArchive::failed(bool rollBack) {
    // The message first: a rollback's success would replace it.
    m_lastFailure = {sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db)};
    if (rollBack)
        execute("ROLLBACK");
    return false;
}

std::string RunArchive::cannotOpen() const {
    return (m_readOnly ? "Cannot read the run records " : "Cannot open the run records ") + m_path;
}

bool RunArchive::stillAtPath() const {
    std::error_code error;
    const std::optional<FileIdentity> now = IdentityAt(m_file, error);
    return now && m_identity && *now == *m_identity;
}

void RunArchive::followReplacement() {
    if (m_db && !stillAtPath())
        close();
}

bool RunArchive::open() {
    close();
    switch (openUnderLock()) {
    case Opening::Open:
        return true;
    case Opening::Damaged:
        return startAgainAfterDamage(m_lastFailure.why);
    case Opening::Failed:
        break;
    }
    close();
    return false;
}

// SQLite opens the log files by the file's name: nobody may replace the file
// while a connection opens it, so openings share the lock that a station
// replacing a damaged file holds alone.
RunArchive::Opening RunArchive::openUnderLock() {
    std::error_code error;
    m_file = ResolvedPath(m_path, error);
    if (error == std::errc::no_such_file_or_directory && m_readOnly) {
        m_error.clear(); // no program directory yet: no runs
        return Opening::Failed;
    }
    if (error) {
        m_error = cannotOpen() + ": " + error.message();
        return Opening::Failed;
    }
    ArchiveLock lock(LockPathOf(m_file),
                     m_readOnly ? ArchiveLock::Missing::GoWithout : ArchiveLock::Missing::Create);
    if (!m_startingAgain && !lock.take(ArchiveLock::Mode::Shared, kLongestLockWait) &&
        !lock.unavailable()) {
        m_error = cannotOpen() + ": " + lock.error();
        return Opening::Failed;
    }
    return m_readOnly ? connectToRead() : connectToWrite();
}

bool RunArchive::connect(int flags) {
    const int opened =
        sqlite3_open_v2(m_file.c_str(), &m_db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (opened != SQLITE_OK) {
        const int code = m_db ? sqlite3_extended_errcode(m_db) : opened;
        m_error = cannotOpen() + ": " +
                  (code == SQLITE_CANTOPEN_SYMLINK ? kThroughALink
                   : m_db                          ? sqlite3_errmsg(m_db)
                                                   : sqlite3_errstr(opened));
        return false;
    }
    sqlite3_busy_timeout(m_db, static_cast<int>(m_busyTimeout.count()));
    std::error_code ignored;
    m_identity = IdentityAt(m_file, ignored);
    return true;
}

RunArchive::Opening RunArchive::connectToWrite() {
    std::error_code error;
    const std::optional<FileIdentity> found = IdentityAt(m_file, error);
    std::string unfit = error ? error.message() : Unfit(found);
    if (unfit.empty() && !found) {
        CreateGroupWritable(m_file, error); // SQLite's own file would take the umask's mode
        if (error)
            unfit = error.message();
    }
    if (!unfit.empty()) {
        m_error = cannotOpen() + ": " + unfit;
        return Opening::Failed;
    }
    // A file an older program made with the umask's mode; SQLite gives the
    // log files the file's mode.
    for (const char* suffix : {"", "-wal", "-shm"})
        LetGroupWrite(m_file + suffix);
    if (!connect(SQLITE_OPEN_READWRITE))
        return Opening::Failed;
    int persistLog = 1;
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_PERSIST_WAL, &persistLog);
    // The journal mode is the first read of the file: a file that is no
    // database shows here. With the log, NORMAL keeps the file whole at any
    // moment and each record whole or absent; only a power cut may take the
    // last records back, as it does the last lines of result.txt. FULL
    // would wait for the disk at every record, several milliseconds a run.
    if (!execute("PRAGMA journal_mode=WAL") || !execute("PRAGMA synchronous=NORMAL") ||
        !execute("PRAGMA journal_size_limit=" + std::to_string(kLogSizeLimit))) {
        failed();
    } else if (migrate()) {
        if (m_checkpoints == Checkpoints::Elsewhere)
            execute("PRAGMA wal_autocheckpoint=0");
        m_columns = ColumnList();
        m_error.clear();
        return Opening::Open;
    }
    if (damaged(m_lastFailure.code))
        return Opening::Damaged;
    m_error = "Cannot open the run records " + m_path + ": " + m_lastFailure.why;
    return Opening::Failed;
}

RunArchive::Opening RunArchive::connectToRead() {
    std::error_code error;
    const std::optional<FileIdentity> found = IdentityAt(m_file, error);
    if (!error && !found) {
        m_error.clear(); // no file yet: no runs
        return Opening::Failed;
    }
    if (const std::string unfit = error ? error.message() : Unfit(found); !unfit.empty()) {
        m_error = cannotOpen() + ": " + unfit;
        return Opening::Failed;
    }
    if (!connect(SQLITE_OPEN_READONLY))
        return Opening::Failed;
    m_error.clear();
    return Opening::Open;
}

// An older file is upgraded step by step inside one write transaction, so
// that of several stations opening it at once exactly one upgrades it. A
// file of this version or a newer one is only read.
bool RunArchive::migrate() {
    int version = 0;
    if (!readUserVersion(version))
        return failed();
    if (version >= kLocalSchemaVersion)
        return true; // a newer program's columns are a superset of ours
    if (!execute("BEGIN IMMEDIATE"))
        return failed();
    // Another station may have upgraded it while this one waited.
    if (!readUserVersion(version))
        return failed(true);
    for (int step = version + 1; step <= kLocalSchemaVersion; ++step) {
        for (const std::string& sql : SchemaStep(step))
            if (!execute(sql))
                return failed(true);
        if (!execute("PRAGMA user_version = " + std::to_string(step)))
            return failed(true);
    }
    return execute("COMMIT") || failed(true);
}

bool RunArchive::readUserVersion(int& version) {
    Statement statement(m_db, "PRAGMA user_version");
    if (!statement || statement.step() != SQLITE_ROW)
        return false;
    version = sqlite3_column_int(statement.get(), 0);
    return true;
}

bool RunArchive::ready() {
    followReplacement();
    if (!m_db && !open())
        return false;
    if (m_columns.empty()) { // a reader's file without its table yet has no runs
        const FileColumns columns = ColumnsOfFile(m_db);
        if (!columns.error.empty()) {
            readFailed();
            return false;
        }
        m_columns = columns.list;
    }
    return !m_columns.empty();
}

void RunArchive::readFailed(std::size_t read) {
    const int code = sqlite3_extended_errcode(m_db);
    const std::string why = sqlite3_errmsg(m_db);
    const std::string stopped =
        read == 0 ? "" : "; the read stopped after " + std::to_string(read) + " runs";
    if (damaged(code))
        m_error = "The run records " + m_path + " are damaged (" + why + ")" + stopped + ".";
    else if (m_readOnly && (code == SQLITE_READONLY_DIRECTORY || (code & 0xFF) == SQLITE_CANTOPEN))
        // SQLite reads a file in write-ahead-log mode only with its log files.
        m_error = "Cannot read the run records " + m_path +
                  ": this user may not create their log files (" + m_file +
                  "-wal, -shm) beside them; a station makes them again at its next record.";
    else
        m_error = "Cannot read the run records " + m_path + ": " + why + stopped;
}

RunRecorder::Result RunArchive::record(const RunRecord& run) {
    return recordAll(std::span<const RunRecord>(&run, 1));
}

RunArchive::Insert RunArchive::insertAll(std::span<const RunRecord> runs) {
    if (!execute("BEGIN IMMEDIATE")) {
        failed();
        return Insert::Failed;
    }
    // A station that moved the file aside held this lock while it did so.
    if (!stillAtPath()) {
        execute("ROLLBACK");
        return Insert::Replaced;
    }
    Statement insert(m_db, "INSERT OR IGNORE INTO runs (" + ColumnList() + ") VALUES (" +
                               Placeholders(RunColumns().size()) + ")");
    bool inserted = static_cast<bool>(insert);
    for (const RunRecord& run : runs) {
        if (!inserted)
            break;
        sqlite3_reset(insert.get());
        BindRun(insert, run);
        inserted = insert.step() == SQLITE_DONE;
    }
    if (inserted && execute("COMMIT"))
        return Insert::Kept;
    failed(true);
    return Insert::Failed;
}

RunRecorder::Result RunArchive::recordAll(std::span<const RunRecord> runs) {
    Result result;
    if (m_readOnly) {
        result.error = "The run records " + m_path + " were opened only to be read.";
        return result;
    }
    m_error.clear();
    for (int attempt = 0; attempt < kWriteAttempts && !result.kept; ++attempt) {
        followReplacement();
        if (!m_db && !open())
            break;
        const Insert insert = insertAll(runs);
        if (insert == Insert::Kept) {
            result.kept = true;
            m_error.clear();
        } else if (insert == Insert::Failed) {
            const auto [code, why] = m_lastFailure;
            if (!damaged(code)) {
                m_error = "Cannot write the run records " + m_path + ": " + why;
                break;
            }
            // The record goes into the new file, whoever started it.
            if (!startAgainAfterDamage(why))
                break;
        }
    }
    result.notice = takeNotice();
    if (!result.kept) {
        if (m_error.empty())
            m_error = "Cannot write the run records " + m_path + ": they kept being replaced";
        result.error = m_error;
    }
    return result;
}

std::vector<RunRecord> RunArchive::waiting(int limit) {
    std::vector<RunRecord> found;
    if (!ready())
        return found;
    Statement query(m_db, "SELECT " + m_columns +
                              " FROM runs WHERE forwarded = 0 ORDER BY rowid LIMIT ?");
    if (!query) {
        readFailed();
        return found;
    }
    sqlite3_bind_int(query.get(), 1, limit);
    int step = query.step();
    for (; step == SQLITE_ROW; step = query.step())
        found.push_back(ReadRecord(query));
    if (step != SQLITE_DONE)
        readFailed(found.size());
    return found;
}

std::int64_t RunArchive::waitingCount() {
    if (!ready())
        return 0;
    Statement query(m_db, "SELECT count(*) FROM runs WHERE forwarded = 0");
    if (!query || query.step() != SQLITE_ROW) {
        readFailed();
        return 0;
    }
    return sqlite3_column_int64(query.get(), 0);
}

bool RunArchive::markForwarded(const std::vector<std::string>& runIds) {
    return setForwarded(runIds, kInThePlant);
}

bool RunArchive::markRefused(const std::string& runId) {
    return setForwarded({runId}, kRefusedByThePlant);
}

bool RunArchive::setForwarded(const std::vector<std::string>& runIds, int state) {
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        followReplacement();
        if (!m_db && !open())
            return false;
        if (!execute("BEGIN IMMEDIATE"))
            return failed();
        if (!stillAtPath()) { // moved aside: the marks go into the new file
            execute("ROLLBACK");
            close();
            continue;
        }
        Statement update(m_db, "UPDATE runs SET forwarded = " + std::to_string(state) +
                                   " WHERE run_id = ?");
        bool done = static_cast<bool>(update);
        for (const std::string& id : runIds) {
            if (!done)
                break;
            sqlite3_reset(update.get());
            update.bind(1, id);
            done = update.step() == SQLITE_DONE;
        }
        return (done && execute("COMMIT")) || failed(true);
    }
    return false;
}

} // namespace tavrinel::runrecords
