/*
 * Looks up the current user's login name with getpwuid_r and keeps it only if it fits a 25-byte
 * buffer including its terminator.
 */
#include "platform/login_name.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tavrinel {

std::string FitLoginName(const std::string& name) {
    constexpr std::size_t kBufferSize = 25; // including the terminating NUL
    // Anything after an embedded NUL is dropped; a name of 25 or more characters becomes empty
    // rather than being cut.
    const std::string upToNul = name.substr(0, name.find('\0'));
    return upToNul.size() + 1 > kBufferSize ? std::string() : upToNul;
}

std::string GetLoginName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // When sysconf gives no size, 16384 bytes are used.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_name)
        return {};
    return FitLoginName(found->pw_name);
}

} // namespace tavrinel
