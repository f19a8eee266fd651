/*
 * Test helpers for acting as other users: they report whether the process is root, make a
 * group-owned set-group-ID directory, and run a function in a forked child after switching user
 * and group.
 */
#include "tests/support/other_user.h"

#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrinel::testing {

std::string CannotSwitchUsers() {
    return geteuid() == 0 ? std::string() : "only root can run this as two other users";
}

std::string MakeSharedProgramDirectory(const std::string& parent, const StationGroup& group) {
    // Mode 0755 on the parent lets the other users pass through to the directory.
    std::filesystem::permissions(parent, std::filesystem::perms(0755));
    const std::string directory = (std::filesystem::path(parent) / "program").string();
    std::filesystem::create_directory(directory);
    if (::chown(directory.c_str(), 0, group.group) != 0 ||
        ::chmod(directory.c_str(), S_ISGID | 0775) != 0)
        return {};
    return directory;
}

bool RunAsOperator(uid_t user, gid_t group, const std::function<bool()>& work, mode_t umask) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Groups are cleared and set before the user, since after setresuid the child may no
        // longer change them.
        const bool switched = ::setgroups(0, nullptr) == 0 &&
                              ::setresgid(group, group, group) == 0 &&
                              ::setresuid(user, user, user) == 0;
        ::umask(umask);
        // _exit ends the child without running the test program's exit handlers.
        _exit(switched && work() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace tavrinel::testing
