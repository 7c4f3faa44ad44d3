/*
 * One descriptor carries the whole state: m_fd is non-negative exactly while the lock is held.
 * TryLock stores it only once the kernel has granted the lock, moving hands it over and leaves -1
 * behind, and Unlock closes it.
 */
#include <compat/filelock.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace compat {

FileLock::~FileLock() { Unlock(); }

FileLock::FileLock(FileLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        // The old descriptor goes first: overwriting m_fd would leak it and keep its file locked.
        Unlock();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

FileLockResult FileLock::TryLock(const std::string& path, std::string* error)
{
    Unlock();
    int fd;
    do {
        // A write lock needs a writable descriptor; without O_CREAT a missing file ends in Failed.
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error) *error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return FileLockResult::Failed;
    }

    struct flock fl;
    std::memset(&fl, 0, sizeof(fl));
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // the whole file, however long it grows
    fl.l_pid = 0; // required by open-file-description locks
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_SETLK, &fl);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
        m_fd = fd;
        return FileLockResult::Locked;
    }
    // Saved before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    // A conflicting lock may be reported as either value; *error stays untouched here.
    if (err == EAGAIN || err == EACCES) return FileLockResult::HeldElsewhere;
    if (error) *error = std::string("cannot lock ") + path + ": " + std::strerror(err);
    return FileLockResult::Failed;
}

void FileLock::Unlock()
{
    if (m_fd >= 0) {
        // Closing the only descriptor of the open file description releases
        // its lock.
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace compat
