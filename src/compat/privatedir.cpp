/*
 * Judges a directory by its current owner and mode bits, and accepts the one named in the
 * environment only if it passes.
 */
#include <compat/privatedir.h>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

namespace compat {

bool IsPrivateDirectory(const std::string& path)
{
    if (path.empty()) return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    // 0700 passes; 0750 fails on its group bits.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// One byte stays free for the terminating NUL: a 108-byte sun_path gives 107.
size_t LocalSocketPathLimit() { return sizeof(sockaddr_un{}.sun_path) - 1; }

std::string PrivateRuntimeDirectory()
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || dir[0] != '/') return std::string();
    return IsPrivateDirectory(dir) ? std::string(dir) : std::string();
}

} // namespace compat
