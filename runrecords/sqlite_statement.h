#pragma once

#include "records/run_record.h"
#include "runrecords/run_columns.h"

#include <algorithm>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace tavrinel::runrecords {

// Inside the run records only: a prepared SQLite statement that finalizes
// itself, the writing of a run into an insert and its reading from a row.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_statement,
                               nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return m_statement != nullptr; }
    sqlite3_stmt* get() const { return m_statement; }

    void bind(int index, const ColumnValue& value) {
        if (const auto* text = std::get_if<std::string>(&value))
            sqlite3_bind_text(m_statement, index, text->c_str(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        else if (const auto* number = std::get_if<std::int64_t>(&value))
            sqlite3_bind_int64(m_statement, index, *number);
        else if (const auto* flag = std::get_if<bool>(&value))
            sqlite3_bind_int(m_statement, index, *flag ? 1 : 0);
        else
            sqlite3_bind_null(m_statement, index);
    }
    void bind(int index, const std::string& text) { bind(index, ColumnValue(text)); }

    int step() { return sqlite3_step(m_statement); }

    ColumnValue column(int index) const {
        switch (sqlite3_column_type(m_statement, index)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(m_statement, index));
        case SQLITE_NULL:
            return std::monostate{};
        default: {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
            return std::string(text ? text : "",
                               static_cast<std::size_t>(sqlite3_column_bytes(m_statement, index)));
        }
        }
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// "?, ?, ?" for `count` parameters.
inline std::string Placeholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += i == 0 ? "?" : ", ?";
    return text;
}

// Binds every column of the run from parameter 1 on; the next parameter's number.
inline int BindRun(Statement& statement, const RunRecord& run) {
    int index = 1;
    for (const RunColumn& column : RunColumns())
        statement.bind(index++, column.get(run));
    return index;
}

// Every run column, read in table order into a record from the result
// column `first` on.
inline RunRecord ReadRecord(const Statement& statement, int first = 0) {
    RunRecord run;
    int index = first;
    for (const RunColumn& column : RunColumns())
        column.set(run, statement.column(index++));
    return run;
}

// The run columns as a SELECT list for a file's own table, which may be
// older than this program: a column it lacks reads as the value its upgrade
// gives it. `list` is empty when the file has no run table (yet); `error`
// says why its schema does not read.
struct FileColumns {
    std::string list;
    std::string error;
};

inline FileColumns ColumnsOfFile(sqlite3* db) {
    FileColumns columns;
    std::vector<std::string> present;
    {
        Statement query(db, "PRAGMA table_info(runs)");
        int step = query ? query.step() : SQLITE_ERROR;
        for (; step == SQLITE_ROW; step = query.step())
            present.push_back(std::get<std::string>(query.column(1)));
        if (step != SQLITE_DONE) {
            columns.error = sqlite3_errmsg(db);
            return columns;
        }
    }
    if (present.empty())
        return columns;
    for (const RunColumn& column : RunColumns()) {
        if (!columns.list.empty())
            columns.list += ", ";
        if (std::find(present.begin(), present.end(), column.name) != present.end())
            columns.list += column.name;
        else if (column.name == std::string("link_timing"))
            columns.list += std::string("'") + kSpecLinkTiming + "' AS link_timing";
        else
            columns.list += std::string("NULL AS ") + column.name;
    }
    return columns;
}

} // namespace tavrinel::runrecords
