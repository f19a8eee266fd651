#include "runrecords/archive_salvage.h"

#include "runrecords/sqlite_statement.h"

#include <cstdint>
#include <optional>

namespace tavrinel::runrecords {

namespace {

// Other stations may still hold the moved file for the moment of a record.
constexpr int kBusyTimeoutMs = 10000;

enum class Read { Row, End, Damaged };

class Salvage {
public:
    // No row number lies beyond `lastPossible`: rows are numbered 1, 2, ...
    // in the order they were recorded, and none is ever removed.
    Salvage(sqlite3* db, const std::string& columns, std::int64_t lastPossible)
        : m_select("SELECT rowid, " + columns + ", forwarded FROM runs")
        , m_rowsFrom(db, m_select + " WHERE rowid >= ? ORDER BY rowid")
        , m_firstFrom(db, m_select + " WHERE rowid >= ? ORDER BY rowid LIMIT 1")
        , m_rowAt(db, m_select + " WHERE rowid = ?")
        , m_lastPossible(lastPossible) {}

    std::vector<SalvagedRun> readAll() {
        if (!m_rowsFrom || !m_firstFrom || !m_rowAt)
            return {};
        std::int64_t from = 1;
        for (;;) {
            std::int64_t last = 0;
            if (copyFrom(from, last) == Read::End)
                break;
            // A row that read a moment ago and does not now is stepped over too.
            const std::optional<std::int64_t> next = nextReadableAfter(std::max(last, from));
            if (!next)
                break;
            from = *next;
        }
        return std::move(m_runs);
    }

private:
    // Copies the rows from `from` on until the table ends or a page does not read.
    Read copyFrom(std::int64_t from, std::int64_t& last) {
        sqlite3_reset(m_rowsFrom.get());
        sqlite3_bind_int64(m_rowsFrom.get(), 1, from);
        int step = m_rowsFrom.step();
        for (; step == SQLITE_ROW; step = m_rowsFrom.step()) {
            keep(m_rowsFrom);
            last = sqlite3_column_int64(m_rowsFrom.get(), 0);
        }
        return step == SQLITE_DONE ? Read::End : Read::Damaged;
    }

    // The first row at or after `at` (or the row `at`) that reads whole.
    static Read probe(Statement& query, std::int64_t at, std::int64_t& rowid) {
        sqlite3_reset(query.get());
        sqlite3_bind_int64(query.get(), 1, at);
        const int step = query.step();
        if (step == SQLITE_ROW)
            rowid = sqlite3_column_int64(query.get(), 0);
        return step == SQLITE_ROW ? Read::Row : step == SQLITE_DONE ? Read::End : Read::Damaged;
    }

    // The first row behind the damage after `after` that reads: steps of
    // growing length find where the table reads again (or ends), then the
    // rows the last step jumped over are tried one by one.
    std::optional<std::int64_t> nextReadableAfter(std::int64_t after) {
        std::int64_t end = m_lastPossible + 1; // no row from here on
        std::optional<std::int64_t> found;
        for (std::int64_t step = 1; after + step < end; step *= 2) {
            std::int64_t rowid = 0;
            const Read read = probe(m_firstFrom, after + step, rowid);
            if (read == Read::Damaged)
                continue;
            if (read == Read::Row)
                found = rowid;
            end = after + step;
            break;
        }
        for (std::int64_t at = after + 1; at < end; ++at) {
            std::int64_t rowid = 0;
            if (probe(m_rowAt, at, rowid) == Read::Row)
                return at;
        }
        return found;
    }

    void keep(const Statement& row) {
        SalvagedRun salvaged;
        salvaged.run = ReadRecord(row, 1);
        salvaged.forwarded =
            sqlite3_column_int(row.get(), static_cast<int>(RunColumns().size()) + 1);
        m_runs.push_back(std::move(salvaged));
    }

    std::string m_select;
    Statement m_rowsFrom;
    Statement m_firstFrom;
    Statement m_rowAt;
    std::int64_t m_lastPossible;
    std::vector<SalvagedRun> m_runs;
};

// The highest row number the file could hold: a row takes at least a cell of
// a length word, its number and a header byte per column.
std::int64_t LastPossibleRow(sqlite3* db) {
    constexpr std::int64_t kSmallestRow = 32;
    std::int64_t size[2] = {0, 0};
    const char* pragmas[2] = {"PRAGMA page_count", "PRAGMA page_size"};
    for (int i = 0; i < 2; ++i) {
        Statement query(db, pragmas[i]);
        if (query && query.step() == SQLITE_ROW)
            size[i] = sqlite3_column_int64(query.get(), 0);
    }
    return size[0] * size[1] / kSmallestRow;
}

} // namespace

std::vector<SalvagedRun> ReadableRuns(const std::string& path) {
    sqlite3* db = nullptr;
    std::vector<SalvagedRun> runs;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        const FileColumns columns = ColumnsOfFile(db);
        if (!columns.list.empty())
            runs = Salvage(db, columns.list, LastPossibleRow(db)).readAll();
    }
    sqlite3_close_v2(db);
    return runs;
}

} // namespace tavrinel::runrecords
