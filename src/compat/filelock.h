// Exclusive advisory lock on a file, used to keep a second process out of a
// data or wallet directory.
#ifndef YELT_COMPAT_FILELOCK_H
#define YELT_COMPAT_FILELOCK_H

#include <string>

namespace compat {

enum class FileLockResult {
    Locked,       // the lock is now held by this object
    HeldElsewhere, // another open of the file (any process) holds it
    Failed,       // the file could not be opened or locked; see the error text
};

// An open-file-description lock (fcntl F_OFD_SETLK) on a descriptor that
// this object keeps open. Unlike a classic POSIX record lock it belongs to
// the open file itself, so another open and close of the same file elsewhere
// in the process cannot drop it, and a second open in the same process
// conflicts like one in another process. The lock ends when the object is
// destroyed or Unlock() is called. Not thread-safe; callers serialise.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;

    // Opens the existing file at path (close-on-exec) and tries to take an
    // exclusive write lock on the whole file without waiting. On Failed,
    // *error (when given) describes why. Any lock held before is released
    // first.
    [[nodiscard]] FileLockResult TryLock(const std::string& path, std::string* error = nullptr);

    // Releases the lock and closes the descriptor; harmless when none is held.
    void Unlock();

    [[nodiscard]] bool IsLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace compat

#endif
