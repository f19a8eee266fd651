/*
 * Sends run records to the plant's PostgreSQL database over one libpq connection that is driven
 * without blocking. connect() starts the connection, polls its socket in short slices until it is
 * up or the deadline passes, then runs the schema script when the stored version is older.
 * insert() connects if needed and turns the runs into parameterized multi-row INSERT statements;
 * run() sends each one and collects every result. A failure is either a broken connection (fail,
 * which drops it) or a refusal by the server (refused, which keeps it while idle). Every stored or
 * reported message goes through WithoutPasswords first.
 */
#include "runrecords/plant_database.h"

#include "records/record_text.h"
#include "runrecords/connection_text.h"
#include "runrecords/password_file.h"
#include "runrecords/run_columns.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <libpq-fe.h>
#include <poll.h>

namespace tavrinel::runrecords {

namespace {

// The longest single poll: every wait is cut into slices of this length, so a stop request is seen
// within about this time.
constexpr int kSliceMs = 100;

// Any column type not listed, as well as Text, becomes text.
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
    // The whole script is one transaction, and its advisory lock is released at COMMIT. A second
    // station running it at the same moment waits for the lock, then finds every object already
    // there, since each step says IF NOT EXISTS.
    std::string sql = "BEGIN; SELECT pg_advisory_xact_lock(7291301); CREATE SCHEMA IF NOT EXISTS " +
                      schema + "; CREATE TABLE IF NOT EXISTS " + schema +
                      ".runs (run_id text PRIMARY KEY, received_utc timestamptz NOT NULL "
                      "DEFAULT now());";
    // run_id is skipped because the table is created with it as primary key. Every other column is
    // added when absent, so an older table gains the columns this program knows.
    for (const RunColumn& column : RunColumns())
        if (std::string(column.name) != "run_id")
            sql += " ALTER TABLE " + schema + ".runs ADD COLUMN IF NOT EXISTS " + column.name +
                   " " + PlantType(column.type) + ";";
    sql += " CREATE INDEX IF NOT EXISTS runs_started ON " + schema + ".runs (started_utc);";
    sql += " CREATE INDEX IF NOT EXISTS runs_serial ON " + schema + ".runs (serial_number);";
    sql += " CREATE TABLE IF NOT EXISTS " + schema +
           ".schema_version (single boolean PRIMARY KEY DEFAULT true CHECK (single), version "
           "integer NOT NULL);";
    // GREATEST keeps a later version written by a newer program, so an older station that runs
    // this script never lowers it.
    sql += " INSERT INTO " + schema + ".schema_version (version) VALUES (" +
           std::to_string(kPlantSchemaVersion) +
           ") ON CONFLICT (single) DO UPDATE SET version = GREATEST(" + schema +
           ".schema_version.version, EXCLUDED.version); COMMIT;";
    return sql;
}

// Numbers the parameters across rows. With 3 columns per run and runs = 2, the values read ($1,
// $2, $3), ($4, $5, $6).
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
    // A run whose run_id the table already holds is skipped without an error, so sending it again
    // does not fail the batch.
    return sql + " ON CONFLICT (run_id) DO NOTHING";
}

