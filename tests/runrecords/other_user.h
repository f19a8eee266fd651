#pragma once

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavrinel::testing {

// Users of a plant, as numbers only: the kernel needs no names for them.
struct PlantUser {
    uid_t uid;
    gid_t group;                      // the primary group
    std::vector<gid_t> otherGroups{}; // e.g. the program directory's group
    mode_t umask = 022;
};

// The group the program directory belongs to ("dialout" on a station).
inline constexpr gid_t kStationGroup = 4240;
inline const PlantUser kFirstOperator{4241, 4241, {kStationGroup}};
inline const PlantUser kSecondOperator{4242, 4242, {kStationGroup}, 077};
// Somebody who is not in the group: may read the program directory only.
inline const PlantUser kQualityEngineer{4243, 4243};

inline bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// Runs `body` in a child process as `who` (the caller must be root) and
// returns what it returned, or -1 when the child could not become `who` or
// did not end normally.
inline int RunAs(const PlantUser& who, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool became = ::setgroups(who.otherGroups.size(), who.otherGroups.data()) == 0 &&
                            ::setresgid(who.group, who.group, who.group) == 0 &&
                            ::setresuid(who.uid, who.uid, who.uid) == 0;
        ::umask(who.umask);
        ::_exit(became ? body() : 255);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace tavrinel::testing
