/*
 * Reads the host name with gethostname; empty on failure.
 */
#include "platform/host_name.h"

#include <array>
#include <unistd.h>

namespace tavrinel {

std::string HostName() {
    std::array<char, 256> name{};
    // The last zero byte is never offered to the call, so even a cut name stays terminated.
    if (gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

} // namespace tavrinel
