#pragma once

#include "records/run_record.h"

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace tavrinel::runrecords {

// The plant's schema and table; the tool makes and upgrades them itself.
inline constexpr const char* kPlantSchema = "tavrinel_ostra";
inline constexpr int kPlantSchemaVersion = 1;

// The plant-wide PostgreSQL database, through libpq. The password comes
// from the user's pgpass file (libpq reads it), never from the tool's files.
//
// Every wait (connecting, each answer) is cut into short slices that look
// at `stopRequested`, so closing the program never waits for a database
// that does not answer; nothing waits longer than the time-outs below.
class PlantDatabase {
public:
    // `warned` hears what the server warns of while connected (its WARNING
    // notices), in one line without any password; its other notices
    // ("already exists, skipping") are no news and are dropped. Nothing of
    // libpq's reaches standard error on its own.
    PlantDatabase(std::string connection, std::function<bool()> stopRequested,
                  std::function<void(const std::string&)> warned = {});
    ~PlantDatabase();
    PlantDatabase(const PlantDatabase&) = delete;
    PlantDatabase& operator=(const PlantDatabase&) = delete;

    // Connects (once) and makes or upgrades the plant schema. False with
    // `error()` set when the server is not there, refuses the login or the
    // connection string does not read.
    bool connect();
    bool connected() const { return m_connection != nullptr; }

    // Inserts the runs in one transaction; a run whose id the table already
    // holds stays as it is, so sending a run twice keeps it once. Texts go as
    // valid UTF-8 whatever an older archive holds. False when the database did
    // not take them (the connection is dropped unless only the runs were
    // refused).
    bool insert(std::span<const RunRecord> runs);
    // Whether the last insert was refused for what the runs hold (a data
    // error: SQLSTATE class 22, 23 or 54), not for the connection, the login,
    // a permission or the server's state: sent again, the same runs would be
    // refused again.
    bool refusedTheContent() const { return m_contentRefused; }

    // The last failure in one line, without any password.
    const std::string& error() const { return m_error; }

    // How long one connection attempt and one statement may take (libpq's
    // own connect_timeout does not hold for a connection made step by step).
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kStatementTimeoutMs = 60000;

private:
    // Sends the statement and collects its results; true when each result
    // is a success.
    bool run(const std::string& sql, const std::vector<std::string>& values,
             const std::vector<bool>& nulls);
    // Sends the statement, with its values (null where `nulls` says so).
    bool send(const std::string& sql, const std::vector<std::string>& values,
              const std::vector<bool>& nulls);
    // Waits, until the statement's deadline, for the server's next result.
    bool awaitResult(std::chrono::steady_clock::time_point deadline);
    bool waitForSocket(bool forWriting, int timeoutMs);
    // The plant schema is there at this program's version or a later one.
    bool schemaIsCurrent();
    // The connection failed: the message, and the connection dropped.
    void fail(const std::string& what);
    // The server refused a statement: the message; the connection stays
    // when it is still good and in no transaction.
    void refused(const std::string& what, const std::string& sqlState);
    void disconnect();
    static void noticeReceived(void* self, const pg_result* notice);

    std::string m_connectionText;
    std::string m_connectionString;
    std::function<bool()> m_stopRequested;
    std::function<void(const std::string&)> m_warned;
    pg_conn* m_connection = nullptr;
    std::string m_error;
    bool m_contentRefused = false;
};

// Runs per insert statement: 35 parameters each keeps a batch far below the
// protocol's 65535.
inline constexpr int kRunsPerInsert = 500;

} // namespace tavrinel::runrecords
