#pragma once

#include <string>

namespace tavrinel {

// The computer's host name: which station a run record comes from.
std::string HostName();

} // namespace tavrinel
