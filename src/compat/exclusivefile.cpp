#include <compat/exclusivefile.h>

#include <compat/privatefiles.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace compat {

ExclusiveFile::~ExclusiveFile() { Close(); }

void ExclusiveFile::Close()
{
    if (m_fd < 0) return;
    // close(2) is never retried: the descriptor is gone either way.
    (void)::close(m_fd);
    m_fd = -1;
}

void ExclusiveFile::Failed(int error)
{
    if (m_error.empty()) m_error = std::strerror(error);
}

ExclusiveFile::CreateResult ExclusiveFile::Create(const std::string& path)
{
    Close();
    m_path = path;
    m_created = false;
    m_error.clear();
    // One exclusive open that follows no link; the file comes out 0600 exactly.
    const int fd = OpenPrivateCloexec(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        Failed(error);
        return error == EEXIST ? CreateResult::Exists : CreateResult::Failed;
    }
    m_fd = fd;
    m_created = true;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        m_device = static_cast<uint64_t>(st.st_dev);
        m_inode = static_cast<uint64_t>(st.st_ino);
    }
    return CreateResult::Created;
}

bool ExclusiveFile::WriteAll(const char* data, size_t size)
{
    if (m_fd < 0) {
        Failed(EBADF);
        return false;
    }
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            Failed(errno);
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool ExclusiveFile::SyncAndClose()
{
    if (m_fd < 0) {
        Failed(EBADF);
        return false;
    }
    int rc;
    do {
        rc = ::fsync(m_fd);
    } while (rc != 0 && errno == EINTR);
    bool ok = rc == 0;
    if (!ok) Failed(errno);
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) {
        if (ok) Failed(errno);
        ok = false;
    }
    return ok;
}

void ExclusiveFile::CloseAndRemove()
{
    Close();
    if (!m_created) return;
    m_created = false;
    struct stat st;
    if (::lstat(m_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (static_cast<uint64_t>(st.st_dev) != m_device || static_cast<uint64_t>(st.st_ino) != m_inode) return;
    (void)::unlink(m_path.c_str());
}

} // namespace compat
