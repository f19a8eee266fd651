#include "runrecords/connection_text.h"

#include <libpq-fe.h>
#include <regex>
#include <vector>

namespace tavrinel::runrecords {

namespace {

// Whatever in the text could be a password: the value of a password keyword
// and the part after the colon in a URI's user information.
std::vector<std::string> PasswordsIn(const std::string& connection) {
    std::vector<std::string> found;
    static const std::regex keyword(R"(password\s*=\s*('(?:[^'\\]|\\.)*'|[^\s]+))",
                                    std::regex::icase);
    static const std::regex uri(R"(^postgres(?:ql)?://[^:@/]*:([^@/]*)@)", std::regex::icase);
    for (auto it = std::sregex_iterator(connection.begin(), connection.end(), keyword);
         it != std::sregex_iterator(); ++it) {
        std::string value = (*it)[1].str();
        found.push_back(value);
        if (value.size() >= 2 && value.front() == '\'')
            found.push_back(value.substr(1, value.size() - 2));
    }
    std::smatch match;
    if (std::regex_search(connection, match, uri) && match[1].length() > 0)
        found.push_back(match[1].str());
    // In a URI's query: ?password=...
    static const std::regex query(R"([?&]password=([^&]*))", std::regex::icase);
    for (auto it = std::sregex_iterator(connection.begin(), connection.end(), query);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

} // namespace

std::string WithoutPasswords(std::string text, const std::string& connection) {
    for (const std::string& password : PasswordsIn(connection)) {
        if (password.empty())
            continue;
        for (std::size_t at = text.find(password); at != std::string::npos;
             at = text.find(password, at + 3))
            text.replace(at, password.size(), "***");
    }
    return text;
}

std::string ConnectionTextWithoutPassword(const std::string& connection) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    PQfreemem(error);
    if (!options)
        return "(unreadable)";
    std::string text;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        // "password" and "sslpassword" (of the client's key).
        if (!option->val || std::string(option->keyword).find("password") != std::string::npos)
            continue;
        if (!text.empty())
            text += ' ';
        text += std::string(option->keyword) + "=" + option->val;
    }
    PQconninfoFree(options);
    return text;
}

std::string ConnectionStringProblem(const std::string& connection) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    std::string problem;
    if (!options) {
        problem = error ? error : "out of memory";
        while (!problem.empty() && (problem.back() == '\n' || problem.back() == ' '))
            problem.pop_back();
        problem = WithoutPasswords(problem, connection);
    }
    PQfreemem(error);
    PQconninfoFree(options);
    return problem;
}

} // namespace tavrinel::runrecords
