#include "runrecords/run_archive.h"

#include "runrecords/run_columns.h"
#include "runrecords/sqlite_statement.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>
#include <utility>

namespace tavrinel::runrecords {

namespace {

// Another station holds the file only for the few milliseconds of its own
// record; waiting this long covers a disk that stalls.
constexpr int kBusyTimeoutMs = 10000;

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

std::string Placeholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += i == 0 ? "?" : ", ?";
    return text;
}

// "RunRecords.damaged-20261213-043107.sqlite", not yet taken.
std::filesystem::path DamagedName(const std::filesystem::path& path) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string stem = path.stem().string() + ".damaged-" + stamp;
    std::filesystem::path candidate = path.parent_path() / (stem + path.extension().string());
    for (int n = 2; std::filesystem::exists(candidate); ++n)
        candidate =
            path.parent_path() / (stem + "-" + std::to_string(n) + path.extension().string());
    return candidate;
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
    , m_onDamage(onDamage) {
    open();
}

void RunArchive::checkpoint() {
    if (m_db || open())
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

RunArchive::~RunArchive() {
    close();
}

std::string RunArchive::takeNotice() {
    return std::exchange(m_notice, std::string());
}

void RunArchive::close() {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool RunArchive::damaged(int code) const {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool RunArchive::execute(const std::string& sql) {
    return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool RunArchive::open() {
    close();
    const int opened =
        sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        m_error = "Cannot open the run records " + m_path + ": " +
                  (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(opened));
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // The journal mode is the first read of the file: a file that is no
    // database shows here. With the log, NORMAL keeps the file whole at any
    // moment and each record whole or absent; only a power cut may take the
    // last records back, as it does the last lines of result.txt. FULL
    // would wait for the disk at every record, several milliseconds a run.
    if (!execute("PRAGMA journal_mode=WAL") || !execute("PRAGMA synchronous=NORMAL") ||
        !migrate()) {
        const int code = sqlite3_extended_errcode(m_db);
        const std::string why = sqlite3_errmsg(m_db);
        if (damaged(code))
            return startAgainAfterDamage(why);
        m_error = "Cannot open the run records " + m_path + ": " + why;
        close();
        return false;
    }
    if (m_checkpoints == Checkpoints::Elsewhere)
        execute("PRAGMA wal_autocheckpoint=0");
    m_error.clear();
    return true;
}

// Upgrades the file step by step inside one write transaction, so that of
// several stations opening an old file at once exactly one upgrades it.
bool RunArchive::migrate() {
    if (!execute("BEGIN IMMEDIATE"))
        return false;
    int version = 0;
    {
        Statement statement(m_db, "PRAGMA user_version");
        if (!statement || statement.step() != SQLITE_ROW) {
            execute("ROLLBACK");
            return false;
        }
        version = sqlite3_column_int(statement.get(), 0);
    }
    if (version > kLocalSchemaVersion) {
        execute("ROLLBACK");
        return true; // a newer program's file: its columns are a superset of ours
    }
    for (int step = version + 1; step <= kLocalSchemaVersion; ++step) {
        for (const std::string& sql : SchemaStep(step))
            if (!execute(sql)) {
                execute("ROLLBACK");
                return false;
            }
        if (!execute("PRAGMA user_version = " + std::to_string(step))) {
            execute("ROLLBACK");
            return false;
        }
    }
    return execute("COMMIT");
}

bool RunArchive::startAgainAfterDamage(const std::string& why) {
    close();
    if (m_onDamage == OnDamage::Report) {
        m_error = "The run records " + m_path + " are damaged (" + why +
                  "); the station moves them aside and starts new ones.";
        return false;
    }
    const std::filesystem::path path(m_path);
    const std::filesystem::path aside = DamagedName(path);
    std::error_code error;
    std::filesystem::rename(path, aside, error);
    if (error) {
        m_error = "The run records " + m_path + " are damaged (" + why +
                  ") and cannot be moved aside: " + error.message();
        return false;
    }
    // The log files belong to the damaged file and would be read into the new one.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ignored;
        std::filesystem::rename(m_path + suffix, aside.string() + suffix, ignored);
    }
    m_notice = "The run records " + m_path + " were damaged (" + why + "); they were moved to " +
               aside.string() + " and new run records were started.";
    return open();
}

RunRecorder::Result RunArchive::record(const RunRecord& run) {
    return recordAll(std::span<const RunRecord>(&run, 1));
}

bool RunArchive::insertAll(std::span<const RunRecord> runs) {
    if (!execute("BEGIN IMMEDIATE")) {
        m_lastFailure = {sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db)};
        return false;
    }
    const std::span<const RunColumn> columns = RunColumns();
    Statement insert(m_db, "INSERT OR IGNORE INTO runs (" + ColumnList() + ") VALUES (" +
                               Placeholders(columns.size()) + ")");
    bool inserted = static_cast<bool>(insert);
    for (const RunRecord& run : runs) {
        if (!inserted)
            break;
        sqlite3_reset(insert.get());
        int index = 1;
        for (const RunColumn& column : columns)
            insert.bind(index++, column.get(run));
        inserted = insert.step() == SQLITE_DONE;
    }
    if (inserted && execute("COMMIT"))
        return true;
    // Keeps the error of the failed step for the caller.
    const std::string why = sqlite3_errmsg(m_db);
    const int code = sqlite3_extended_errcode(m_db);
    execute("ROLLBACK");
    m_lastFailure = {code, why};
    return false;
}

RunRecorder::Result RunArchive::recordAll(std::span<const RunRecord> runs) {
    Result result;
    for (int attempt = 0; attempt < 2 && !result.kept; ++attempt) {
        if (!m_db && !open())
            break;
        if (insertAll(runs)) {
            result.kept = true;
            m_error.clear();
            break;
        }
        const auto [code, why] = m_lastFailure;
        if (!damaged(code) || !startAgainAfterDamage(why)) {
            m_error = "Cannot write the run records " + m_path + ": " + why;
            break;
        }
    }
    result.notice = takeNotice();
    if (!result.kept)
        result.error = m_error;
    return result;
}

std::vector<RunRecord> RunArchive::waiting(int limit) {
    std::vector<RunRecord> found;
    if (!m_db && !open())
        return found;
    Statement query(m_db, "SELECT " + ColumnList() +
                              " FROM runs WHERE forwarded = 0 ORDER BY rowid LIMIT ?");
    if (!query)
        return found;
    sqlite3_bind_int(query.get(), 1, limit);
    while (query.step() == SQLITE_ROW)
        found.push_back(ReadRecord(query));
    return found;
}

std::int64_t RunArchive::waitingCount() {
    if (!m_db && !open())
        return 0;
    Statement query(m_db, "SELECT count(*) FROM runs WHERE forwarded = 0");
    if (!query || query.step() != SQLITE_ROW)
        return 0;
    return sqlite3_column_int64(query.get(), 0);
}

bool RunArchive::markForwarded(const std::vector<std::string>& runIds) {
    return setForwarded(runIds, kInThePlant);
}

bool RunArchive::markRefused(const std::string& runId) {
    return setForwarded({runId}, kRefusedByThePlant);
}

bool RunArchive::setForwarded(const std::vector<std::string>& runIds, int state) {
    if (!m_db && !open())
        return false;
    if (!execute("BEGIN IMMEDIATE"))
        return false;
    Statement update(m_db,
                     "UPDATE runs SET forwarded = " + std::to_string(state) + " WHERE run_id = ?");
    bool done = static_cast<bool>(update);
    for (const std::string& id : runIds) {
        if (!done)
            break;
        sqlite3_reset(update.get());
        update.bind(1, id);
        done = update.step() == SQLITE_DONE;
    }
    if (!done) {
        execute("ROLLBACK");
        return false;
    }
    return execute("COMMIT");
}

} // namespace tavrinel::runrecords
