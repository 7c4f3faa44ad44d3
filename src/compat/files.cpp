#include <compat/files.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace compat {
namespace {

// glibc's "e" mode flag opens with O_CLOEXEC, so no descriptor leaks into
// the shell commands the node starts.
std::string CloexecMode(const std::string& mode)
{
    return mode.find('e') == std::string::npos ? mode + "e" : mode;
}

std::string ParentDirectory(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int RetryOpen(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

FILE* OpenFileCloexec(const std::string& path, const std::string& mode)
{
    return std::fopen(path.c_str(), CloexecMode(mode).c_str());
}

FILE* ReopenFileCloexec(const std::string& path, const std::string& mode, FILE* stream)
{
    FILE* f = std::freopen(path.c_str(), CloexecMode(mode).c_str(), stream);
    if (f == nullptr) return nullptr;
    // Not every C library honours "e" on freopen; set the flag explicitly.
    const int fd = fileno(f);
    if (fd >= 0) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    return f;
}

bool TouchFile(const std::string& path)
{
    const int fd = RetryOpen(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool RenameReplace(const std::string& src, const std::string& dst)
{
    if (std::rename(src.c_str(), dst.c_str()) != 0) return false;
    // The rename lives in the directory entry; sync the directory so that
    // the new name survives a crash.
    const int dirfd = RetryOpen(ParentDirectory(dst).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
    return true;
}

bool FlushToDisk(FILE* stream)
{
    if (stream == nullptr) return false;
    if (std::fflush(stream) != 0) return false;
    const int fd = fileno(stream);
    if (fd < 0) return false;
    int rc;
    do {
        rc = ::fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool TruncateFile(FILE* stream, uint64_t length)
{
    if (stream == nullptr) return false;
    const int fd = fileno(stream);
    if (fd < 0) return false;
    int rc;
    do {
        rc = ::ftruncate(fd, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool AllocateFileRange(FILE* stream, uint64_t offset, uint64_t length)
{
    if (stream == nullptr) return false;
    const int fd = fileno(stream);
    if (fd < 0) return false;
    if (length == 0) return true;
    // posix_fallocate only ever grows the file, so data past the range stays.
    int rc;
    do {
        rc = ::posix_fallocate(fd, static_cast<off_t>(offset), static_cast<off_t>(length));
    } while (rc == EINTR);
    if (rc == 0) return true;

    // Some file systems cannot reserve blocks; still give the file its
    // length so that later writes land inside it.
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    const uint64_t end = offset + length;
    if (static_cast<uint64_t>(st.st_size) >= end) return true;
    return ::ftruncate(fd, static_cast<off_t>(end)) == 0;
}

void SetPrivateFileCreation(bool privateFiles)
{
    static bool saved = false;
    static mode_t startMask = 0;
    if (!saved) {
        // umask can only be read by setting it: read, then put it back.
        startMask = ::umask(077);
        ::umask(startMask);
        saved = true;
    }
    ::umask(privateFiles ? mode_t{077} : startMask);
}

} // namespace compat
