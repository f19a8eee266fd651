#pragma once

#include <string>

namespace tavrinel {

// The administrator's code, the only text the change-password dialog takes as
// the current password.
inline constexpr const char* kDefaultMasterCode = "QW7TZ-MN3PA-XC8VB-LK2HG-DF6JS";
inline constexpr const char* kMasterCodeKey = "MasterCode";

// The master code from key "MasterCode" of section "SETTINGS" in the version
// file of `programDirectory`; the built-in code when the key is absent or
// empty. The key is only read: writing the default into the file would put
// the code in plain sight on every station.
std::string ReadMasterCode(const std::string& programDirectory);

} // namespace tavrinel
