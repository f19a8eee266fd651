#include "records/append_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavrinel {

namespace {

bool WriteAll(int descriptor, const std::string& bytes) {
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    // One call normally takes everything; the loop only matters when the
    // disk fills up or a signal cuts the call short.
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool AppendWhole(const std::string& path, const std::string& text,
                 const std::string& prefixIfExisting) {
    constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC;
    // The file can vanish between the two opens when someone deletes it;
    // then creating it is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int descriptor = ::open(path.c_str(), kAppend | O_CREAT | O_EXCL, 0666);
        bool existed = false;
        if (descriptor < 0) {
            if (errno != EEXIST)
                return false;
            existed = true;
            descriptor = ::open(path.c_str(), kAppend);
            if (descriptor < 0) {
                if (errno == ENOENT)
                    continue;
                return false;
            }
        }
        const bool written = WriteAll(descriptor, existed ? prefixIfExisting + text : text);
        const bool closed = ::close(descriptor) == 0;
        return written && closed;
    }
    return false;
}

} // namespace tavrinel