// Returns the message's first meaningful line with trailing spaces removed; null gives "". An
// empty first line, or one ending in a colon, takes the next line into it.
std::string FirstLine(const char* text) {
    std::string line = text ? text : "";
    // libpq's messages end with a line break, and the server's detail follows
    // on the next lines.
    for (std::size_t at; (at = line.find('\n')) != std::string::npos;) {
        std::string rest = line.substr(at + 1);
        line.erase(at);
        // Example: "connection failed:\nFATAL: password authentication failed\n" first becomes
        // "connection failed: FATAL: password authentication failed\n". On the next round that
        // line does not end in a colon, so the empty rest is dropped.
        if (line.empty() || line.back() == ':')
            line += line.empty() ? rest : " " + rest;
        else
            break;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// A refusal for what the runs hold: a data exception (22: a text the
// server's encoding cannot take, a time out of range), an integrity
// constraint of the plant's table (23), or a value beyond a limit (54: a
// text too long for the index).
bool IsContentRefusal(const std::string& sqlState) {
    // rfind(prefix, 0) == 0 tests whether the five-character code begins with the class: "23505"
    // (unique violation) counts, "08006" (connection failure) does not.
    return sqlState.rfind("22", 0) == 0 || sqlState.rfind("23", 0) == 0 ||
           sqlState.rfind("54", 0) == 0;
}

} // namespace

// Members are initialized in declaration order, and m_connectionText comes first, so it is built
// from `connection` before the string is moved into m_connectionString.
PlantDatabase::PlantDatabase(std::string connection, std::function<bool()> stopRequested,
                             std::function<void(const std::string&)> warned)
    : m_connectionText(ConnectionTextWithoutPassword(connection))
    , m_connectionString(std::move(connection))
    , m_stopRequested(std::move(stopRequested))
    , m_warned(std::move(warned)) {}

PlantDatabase::~PlantDatabase() {
    disconnect();
}

// PQfinish also frees the connection object, so the pointer is cleared, and a second call does
// nothing.
void PlantDatabase::disconnect() {
    if (m_connection)
        PQfinish(m_connection);
    m_connection = nullptr;
}

// Leaves m_contentRefused as it is; insert() clears it before each batch, so a connection failure
// never reads as a refusal of the runs.
void PlantDatabase::fail(const std::string& what) {
    m_error =
        WithoutPasswords("Run database " + m_connectionText + ": " + what, m_connectionString);
    disconnect();
}

void PlantDatabase::refused(const std::string& what, const std::string& sqlState) {
    m_error =
        WithoutPasswords("Run database " + m_connectionText + ": " + what, m_connectionString);
    m_contentRefused = IsContentRefusal(sqlState);
    // The connection is kept only when it is good and outside any transaction. A statement refused
    // inside the schema script's BEGIN leaves the session in an aborted transaction, where every
    // later statement would fail until the connection is dropped.
    if (PQstatus(m_connection) != CONNECTION_OK ||
        PQtransactionStatus(m_connection) != PQTRANS_IDLE)
        disconnect();
}

// libpq calls this for each notice, with the PlantDatabase registered in connect() as `self`. Only
// WARNING passes on; it is read from the non-localized field, so the test does not depend on the
// server's language.
void PlantDatabase::noticeReceived(void* self, const PGresult* notice) {
    auto& database = *static_cast<PlantDatabase*>(self);
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (!database.m_warned || !severity || std::string(severity) != "WARNING")
        return;
    database.m_warned(WithoutPasswords("Run database " + database.m_connectionText + ": " +
                                           FirstLine(PQresultErrorMessage(notice)),
                                       database.m_connectionString));
}

// Polls in kSliceMs slices until the socket is ready, the deadline passes, a stop is requested or
// poll fails; EINTR only repeats the slice. Every case but readiness gives false, and callers ask
// m_stopRequested again to tell a stop from a time-out.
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
    // A string that does not parse is reported without asking libpq to connect; m_connection stays
    // null, so the next insert tries again.
    if (const std::string problem = ConnectionStringProblem(m_connectionString); !problem.empty()) {
        m_error = "Run database: the connection string in Version.ini does not read: " + problem;
        return false;
    }
    // The station's own name comes first; the connection string may override
    // it. The records' texts are UTF-8, whatever the string says.
    std::vector<const char*> keywords{"application_name", "dbname", "client_encoding"};
    // Because expand_dbname is 1 in the call below, libpq reads the dbname value as the whole
    // connection string and applies the keywords in order.
    std::vector<const char*> values{"tavrinel-ostra", m_connectionString.c_str(), "UTF8"};
    const std::string passwordFileProblem =
        PasswordFileProblem(PasswordFilePath(m_connectionString));
    // When libpq would ignore the file anyway, passfile points at a path that cannot exist, so
    // libpq skips it without printing; the problem is added to a failed connection's message by
    // failToConnect instead.
    if (!passwordFileProblem.empty()) {
        keywords.push_back("passfile");
        values.push_back(kNoPasswordFile);
    }
    // libpq reads both arrays up to the null keyword.
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // A refused login may come from the password file.
    const auto failToConnect = [this, &passwordFileProblem](const std::string& what) {
        fail(passwordFileProblem.empty() ? what : what + "; " + passwordFileProblem);
    };
    // This returns at once. PQconnectPoll then drives the handshake below, so that each step's
    // wait can be sliced and stopped.
    m_connection = PQconnectStartParams(keywords.data(), values.data(), 1);
    if (!m_connection || PQstatus(m_connection) == CONNECTION_BAD) {
        failToConnect(m_connection ? FirstLine(PQerrorMessage(m_connection)) : "out of memory");
        return false;
    }
    // From the start, so that no notice of the server goes to standard error
    // in libpq's form.
    PQsetNoticeReceiver(m_connection, &PlantDatabase::noticeReceived, this);
    // libpq's asynchronous connect starts by waiting until the socket can be written, as if
    // polling had answered WRITING.
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    while (polling != PGRES_POLLING_OK) {
        if (polling == PGRES_POLLING_FAILED) {
            failToConnect(FirstLine(PQerrorMessage(m_connection)));
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // The time left shrinks across handshake steps, so the whole connection stays within
        // kConnectTimeoutMs; 10000 / 1000 gives "no answer within 10 s".
        if (left <= 0 || !waitForSocket(polling == PGRES_POLLING_WRITING, static_cast<int>(left))) {
            fail(m_stopRequested && m_stopRequested()
                     ? "stopped"
                     : "no answer within " + std::to_string(kConnectTimeoutMs / 1000) + " s");
            return false;
        }
        polling = PQconnectPoll(m_connection);
    }
    // Reading the version first means an up-to-date schema costs one SELECT; only an older or
    // missing schema runs the locked script.
    if (!schemaIsCurrent() && !run(SchemaSql(), {}, {})) {
        const std::string why = m_error;
        // The connection is dropped even when refused() would have kept it, so the next connect()
        // checks the schema again instead of returning early.
        disconnect();
        m_error = why;
        m_contentRefused = false; // the schema's trouble, not the runs'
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
    // Exactly one row means the single-row table holds this version or a later one. Any error
    // gives false, and PQclear accepts the null result of a failed PQexec.
    const bool current = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    PQclear(result);
    return current;
}

bool PlantDatabase::send(const std::string& sql, const std::vector<std::string>& values,
                         const std::vector<bool>& nulls) {
    int sent = 0;
    // Without values, the simple query protocol is used, which takes several statements in one
    // string as the schema script needs; PQsendQueryParams takes only one.
    if (values.empty()) {
        sent = PQsendQuery(m_connection, sql.c_str());
    } else {
        // `nulls` needs one entry per value; a true entry sends SQL NULL as a null pointer. The
        // pointers point into `values`, which lives through the call.
        std::vector<const char*> pointers(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            pointers[i] = nulls[i] ? nullptr : values[i].c_str();
        sent = PQsendQueryParams(m_connection, sql.c_str(), static_cast<int>(values.size()),
                                 nullptr, pointers.data(), nullptr, nullptr, 0);
    }
    if (!sent)
        fail(FirstLine(PQerrorMessage(m_connection)));
    return sent != 0;
}

// PQisBusy turns false once a whole result has arrived; until then each readable socket is drained
// with PQconsumeInput. All these waits share the one deadline that run() sets for the statement.
bool PlantDatabase::awaitResult(std::chrono::steady_clock::time_point deadline) {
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
    return true;
}

bool PlantDatabase::run(const std::string& sql, const std::vector<std::string>& values,
                        const std::vector<bool>& nulls) {
    if (!send(sql, values, nulls))
        return false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStatementTimeoutMs);
    std::string failure;
    std::string failureState;
    // PQgetResult is called until it returns null, which the connection needs before it takes
    // another statement. Each result is cleared, and only the first failure's message and SQLSTATE
    // are kept.
    for (;;) {
        if (!awaitResult(deadline))
            return false;
        PGresult* result = PQgetResult(m_connection);
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && failure.empty()) {
            failure = FirstLine(PQresultErrorMessage(result));
            const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            failureState = state ? state : "";
        }
        PQclear(result);
    }
    // refused() runs only after the last result has been read, so the connection status it checks
    // is no longer busy.
    if (!failure.empty()) {
        refused(failure, failureState);
        return false;
    }
    return true;
}

bool PlantDatabase::insert(std::span<const RunRecord> runs) {
    // Only refused() sets this flag again, so a failed connect or a time-out leaves it false.
    m_contentRefused = false;
    if (!connect())
        return false;
    // Runs go in chunks of kRunsPerInsert, one statement each: 1200 runs make statements of 500,
    // 500 and 200.
    for (std::size_t first = 0; first < runs.size(); first += kRunsPerInsert) {
        const std::size_t count = std::min<std::size_t>(kRunsPerInsert, runs.size() - first);
        std::vector<std::string> values;
        std::vector<bool> nulls;
        values.reserve(count * RunColumns().size());
        for (std::size_t i = first; i < first + count; ++i)
            for (const RunColumn& column : RunColumns()) {
                const ColumnValue value = column.get(runs[i]);
                // monostate goes as NULL. Booleans go as "true" or "false", which the server reads
                // as boolean.
                bool null = std::holds_alternative<std::monostate>(value);
                std::string text;
                if (const auto* string = std::get_if<std::string>(&value)) {
                    text = ValidUtf8(*string);
                    // An empty time is no time.
                    null = column.type == ColumnType::Timestamp && text.empty();
                } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
                    text = std::to_string(*number);
                } else if (const auto* flag = std::get_if<bool>(&value)) {
                    text = *flag ? "true" : "false";
                }
                // The values are pushed run after run, in RunColumns() order, one value and one
                // null flag per parameter, matching the $n numbering of InsertSql(count).
                values.push_back(std::move(text));
                nulls.push_back(null);
            }
        // A failure stops the remaining chunks; refusedTheContent() then tells whether the runs
        // themselves caused it.
        if (!run(InsertSql(count), values, nulls))
            return false;
    }
    return true;
}

} // namespace tavrinel::runrecords
