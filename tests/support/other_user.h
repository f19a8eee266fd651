#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace tavrinel::testing {

// Two operators of one station group, as the package sets them up: the
// program directory is root:group 2775 and each runs with umask 022.
struct StationGroup {
    gid_t group = 65530;
    uid_t firstOperator = 65531;
    uid_t secondOperator = 65532;
};

// Why the test cannot switch users ("" when it can): only root may.
std::string CannotSwitchUsers();

// A directory owned by root and the group, mode 2775, inside `parent`
// (which is opened for everybody to pass through).
std::string MakeSharedProgramDirectory(const std::string& parent, const StationGroup& group);

// Runs `work` in a child process as `user` of `group` with `umask`; true
// when it returned true.
bool RunAsOperator(uid_t user, gid_t group, const std::function<bool()>& work, mode_t umask = 022);

} // namespace tavrinel::testing
