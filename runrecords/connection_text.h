#pragma once

#include <string>

namespace tavrinel::runrecords {

// The connection string as it may be shown or logged: every password
// removed ("host=db1 dbname=plant user=ostra"; a URI loses the password of
// its user part). A string libpq cannot read shows as "(unreadable)".
std::string ConnectionTextWithoutPassword(const std::string& connection);

// Why the connection string cannot be used, in libpq's words with any
// password taken out; "" when it reads.
std::string ConnectionStringProblem(const std::string& connection);

// `text` with every password that `connection` holds replaced by "***".
std::string WithoutPasswords(std::string text, const std::string& connection);

} // namespace tavrinel::runrecords
