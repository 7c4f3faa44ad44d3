#include <rpc/cookie.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <boost/filesystem/operations.hpp>

#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strencodings.h>
#include <support/cleanse.h>

namespace {

const char* const COOKIE_USER = "__cookie__";
const char* const DEFAULT_COOKIE_FILE = ".cookie";

// Set once this run has written the cookie file; only then does shutdown
// remove it (a file that another process wrote stays).
std::atomic<bool> g_cookieWritten{false};

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

boost::filesystem::path AuthCookiePath(bool temporary)
{
    std::string name = g_argStore.GetStrArg("-rpccookiefile", DEFAULT_COOKIE_FILE);
    if (temporary) name += ".tmp";
    boost::filesystem::path path(name);
    if (!path.is_absolute()) path = DataDirectory(true) / path;
    return path;
}

bool CreateAuthCookie(std::string* cookie)
{
    unsigned char secret[32];
    FillRandomBytes(secret, sizeof(secret));
    std::string text = std::string(COOKIE_USER) + ":" + HexEncode(secret, secret + sizeof(secret));
    CleanseMemory(secret, sizeof(secret));

    const boost::filesystem::path tempPath = AuthCookiePath(true);
    const boost::filesystem::path finalPath = AuthCookiePath(false);

    // A leftover temporary file (or a link planted in its place) is removed,
    // and the new one must be ours: created here, never followed.
    if (::unlink(tempPath.c_str()) != 0 && errno != ENOENT) {
        LogMessage("Unable to open cookie authentication file %s for writing\n", tempPath.string());
        return false;
    }
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        LogMessage("Unable to open cookie authentication file %s for writing\n", tempPath.string());
        return false;
    }
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        LogMessage("Unable to write cookie authentication file %s\n", tempPath.string());
        ::unlink(tempPath.c_str());
        return false;
    }
    if (!ReplaceFileByRename(tempPath, finalPath)) {
        LogMessage("Unable to rename cookie authentication file %s to %s\n", tempPath.string(), finalPath.string());
        return false;
    }
    g_cookieWritten = true;
    LogMessage("Generated RPC authentication cookie %s\n", finalPath.string());
    if (cookie != nullptr) *cookie = text;
    CleanseMemory(text.data(), text.size());
    return true;
}

bool ReadAuthCookie(std::string* cookie)
{
    std::ifstream file(AuthCookiePath(false).string(), std::ios::binary);
    if (!file.is_open()) return false;
    std::string line;
    std::getline(file, line);
    if (cookie != nullptr) *cookie = line;
    return true;
}

void DeleteAuthCookie()
{
    if (!g_cookieWritten.exchange(false)) return;
    try {
        boost::filesystem::remove(AuthCookiePath(false));
    } catch (const boost::filesystem::filesystem_error& e) {
        LogMessage("%s: Unable to remove random auth cookie file: %s\n", "DeleteAuthCookie", e.what());
    }
}
