#include "runrecords/connection_text.h"

#include <algorithm>
#include <cctype>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrinel::runrecords {

namespace {

constexpr const char* kMask = "***";

using Options = std::vector<std::pair<std::string, std::string>>;

bool NamesAPassword(const std::string& keyword) {
    return keyword.find("password") != std::string::npos;
}

// libpq's reading of the string: the keywords it sets, in its own order, or
// its reason (which may quote any piece of the string) when it cannot read it.
struct Reading {
    std::optional<Options> options;
    std::string reason;
};

Reading Read(const std::string& connection) {
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> parsed(
        PQconninfoParse(connection.c_str(), &error), &PQconninfoFree);
    Reading reading;
    if (error) {
        reading.reason = error;
        PQfreemem(error);
    }
    if (!parsed) {
        if (reading.reason.empty())
            reading.reason = "out of memory";
        while (!reading.reason.empty() &&
               std::isspace(static_cast<unsigned char>(reading.reason.back())))
            reading.reason.pop_back();
        return reading;
    }
    reading.options.emplace();
    for (const PQconninfoOption* option = parsed.get(); option->keyword; ++option)
        if (option->val)
            reading.options->emplace_back(option->keyword, option->val);
    return reading;
}

// A host name never holds "@": libpq took the rest of a URI password that
// holds one for the host, so the host would show a piece of the password.
bool HostHoldsAt(const Options& options) {
    return std::any_of(options.begin(), options.end(), [](const auto& option) {
        return (option.first == "host" || option.first == "hostaddr") &&
               option.second.find('@') != std::string::npos;
    });
}

// Whether a string libpq cannot read may hold a password anywhere: then
// nothing of it is quoted, not even libpq's reason.
bool MayHoldAPassword(const std::string& connection) {
    std::string lower = connection;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool uri = lower.rfind("postgresql://", 0) == 0 || lower.rfind("postgres://", 0) == 0;
    return lower.find("password") != std::string::npos ||
           (uri && lower.find('@') != std::string::npos);
}

} // namespace

std::string WithoutPasswords(std::string text, const std::string& connection) {
    const Reading reading = Read(connection);
    if (!reading.options)
        return text;
    std::vector<std::string> passwords;
    for (const auto& [keyword, value] : *reading.options)
        if (NamesAPassword(keyword) && !value.empty())
            passwords.push_back(value);
    // The longest first, so that no password leaves a piece of a longer one.
    std::sort(passwords.begin(), passwords.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& password : passwords)
        for (std::size_t at = text.find(password); at != std::string::npos;
             at = text.find(password, at + std::char_traits<char>::length(kMask)))
            text.replace(at, password.size(), kMask);
    return text;
}

std::string ConnectionTextWithoutPassword(const std::string& connection) {
    const Reading reading = Read(connection);
    if (!reading.options || HostHoldsAt(*reading.options))
        return "(unreadable)";
    std::string text;
    for (const auto& [keyword, value] : *reading.options) {
        if (!text.empty())
            text += ' ';
        text += keyword + "=" + (NamesAPassword(keyword) ? kMask : value);
    }
    return text;
}

std::string ConnectionStringProblem(const std::string& connection) {
    const Reading reading = Read(connection);
    if (reading.options) {
        if (HostHoldsAt(*reading.options))
            return R"(a host name holds "@" (write an "@" of a password as %40))";
        return {};
    }
    if (MayHoldAPassword(connection))
        return "libpq's reason is not shown, since it would quote the string and the string "
               "holds a password (keep the password in ~/.pgpass)";
    return reading.reason;
}

} // namespace tavrinel::runrecords
