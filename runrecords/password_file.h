#pragma once

#include <string>

namespace tavrinel::runrecords {

// libpq's password file for a connection string: its "passfile", else
// PGPASSFILE, else ~/.pgpass of the user the tool runs as; "" when the string
// gives a password itself, and libpq reads no file.
std::string PasswordFilePath(const std::string& connection);

// Why libpq would ignore the password file at `path` (not a plain file, or
// readable by others), in one line with its mend; "" when it would use it or
// there is none. libpq says this itself on standard error, in its own form,
// while it connects; the tool says it in its own and lets libpq skip the file.
std::string PasswordFileProblem(const std::string& path);

// A passfile that cannot exist (a path below a device), so that libpq skips
// its password file without a word.
inline constexpr const char* kNoPasswordFile = "/dev/null/no-password-file";

} // namespace tavrinel::runrecords
