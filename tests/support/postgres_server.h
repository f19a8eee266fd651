#pragma once

#include "tests/support/temp_dir.h"

#include <string>

namespace tavrinel::testing {

// A throwaway PostgreSQL cluster for the tests, made from Debian's server
// programs (/usr/lib/postgresql/<version>/bin) in a temporary directory, on a
// free local port, and stopped and removed when the test program ends. The
// server runs as an unprivileged user: as root, as "nobody".
//
// Logins over TCP need a password (SCRAM); the test's superuser reaches the
// server over its Unix socket without one.
class PostgresServer {
public:
    // The one server of the test program, started at the first call.
    static PostgresServer& shared();

    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Why there is no server ("" when it runs): the tests skip with it.
    const std::string& unavailable() const { return m_unavailable; }
    int port() const { return m_port; }

    bool stop();
    bool start();

    // Runs SQL as the superuser on `database`; the first column of the first
    // row, or "" (and the error in `error`).
    std::string query(const std::string& sql, const std::string& database = "postgres",
                      std::string* error = nullptr);

    // A fresh database owned by a login role with `password`, both named
    // `name`; a connection string to it over TCP without the password.
    std::string makeDatabase(const std::string& name, const std::string& password);

private:
    PostgresServer();
    std::string run(const std::string& command) const;

    TempDir m_dir;
    std::string m_bin;
    std::string m_asUser; // the prefix that runs a command as the server's user
    int m_port = 0;
    std::string m_unavailable;
};

// Points libpq at a pgpass file of the test's own, with one line per call.
class PgpassFile {
public:
    PgpassFile();
    ~PgpassFile();
    void add(int port, const std::string& database, const std::string& user,
             const std::string& password);
    const std::string& path() const { return m_path; }

private:
    TempDir m_dir;
    std::string m_path;
};

} // namespace tavrinel::testing
