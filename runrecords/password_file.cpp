/*
 * Finds the password file libpq would read for a connection string, and says why libpq would skip
 * it. PasswordFilePath parses the string with libpq's own parser and takes, in order, an explicit
 * passfile, then PGPASSFILE, then ~/.pgpass of the effective user. PasswordFileProblem then checks
 * that path with stat. A caller passes the first's result to the second; an empty path, as for a
 * string with its own password, gives no problem.
 */
#include "runrecords/password_file.h"

#include <cstdlib>
#include <libpq-fe.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavrinel::runrecords {

namespace {

// Finds the home directory by the effective user id in the password database, not from the
// environment; any failed lookup or missing directory gives "", which PasswordFilePath reads as no
// file at all.
std::string HomeOfThisUser() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    return found->pw_dir;
}

} // namespace

std::string PasswordFilePath(const std::string& connection) {
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(connection.c_str(), nullptr), &PQconninfoFree);
    if (!options)
        return {};
    std::string passfile;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (!option->val)
            continue;
        const std::string keyword = option->keyword;
        // Only a non-empty password means libpq reads no file; an empty password= still lets the
        // file count.
        if (keyword == "password" && option->val[0] != '\0')
            return {};
        if (keyword == "passfile")
            passfile = option->val;
    }
    if (!passfile.empty())
        return passfile;
    if (const char* fromEnvironment = std::getenv("PGPASSFILE");
        fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    const std::string home = HomeOfThisUser();
    return home.empty() ? std::string() : home + "/.pgpass";
}

std::string PasswordFileProblem(const std::string& path) {
    struct stat file {};
    if (path.empty() || stat(path.c_str(), &file) != 0)
        return {};
    if (!S_ISREG(file.st_mode))
        return "the password file " + path + " is not a plain file and is ignored";
    // Any group or other permission bit reports the file as ignored: mode 0640 is reported, 0600
    // passes.
    if ((file.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return "the password file " + path + " is ignored, since others may read it (chmod 600 " +
               path + ")";
    return {};
}

} // namespace tavrinel::runrecords
