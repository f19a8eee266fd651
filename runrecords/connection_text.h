#pragma once

#include <string>

namespace tavrinel::runrecords {

// The connection string as it may be shown or logged: libpq's own reading of
// it, every password ("password", "sslpassword", any keyword naming one) as
// "***" ("user=ostra password=*** dbname=plant host=db1"). A string libpq
// cannot read, or reads into a host name holding "@" (the "@" of a URI's
// password not written %40), shows as "(unreadable)": it is never echoed.
std::string ConnectionTextWithoutPassword(const std::string& connection);

// Why the connection string cannot be used, "" when it can: libpq's reason,
// which quotes pieces of the string, only when the string holds nothing that
// may be a password; otherwise a reason that quotes nothing.
std::string ConnectionStringProblem(const std::string& connection);

// `text` with every password that libpq reads from `connection` replaced by
// "***", for messages of libpq and the server.
std::string WithoutPasswords(std::string text, const std::string& connection);

} // namespace tavrinel::runrecords
