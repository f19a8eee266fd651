#include "platform/file_replace.h"

#include "platform/shared_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrinel {

namespace {

// The program directory may be shared by every user of the PC: a temporary
// name that others could guess would let them plant a link there first.
// Created exclusively under a random name, as mkstemp does, with the mode of
// the program directory's shared files.
int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp-";
        for (int i = 0; i < 12; ++i)
            temporary += kLetters[pick(random)];
        const int descriptor =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor >= 0)
            ::fchmod(descriptor, SharedFileMode());
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool ReplaceFileContent(const std::string& path, std::string_view content) {
    std::string temporary;
    const int descriptor = CreateTemporaryBeside(path, temporary);
    if (descriptor < 0)
        return false;
    const bool written = WriteAll(descriptor, content);
    const bool closed = ::close(descriptor) == 0;
    // rename replaces whatever has the name, a planted link included, and
    // never writes through it.
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace tavrinel
