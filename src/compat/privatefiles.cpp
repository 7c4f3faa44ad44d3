#include <compat/privatefiles.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace compat {
namespace {

constexpr mode_t PRIVATE_MODE = S_IRUSR | S_IWUSR;

int RetryOpen(const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int RetryClose(int fd)
{
    // close(2) must not be retried on EINTR: the descriptor is gone either way.
    return ::close(fd);
}

bool RetryFsync(int fd)
{
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string SystemText(int err) { return std::strerror(err); }

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Creates or opens; a file created here is set to 0600 exactly.
int OpenWithCreate(const char* path, int flags)
{
    if (flags & O_EXCL) {
        const int fd = RetryOpen(path, flags, PRIVATE_MODE);
        if (fd >= 0) (void)::fchmod(fd, PRIVATE_MODE);
        return fd;
    }
    // Try to create first, so that only a file made here has its mode set.
    // A few rounds cover a file removed or created by someone else between
    // the two opens.
    for (int round = 0; round < 8; ++round) {
        int fd = RetryOpen(path, flags | O_EXCL, PRIVATE_MODE);
        if (fd >= 0) {
            (void)::fchmod(fd, PRIVATE_MODE);
            return fd;
        }
        if (errno != EEXIST) return -1;
        fd = RetryOpen(path, flags & ~(O_CREAT | O_TRUNC), 0);
        if (fd >= 0) {
            if ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0) {
                const int err = errno;
                RetryClose(fd);
                errno = err;
                return -1;
            }
            return fd;
        }
        if (errno != ENOENT) return -1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

int OpenPrivateCloexec(const char* path, int flags, ...)
{
    // The mode argument is not used: files made here are always 0600.
    flags |= O_CLOEXEC;
    if (flags & O_CREAT) return OpenWithCreate(path, flags);
    return RetryOpen(path, flags, 0);
}

FILE* OpenPrivateAppend(const std::string& path)
{
    const int fd = OpenPrivateCloexec(path.c_str(), O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "a");
    if (f == nullptr) {
        const int err = errno;
        RetryClose(fd);
        errno = err;
    }
    return f;
}

bool SyncPath(const std::string& path)
{
    const int fd = RetryOpen(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = RetryFsync(fd);
    RetryClose(fd);
    return ok;
}

bool SyncParentDirectory(const std::string& path)
{
    const int fd = RetryOpen(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = RetryFsync(fd);
    RetryClose(fd);
    return ok;
}

bool IsSameFile(const std::string& a, const std::string& b, std::string* error)
{
    struct stat sa;
    struct stat sb;
    if (::stat(a.c_str(), &sa) != 0) {
        if (error && errno != ENOENT) *error = SystemText(errno);
        return false;
    }
    if (::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CanWriteFile(const std::string& path, std::string* error)
{
    const int fd = RetryOpen(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = SystemText(errno);
        return false;
    }
    RetryClose(fd);
    return true;
}

namespace {

// Copies the open in into the new temporary out (named tmp), syncs it and
// renames it over dst; the temporary is removed on failure. Closes both.
bool CopyThroughTemporary(int in, int out, const std::string& tmp, const std::string& dst, std::string* error)
{
    int err = 0;
    if (::fchmod(out, PRIVATE_MODE) != 0) err = errno;
    std::vector<char> buf(1 << 16);
    while (err == 0) {
        const ssize_t r = ::read(in, buf.data(), buf.size());
        if (r < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (r == 0) break;
        if (!WriteAll(out, buf.data(), static_cast<size_t>(r))) err = errno;
    }
    if (err == 0 && !RetryFsync(out)) err = errno;
    if (RetryClose(out) != 0 && err == 0) err = errno;
    RetryClose(in);
    if (err == 0 && std::rename(tmp.c_str(), dst.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        if (error) *error = SystemText(err);
        return false;
    }
    (void)SyncParentDirectory(dst);
    return true;
}

} // namespace

bool CopyFileReplacing(const std::string& src, const std::string& dst, std::string* error)
{
    const int in = RetryOpen(src.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (in < 0) {
        if (error) *error = SystemText(errno);
        return false;
    }
    std::vector<char> name(dst.begin(), dst.end());
    const char suffix[] = ".XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof(suffix)); // with its NUL
    const int out = ::mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) {
        if (error) *error = SystemText(errno);
        RetryClose(in);
        return false;
    }
    return CopyThroughTemporary(in, out, std::string(name.data()), dst, error);
}

bool CopyFileReplacingThrough(const std::string& src, const std::string& dst, const std::string& tmp,
                              std::string* error)
{
    const int in = RetryOpen(src.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (in < 0) {
        if (error) *error = SystemText(errno);
        return false;
    }
    // What an earlier copy left goes first; the name itself is removed,
    // never what a link there points at, and is then created anew.
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) {
        if (error) *error = SystemText(errno);
        RetryClose(in);
        return false;
    }
    const int out = RetryOpen(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PRIVATE_MODE);
    if (out < 0) {
        if (error) *error = SystemText(errno);
        RetryClose(in);
        return false;
    }
    return CopyThroughTemporary(in, out, tmp, dst, error);
}

bool SyncAndRename(const std::string& src, const std::string& dst, std::string* error)
{
    if (!SyncPath(src) || std::rename(src.c_str(), dst.c_str()) != 0) {
        if (error) *error = SystemText(errno);
        return false;
    }
    (void)SyncParentDirectory(dst);
    return true;
}

bool AddFileName(const std::string& existing, const std::string& newPath, std::string* error)
{
    if (::link(existing.c_str(), newPath.c_str()) != 0) {
        if (error) *error = SystemText(errno);
        return false;
    }
    (void)SyncParentDirectory(newPath);
    return true;
}

bool RemoveFileIfPresent(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

namespace {

// From this size on a block is looked at page by page: a damaged database
// page can make the library ask for gigabytes it then barely uses, and
// touching all of it to copy or wipe it would cost that memory for real.
constexpr size_t PAGED_BLOCK_BYTES = size_t{1} << 20;
// The kernel's page map holds one entry of 64 bits per page of the
// process; these bits say the page is in memory or swapped out.
constexpr uint64_t PAGE_PRESENT = uint64_t{1} << 63;
constexpr uint64_t PAGE_SWAPPED = uint64_t{1} << 62;
constexpr size_t PAGE_MAP_BATCH = 512;

// Calls visit(start, length) for the runs of the n bytes at block that may
// hold what someone wrote: the partial pages at both ends and every whole
// page that is in memory or swapped out. A page never touched reads as
// zero, so leaving it out changes nothing. A small block, or one whose
// page map cannot be read, is one run.
template <typename Visit>
void ForEachWrittenRun(unsigned char* block, size_t n, Visit visit)
{
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const uintptr_t page = pageSize > 0 ? static_cast<uintptr_t>(pageSize) : 4096;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + page - 1) / page * page;
    const uintptr_t last = (start + n) / page * page;
    if (n < PAGED_BLOCK_BYTES || last <= first) {
        if (n > 0) visit(block, n);
        return;
    }
    const int fd = RetryOpen("/proc/self/pagemap", O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        visit(block, n);
        return;
    }
    const auto at = [block, start](uintptr_t address) { return block + (address - start); };
    if (first > start) visit(block, first - start);
    uint64_t entries[PAGE_MAP_BATCH];
    uintptr_t runStart = 0;
    bool inRun = false;
    uintptr_t next = first;
    while (next < last) {
        const size_t count = std::min<uintptr_t>(PAGE_MAP_BATCH, (last - next) / page);
        const off_t offset = static_cast<off_t>(next / page * sizeof(uint64_t));
        ssize_t got;
        do {
            got = ::pread(fd, entries, count * sizeof(uint64_t), offset);
        } while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(count * sizeof(uint64_t))) break; // the rest counts as written
        for (size_t i = 0; i < count; ++i) {
            const uintptr_t address = next + i * page;
            const bool held = (entries[i] & (PAGE_PRESENT | PAGE_SWAPPED)) != 0;
            if (held && !inRun) {
                runStart = address;
                inRun = true;
            } else if (!held && inRun) {
                visit(at(runStart), address - runStart);
                inRun = false;
            }
        }
        next += count * page;
    }
    const uintptr_t tail = inRun ? runStart : next;
    if (start + n > tail) visit(at(tail), start + n - tail);
    RetryClose(fd);
}

} // namespace

void* AllocZeroed(size_t size) { return std::calloc(1, size == 0 ? 1 : size); }

void* ReallocZeroed(void* block, size_t size)
{
    if (block == nullptr) return AllocZeroed(size);
    void* grown = AllocZeroed(size);
    if (grown == nullptr) return nullptr; // the old block stays, as realloc(3) leaves it
    const size_t old = ::malloc_usable_size(block);
    unsigned char* from = static_cast<unsigned char*>(block);
    unsigned char* to = static_cast<unsigned char*>(grown);
    // The new block is zeroed: only what was written needs copying.
    ForEachWrittenRun(from, old < size ? old : size,
                      [from, to](unsigned char* run, size_t length) { std::memcpy(to + (run - from), run, length); });
    FreeWiped(block);
    return grown;
}

void FreeWiped(void* block)
{
    if (block == nullptr) return;
    // explicit_bzero: the compiler may not drop the wipe before free.
    ForEachWrittenRun(static_cast<unsigned char*>(block), ::malloc_usable_size(block),
                      [](unsigned char* run, size_t length) { ::explicit_bzero(run, length); });
    std::free(block);
}

} // namespace compat
