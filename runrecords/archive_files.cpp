/*
 * POSIX file helpers for a run-records archive that several stations share. They take a path's
 * identity without following links, resolve its directory, create files with the shared mode and
 * widen group permissions. They also rename without replacing, lock through flock on a separate
 * lock file, and move a damaged archive and its -wal and -shm files aside under a time-stamped
 * name. ArchiveLock opens its descriptor on the first take and keeps it until destruction; release
 * only drops the lock, so a later take reuses the descriptor.
 */
#include "runrecords/archive_files.h"

#include "platform/shared_file.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tavrinel::runrecords {

namespace {

// Owner and group read and write; LetGroupWrite adds all four when any is missing.
constexpr mode_t kGroupReadWrite = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP;
constexpr auto kLockPoll = std::chrono::milliseconds(10);
// Caps MoveAside's search at names -2 to -1000 under one second's stamp.
constexpr int kMostDamagedNamesPerSecond = 1000;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

bool Exists(const std::string& path) {
    struct stat status {};
    // lstat makes a dangling link count as existing; a check that fails for a reason other than
    // ENOENT also counts as existing, so callers never pick that name.
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

// "20261213-043107", in local time as the operators read it.
std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct instead of a shared static one.
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

} // namespace

// Returns nullopt with a cleared error when the path is absent and nullopt with the error set when
// it cannot be checked; a link is described as itself.
std::optional<FileIdentity> IdentityAt(const std::string& path, std::error_code& error) {
    error.clear();
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT)
            error = LastError();
        return std::nullopt;
    }
    FileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.symbolicLink = S_ISLNK(status.st_mode);
    identity.regularFile = S_ISREG(status.st_mode);
    return identity;
}

// Only the directory is made canonical, so the last component stays as given even when it is
// missing or a link; a missing directory sets the error and returns "".
std::string ResolvedPath(const std::string& path, std::error_code& error) {
    const std::filesystem::path given(path);
    const std::filesystem::path directory =
        given.has_parent_path() ? given.parent_path() : std::filesystem::path(".");
    const std::filesystem::path resolved = std::filesystem::canonical(directory, error);
    if (error)
        return {};
    return (resolved / given.filename()).string();
}

bool CreateGroupWritable(const std::string& path, std::error_code& error) {
    error.clear();
    // O_EXCL with O_NOFOLLOW refuses an existing name, a link included; an existing file returns
    // false with the error cleared.
    const int descriptor =
        ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        if (errno != EEXIST)
            error = LastError();
        return false;
    }
    ::fchmod(descriptor, SharedFileMode()); // not the umask's mode
    ::close(descriptor);
    return true;
}

void LetGroupWrite(const std::string& path) {
    // A path descriptor reads nothing, so closing it leaves the POSIX locks
    // of the process on the file alone.
    const int descriptor = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat status {};
    // Changes only a regular file owned by the effective user that lacks one of the group
    // read-write bits.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == ::geteuid() && (status.st_mode & kGroupReadWrite) != kGroupReadWrite) {
        // chmod through /proc/self/fd reaches the file this descriptor opened, not whatever the
        // name points to by then; bits outside 07777 are dropped.
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
        ::chmod(self.c_str(), (status.st_mode & 07777) | kGroupReadWrite);
    }
    ::close(descriptor);
}

std::error_code RenameWithoutReplacing(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE fails with EEXIST when `to` exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    // Only errors saying the flag is unsupported go on to the fallbacks.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return LastError();
    // A file system without the flag: a hard link fails where `to` exists.
    if (::link(from.c_str(), to.c_str()) == 0) {
        // After the link both names refer to the file; if the old name cannot be removed, the new
        // link is undone and the file stays under `from`.
        if (::unlink(from.c_str()) == 0)
            return {};
        const std::error_code error = LastError();
        ::unlink(to.c_str());
        return error;
    }
    // EEXIST means the name is taken; ENOENT means `from` is missing.
    if (errno == EEXIST || errno == ENOENT)
        return LastError();
    // No hard links either: only the stations, under the archive's lock,
    // choose these names.
    if (Exists(to))
        return {EEXIST, std::generic_category()};
    if (::rename(from.c_str(), to.c_str()) != 0)
        return LastError();
    return {};
}

