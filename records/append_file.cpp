#include "records/append_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
    // The file can vanish between the two opens when someone deletes it;
    // then creating it is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int descriptor = ::open(path.c_str(), kAppend | O_CREAT | O_EXCL, 0666);
        bool existed = false;
        if (descriptor < 0) {
            if (errno != EEXIST)
                return {errno};
            existed = true;
            descriptor = ::open(path.c_str(), kAppend);
            if (descriptor < 0) {
                if (errno == ENOENT)
                    continue;
                return {errno};
            }
        }
        const int writeError = WriteAll(descriptor, existed ? prefixIfExisting + text : text);
        const int closeError = ::close(descriptor) == 0 ? 0 : errno;
        return {writeError != 0 ? writeError : closeError};
    }
    return {ENOENT};
}

} // namespace tavrinel
