/*
 * Brings up a private PostgreSQL server for tests: the constructor finds initdb and pg_ctl,
 * initialises a cluster in its temporary directory, picks a free port and starts the server,
 * storing any failure as a reason in m_unavailable instead of throwing. Shell commands go through
 * run(), prefixed with setpriv when running as root, and return output only on failure. query()
 * opens a fresh libpq connection over the Unix socket for each statement, and makeDatabase builds
 * on it. PgpassFile points libpq at a private pgpass file through PGPASSFILE while it lives.
 */
#include "tests/support/postgres_server.h"

#include <arpa/inet.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrinel::testing {

namespace {

constexpr const char* kServerUser = "nobody";

std::string ServerBin() {
    // Newest version first; the first directory holding both programs wins.
    for (const char* version : {"17", "16", "15"}) {
        const std::string bin = std::string("/usr/lib/postgresql/") + version + "/bin";
        if (std::filesystem::exists(bin + "/initdb") && std::filesystem::exists(bin + "/pg_ctl"))
            return bin;
    }
    return {};
}

// A port nobody listens on now.
int FreePort() {
    // Binding to port 0 lets the kernel pick an unused port, read back with getsockname; the
    // socket is closed before the server binds that port, and any failure gives 0.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

} // namespace

PostgresServer& PostgresServer::shared() {
    // Built at the first call and destroyed at program exit, when the destructor stops the server.
    static PostgresServer server;
    return server;
}

std::string PostgresServer::run(const std::string& command) const {
    // Standard error is merged in so error text is captured; exit status 0 gives "", otherwise the
    // output, or "failed: " and the command when nothing was printed or popen failed.
    const std::string full = m_asUser + command + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(full.c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe))
            output += buffer.data();
        if (pclose(pipe) == 0)
            return {};
    }
    return output.empty() ? "failed: " + command : output;
}

PostgresServer::PostgresServer() {
    m_bin = ServerBin();
    if (m_bin.empty()) {
        m_unavailable =
            "no PostgreSQL server programs under /usr/lib/postgresql (scripts/install-deps "
            "installs postgresql-15)";
        return;
    }
    // The server refuses to run as root.
    if (geteuid() == 0) {
        const passwd* user = getpwnam(kServerUser);
        if (!user || !std::filesystem::exists("/usr/bin/setpriv")) {
            m_unavailable = "running as root, and there is no user \"nobody\" or no setpriv to "
                            "run the server as";
            return;
        }
        // The cluster is created inside m_dir, so the server's user must own it.
        if (chown(m_dir.path().c_str(), user->pw_uid, user->pw_gid) != 0) {
            m_unavailable = "cannot give the server's directory to \"nobody\"";
            return;
        }
        // The prefix ends in "-- " so it can sit directly before each command string.
        m_asUser = "/usr/bin/setpriv --reuid=" + std::to_string(user->pw_uid) +
                   " --regid=" + std::to_string(user->pw_gid) + " --clear-groups -- ";
    }
    chmod(m_dir.path().c_str(), 0755);
    const std::string dir = m_dir.path().string();
    // Local trust lets query() connect over the socket without a password, while TCP logins need
    // SCRAM; --no-sync and -N skip flushing to disk.
    if (std::string failed = run(m_bin + "/initdb -D " + dir + "/data -U postgres -E UTF8 " +
                                 "--auth-local=trust --auth-host=scram-sha-256 --no-sync -N");
        !failed.empty()) {
        m_unavailable = "initdb failed: " + failed;
        return;
    }
    m_port = FreePort();
    if (!start())
        m_unavailable = "the server did not start: " + run("/bin/cat " + dir + "/server.log");
}

PostgresServer::~PostgresServer() {
    // m_port stays 0 when no programs were found or initdb failed, and then there is nothing to
    // stop.
    if (m_port != 0 && m_unavailable.empty())
        stop();
}

bool PostgresServer::start() {
    const std::string dir = m_dir.path().string();
    // -k puts the Unix socket in the temporary directory, which query() reaches by naming it as
    // host.
    const std::string options = "-p " + std::to_string(m_port) + " -k " + dir +
                                " -c listen_addresses=127.0.0.1 -c fsync=off";
    // -w -t 60 waits up to 60 seconds for the server to accept connections; the quotes hand the
    // options to pg_ctl as one argument.
    return run(m_bin + "/pg_ctl -D " + dir + "/data -l " + dir + "/server.log -w -t 60 -o '" +
               options + "' start")
        .empty();
}

bool PostgresServer::stop() {
    // Fast mode disconnects clients instead of waiting for them.
    return run(m_bin + "/pg_ctl -D " + m_dir.path().string() + "/data -w -t 60 -m fast stop")
        .empty();
}

std::string PostgresServer::query(const std::string& sql, const std::string& database,
                                  std::string* error) {
    // A host that is a directory path makes libpq use the Unix socket there.
    const std::string connection = "host=" + m_dir.path().string() +
                                   " port=" + std::to_string(m_port) +
                                   " user=postgres dbname=" + database;
    PGconn* connected = PQconnectdb(connection.c_str());
    std::string value;
    // The connection object is finished on failure too, after its message is taken.
    if (PQstatus(connected) != CONNECTION_OK) {
        if (error)
            *error = PQerrorMessage(connected);
        PQfinish(connected);
        return value;
    }
    // A no-op notice processor keeps server notices, such as those from IF EXISTS, off standard
    // error.
    PQsetNoticeProcessor(
        connected, [](void*, const char*) {}, nullptr);
    PGresult* result = PQexec(connected, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    // Only the first cell is returned; a command without rows, such as CREATE, gives "" and no
    // error.
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
        value = PQgetvalue(result, 0, 0);
    else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && error)
        *error = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(connected);
    return value;
}

std::string PostgresServer::makeDatabase(const std::string& name, const std::string& password) {
    // Test names only: letters, digits and underscores.
    query("DROP DATABASE IF EXISTS " + name);
    query("DROP ROLE IF EXISTS " + name);
    query("CREATE ROLE " + name + " LOGIN PASSWORD '" + password + "'");
    query("CREATE DATABASE " + name + " OWNER " + name);
    // The string carries no password, so a TCP login must get it elsewhere, such as from a
    // PgpassFile.
    return "host=127.0.0.1 port=" + std::to_string(m_port) + " dbname=" + name + " user=" + name;
}

PgpassFile::PgpassFile()
    : m_path(m_dir.file("pgpass")) {
    // Created empty with mode 0600, since libpq ignores a password file that others can read.
    WriteFileBytes(m_path, "");
    chmod(m_path.c_str(), 0600);
    setenv("PGPASSFILE", m_path.c_str(), 1);
}

PgpassFile::~PgpassFile() {
    unsetenv("PGPASSFILE");
}

void PgpassFile::add(int port, const std::string& database, const std::string& user,
                     const std::string& password) {
    std::ofstream out(m_path, std::ios::app);
    out << "127.0.0.1:" << port << ":" << database << ":" << user << ":" << password << "\n";
}

} // namespace tavrinel::testing