// Opens nothing; take opens the lock file on first use.
ArchiveLock::ArchiveLock(std::string path, Missing missing)
    : m_path(std::move(path))
    , m_missing(missing) {}

ArchiveLock::~ArchiveLock() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool ArchiveLock::take(Mode mode, std::chrono::milliseconds wait) {
    m_error.clear();
    if (m_descriptor < 0) {
        // A lock needs no write access: whoever may read the directory may lock.
        if (m_missing == Missing::Create) {
            m_descriptor =
                ::open(m_path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (m_descriptor >= 0)
                ::fchmod(m_descriptor, SharedFileMode());
        }
        // Opens an existing file when the exclusive create lost to another station (EEXIST), or
        // directly with GoWithout.
        if (m_descriptor < 0 && (m_missing == Missing::GoWithout || errno == EEXIST))
            m_descriptor = ::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (m_descriptor < 0) {
            const int cause = errno;
            // Marks failures from access rights, a read-only file system or, with GoWithout, a
            // missing file, apart from other errors.
            m_unavailable = cause == EACCES || cause == EROFS ||
                            (cause == ENOENT && m_missing == Missing::GoWithout);
            // O_NOFOLLOW yields ELOOP when the name is a symbolic link.
            m_error = cause == ELOOP ? "the lock file " + m_path + " is a symbolic link"
                                     : "cannot open the lock file " + m_path + ": " +
                                           std::generic_category().message(cause);
            return false;
        }
    }
    // LOCK_NB makes each try return at once, so the loop below decides how long to wait.
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(m_descriptor, operation) == 0)
            return true;
        // EWOULDBLOCK means another holder and EINTR an interrupted call; both are tried again.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = "cannot lock " + m_path + ": " + LastError().message();
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The seconds are an integer division: a 500 ms wait reads "0 s".
            m_error = "another station held " + m_path + " for longer than " +
                      std::to_string(wait.count() / 1000) + " s";
            return false;
        }
        std::this_thread::sleep_for(kLockPoll);
    }
}

void ArchiveLock::release() {
    if (m_descriptor >= 0)
        ::flock(m_descriptor, LOCK_UN);
}

// "runs.db" becomes "runs.lock"; a name without an extension gets ".lock" appended.
std::string LockPathOf(const std::string& archivePath) {
    std::filesystem::path path(archivePath);
    return path.replace_extension(".lock").string();
}

MovedAside MoveAside(const std::string& archivePath) {
    const std::filesystem::path path(archivePath);
    // "/d/runs.db" gives candidates "/d/runs.damaged-<stamp>.db", then "-2", "-3" and so on before
    // the extension.
    const std::string stem = (path.parent_path() / path.stem()).string() + ".damaged-" + Stamp();
    const std::string extension = path.extension().string();
    MovedAside moved;
    for (int n = 1; n <= kMostDamagedNamesPerSecond; ++n) {
        std::string candidate = stem;
        if (n > 1)
            candidate += "-" + std::to_string(n);
        candidate += extension;
        // The log files go along under the same name; none of the three may be taken.
        if (Exists(candidate) || Exists(candidate + "-wal") || Exists(candidate + "-shm"))
            continue;
        moved.error = RenameWithoutReplacing(archivePath, candidate);
        // A name taken between the check and the rename fails with file_exists, and the next one
        // is tried.
        if (moved.error == std::errc::file_exists)
            continue;
        if (moved.error)
            return moved;
        moved.path = candidate;
        break;
    }
    // All names under this second's stamp were taken.
    if (moved.path.empty()) {
        moved.error = std::make_error_code(std::errc::file_exists);
        return moved;
    }
    // The log files belong to the damaged file: a new file would read them
    // as its own. One that cannot be moved is removed.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string log = archivePath + suffix;
        // Each log file goes to the chosen name plus its own suffix; a missing one is skipped.
        const std::error_code error = RenameWithoutReplacing(log, moved.path + suffix);
        if (!error || error == std::errc::no_such_file_or_directory)
            continue;
        if (::unlink(log.c_str()) != 0 && errno != ENOENT) {
            // moved.path is already set here, so the caller can tell that the archive itself was
            // moved.
            moved.error = LastError();
            return moved;
        }
    }
    return moved;
}

} // namespace tavrinel::runrecords
