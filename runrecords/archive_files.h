#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <system_error>

namespace tavrinel::runrecords {

// The archive's files as the file system sees them. The program directory is
// shared by every operator of the plant's group, so whatever the archive
// creates there is group-writable whatever the umask, and nothing is ever
// followed through a symbolic link at the file's own name.

// Which file a path names: device and inode, as lstat sees them.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool symbolicLink = false;
    bool regularFile = false;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};
// Nothing (and no error) when there is no file at the path.
std::optional<FileIdentity> IdentityAt(const std::string& path, std::error_code& error);

// The path with its directory's links resolved and the file's own name kept
// as it is: the archive is then opened without following any link, and a
// link at the file's own name is refused.
std::string ResolvedPath(const std::string& path, std::error_code& error);

// Creates an empty file with the program directory's shared mode (the group
// reads and writes it), never through a link; a file already there is left
// as it is. True when it was created.
bool CreateGroupWritable(const std::string& path, std::error_code& error);
// Lets the group write a regular file this user owns (a file an older
// program made with the umask's mode); anything else is left alone. It never
// opens the file for reading or writing, so the locks SQLite holds on it in
// this process stay.
void LetGroupWrite(const std::string& path);

// Renames without replacing anything at `to` (an error with EEXIST then).
std::error_code RenameWithoutReplacing(const std::string& from, const std::string& to);

// The longest a station waits for the lock: another one may be moving a
// damaged file aside and carrying its runs over (a few seconds for 100 000
// runs).
inline constexpr auto kLongestLockWait = std::chrono::seconds(60);

// The lock beside the archive ("RunRecords.lock"): stations open the
// archive under the shared lock, and the one that moves a damaged archive
// aside holds it exclusively, so that nobody opens the file while it is
// being replaced. An advisory lock on a file of its own (SQLite's locks on
// the archive are its own business); released when the process ends.
class ArchiveLock {
public:
    // A reader never creates the lock file: it writes nothing at all.
    enum class Missing { Create, GoWithout };
    ArchiveLock(std::string path, Missing missing);
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

    enum class Mode { Shared, Exclusive };
    // Waits for the lock up to `wait`. False with a reason when it is not
    // taken.
    bool take(Mode mode, std::chrono::milliseconds wait);
    void release();
    // There is no lock file to take, and this user may not or must not make
    // one (a directory this user may only read, or a reader): the archive is
    // opened without the lock.
    bool unavailable() const { return m_unavailable; }
    const std::string& error() const { return m_error; }

private:
    std::string m_path;
    Missing m_missing;
    int m_descriptor = -1;
    bool m_unavailable = false;
    std::string m_error;
};

// The lock file of an archive: "RunRecords.lock" beside "RunRecords.sqlite".
std::string LockPathOf(const std::string& archivePath);

// Moves a damaged archive and its log files aside to the first free
// "RunRecords.damaged-20261213-043107[-N].sqlite"; the new name, or an error.
struct MovedAside {
    std::string path;
    std::error_code error;
};
MovedAside MoveAside(const std::string& archivePath);

} // namespace tavrinel::runrecords
