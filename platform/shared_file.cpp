#include "platform/shared_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrinel {

namespace {

constexpr mode_t kOwnerAndGroup = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP;
constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;

// The process's umask, read without changing it (umask() would, for a
// moment, for every thread); 022 where the kernel does not tell.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned mask = 0;
        if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1)
            return static_cast<mode_t>(mask & 0777U);
    }
    return S_IWGRP | S_IWOTH;
}

} // namespace

mode_t SharedFileMode() {
    return kOwnerAndGroup | (S_IROTH & ~CurrentUmask());
}

void ShareWithGroup(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_mode & kGroupReadWrite) == kGroupReadWrite)
        return;
    ::fchmod(descriptor, (status.st_mode & 07777) | kGroupReadWrite);
}

int OpenSharedForAppend(const std::string& path) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
    for (;;) {
        // Created here: this process chooses the mode, not the umask.
        int descriptor = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        if (descriptor >= 0) {
            ::fchmod(descriptor, SharedFileMode());
            return descriptor;
        }
        if (errno != EEXIST)
            return -1;
        descriptor = ::open(path.c_str(), kFlags);
        if (descriptor >= 0) {
            ShareWithGroup(descriptor);
            return descriptor;
        }
        // Removed between the two opens: create it after all.
        if (errno != ENOENT)
            return -1;
    }
}

} // namespace tavrinel
