#pragma once

#include <string>

namespace tavrinel {

// The login name of the process's real user, as the station shows it in the
// caption and stamps it into a box. A name of 25 characters or more does not
// fit the 25-character buffer the name has always had and gives "".
std::string GetLoginName();

// The same rule applied to a name already known (the core of GetLoginName).
std::string FitLoginName(const std::string& name);

} // namespace tavrinel
