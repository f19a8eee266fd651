#include "records/append_file.h"

#include "platform/shared_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrinel {

namespace {

int WriteAll(int descriptor, const std::string& bytes) {
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    // One call normally takes everything; the loop only matters when the
    // disk fills up or a signal cuts the call short.
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC; // nothing taken and no reason given: the disk is full
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

} // namespace

std::string Appended::errorText() const {
    return std::strerror(error);
}

Appended AppendWhole(const std::string& path, const std::string& text,
                     const std::string& prefixIfExisting) {
    // A symbolic link planted in the file's place in a shared directory is
    // not followed: the line would land in whatever file it points to.
    const int descriptor = OpenSharedForAppend(path);
    if (descriptor < 0)
        return {errno};
    // Whether the file already holds text is decided under an exclusive
    // lock, held until the write is done: two stations starting the same
    // file at once must not both take themselves for the first. Where the
    // file system has no locks, the append goes on without one.
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat status {};
    const bool existed = ::fstat(descriptor, &status) == 0 && status.st_size > 0;
    const int writeError = WriteAll(descriptor, existed ? prefixIfExisting + text : text);
    const int closeError = ::close(descriptor) == 0 ? 0 : errno;
    return {writeError != 0 ? writeError : closeError};
}

} // namespace tavrinel
