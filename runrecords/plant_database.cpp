#include "runrecords/plant_database.h"

#include "runrecords/connection_text.h"
#include "runrecords/run_columns.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <libpq-fe.h>
#include <poll.h>

namespace tavrinel::runrecords {

namespace {

constexpr int kSliceMs = 100;

const char* PlantType(ColumnType type) {
    switch (type) {
    case ColumnType::Integer:
        return "bigint";
    case ColumnType::Boolean:
        return "boolean";
    case ColumnType::Timestamp:
        return "timestamptz";
    case ColumnType::Text:
        break;
    }
    return "text";
}

// Makes the schema, or adds what an older program's schema lacks. The
// advisory lock lets one station at a time do it.
std::string SchemaSql() {
    const std::string schema = kPlantSchema;
    std::string sql = "BEGIN; SELECT pg_advisory_xact_lock(7291301); CREATE SCHEMA IF NOT EXISTS " +
                      schema + "; CREATE TABLE IF NOT EXISTS " + schema +
                      ".runs (run_id text PRIMARY KEY, received_utc timestamptz NOT NULL "
                      "DEFAULT now());";
    for (const RunColumn& column : RunColumns())
        if (std::string(column.name) != "run_id")
            sql += " ALTER TABLE " + schema + ".runs ADD COLUMN IF NOT EXISTS " + column.name +
                   " " + PlantType(column.type) + ";";
    sql += " CREATE INDEX IF NOT EXISTS runs_started ON " + schema + ".runs (started_utc);";
    sql += " CREATE INDEX IF NOT EXISTS runs_serial ON " + schema + ".runs (serial_number);";
    sql += " CREATE TABLE IF NOT EXISTS " + schema +
           ".schema_version (single boolean PRIMARY KEY DEFAULT true CHECK (single), version "
           "integer NOT NULL);";
    sql += " INSERT INTO " + schema + ".schema_version (version) VALUES (" +
           std::to_string(kPlantSchemaVersion) +
           ") ON CONFLICT (single) DO UPDATE SET version = GREATEST(" + schema +
           ".schema_version.version, EXCLUDED.version); COMMIT;";
    return sql;
}

std::string InsertSql(std::size_t runs) {
    const std::size_t perRun = RunColumns().size();
    std::string sql =
        "INSERT INTO " + std::string(kPlantSchema) + ".runs (" + ColumnList() + ") VALUES ";
    std::size_t parameter = 1;
    for (std::size_t run = 0; run < runs; ++run) {
        sql += run == 0 ? "(" : ", (";
        for (std::size_t column = 0; column < perRun; ++column) {
            sql += (column == 0 ? "$" : ", $") + std::to_string(parameter++);
            // An untyped parameter takes its column's type.
        }
        sql += ")";
    }
    return sql + " ON CONFLICT (run_id) DO NOTHING";
}

std::string FirstLine(const char* text) {
    std::string line = text ? text : "";
    // libpq's messages end with a line break, and the server's detail follows
    // on the next lines.
    for (std::size_t at; (at = line.find('\n')) != std::string::npos;) {
        std::string rest = line.substr(at + 1);
        line.erase(at);
        if (line.empty() || line.back() == ':')
            line += line.empty() ? rest : " " + rest;
        else
            break;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace

PlantDatabase::PlantDatabase(std::string connection, std::function<bool()> stopRequested)
    : m_connectionText(ConnectionTextWithoutPassword(connection))
    , m_connectionString(std::move(connection))
    , m_stopRequested(std::move(stopRequested)) {}

PlantDatabase::~PlantDatabase() {
    disconnect();
}

void PlantDatabase::disconnect() {
    if (m_connection)
        PQfinish(m_connection);
    m_connection = nullptr;
}

void PlantDatabase::fail(const std::string& what) {
    m_error =
        WithoutPasswords("Run database " + m_connectionText + ": " + what, m_connectionString);
    disconnect();
}

bool PlantDatabase::waitForSocket(bool forWriting, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_stopRequested && m_stopRequested())
            return false;
        pollfd socket{PQsocket(m_connection), static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
        const int ready = poll(&socket, 1, kSliceMs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

bool PlantDatabase::connect() {
    if (m_connection)
        return true;
    if (const std::string problem = ConnectionStringProblem(m_connectionString); !problem.empty()) {
        m_error = "Run database: the connection string in Version.ini does not read: " + problem;
        return false;
    }
    // The station's own name comes first; the connection string may override it.
    const char* keywords[] = {"application_name", "dbname", nullptr};
    const char* values[] = {"tavrinel-ostra", m_connectionString.c_str(), nullptr};
    m_connection = PQconnectStartParams(keywords, values, 1);
    if (!m_connection || PQstatus(m_connection) == CONNECTION_BAD) {
        fail(m_connection ? FirstLine(PQerrorMessage(m_connection)) : "out of memory");
        return false;
    }
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    while (polling != PGRES_POLLING_OK) {
        if (polling == PGRES_POLLING_FAILED) {
            fail(FirstLine(PQerrorMessage(m_connection)));
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || !waitForSocket(polling == PGRES_POLLING_WRITING, static_cast<int>(left))) {
            fail(m_stopRequested && m_stopRequested()
                     ? "stopped"
                     : "no answer within " + std::to_string(kConnectTimeoutMs / 1000) + " s");
            return false;
        }
        polling = PQconnectPoll(m_connection);
    }
    // The server's notices ("already exists, skipping") are no news for
    // the line controller reading standard error.
    PQsetNoticeProcessor(
        m_connection, [](void*, const char*) {}, nullptr);
    if (!schemaIsCurrent() && !run(SchemaSql(), {}, {})) {
        const std::string why = m_error;
        disconnect();
        m_error = why;
        return false;
    }
    m_error.clear();
    return true;
}

bool PlantDatabase::schemaIsCurrent() {
    const std::string sql =
        std::string("SELECT version FROM ") + kPlantSchema +
        ".schema_version WHERE version >= " + std::to_string(kPlantSchemaVersion);
    // A missing table is an error here, not a failure of the connection.
    PGresult* result = PQexec(m_connection, sql.c_str());
    const bool current = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    PQclear(result);
    return current;
}

bool PlantDatabase::run(const std::string& sql, const std::vector<std::string>& values,
                        const std::vector<bool>& nulls) {
    int sent = 0;
    if (values.empty()) {
        sent = PQsendQuery(m_connection, sql.c_str());
    } else {
        std::vector<const char*> pointers(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            pointers[i] = nulls[i] ? nullptr : values[i].c_str();
        sent = PQsendQueryParams(m_connection, sql.c_str(), static_cast<int>(values.size()),
                                 nullptr, pointers.data(), nullptr, nullptr, 0);
    }
    if (!sent) {
        fail(FirstLine(PQerrorMessage(m_connection)));
        return false;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStatementTimeoutMs);
    std::string failure;
    for (;;) {
        while (PQisBusy(m_connection)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || !waitForSocket(false, static_cast<int>(left))) {
                fail(m_stopRequested && m_stopRequested() ? "stopped" : "no answer in time");
                return false;
            }
            if (!PQconsumeInput(m_connection)) {
                fail(FirstLine(PQerrorMessage(m_connection)));
                return false;
            }
        }
        PGresult* result = PQgetResult(m_connection);
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && failure.empty())
            failure = FirstLine(PQresultErrorMessage(result));
        PQclear(result);
    }
    if (!failure.empty()) {
        fail(failure);
        return false;
    }
    return true;
}

bool PlantDatabase::insert(std::span<const RunRecord> runs) {
    if (!connect())
        return false;
    for (std::size_t first = 0; first < runs.size(); first += kRunsPerInsert) {
        const std::size_t count = std::min<std::size_t>(kRunsPerInsert, runs.size() - first);
        std::vector<std::string> values;
        std::vector<bool> nulls;
        values.reserve(count * RunColumns().size());
        for (std::size_t i = first; i < first + count; ++i)
            for (const RunColumn& column : RunColumns()) {
                const ColumnValue value = column.get(runs[i]);
                bool null = std::holds_alternative<std::monostate>(value);
                std::string text;
                if (const auto* string = std::get_if<std::string>(&value)) {
                    text = *string;
                    // An empty time is no time.
                    null = column.type == ColumnType::Timestamp && text.empty();
                } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
                    text = std::to_string(*number);
                } else if (const auto* flag = std::get_if<bool>(&value)) {
                    text = *flag ? "true" : "false";
                }
                values.push_back(std::move(text));
                nulls.push_back(null);
            }
        if (!run(InsertSql(count), values, nulls))
            return false;
    }
    return true;
}

} // namespace tavrinel::runrecords
