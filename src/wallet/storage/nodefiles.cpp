#include <wallet/storage/nodefiles.h>

#include <compat/privatefiles.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <wallet/storage/dirnames.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

namespace walletdir {

namespace {

namespace fs = boost::filesystem;

std::mutex g_nodeKeptMutex;
std::vector<NodeKeptPath> g_nodeKept; // guarded by g_nodeKeptMutex

// Whether a and b are one existing file or folder; false when either is missing.
bool SameEntry(const fs::path& a, const fs::path& b)
{
    boost::system::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Whether path, which need not exist, has the name of kept in kept's folder.
bool SameName(const fs::path& path, const fs::path& kept)
{
    return path.filename() == kept.filename() && SameEntry(path.parent_path(), kept.parent_path());
}

// Whether the wallet directory dir's lock is taken by an open of it other
// than this process's own: another program runs on that directory. Only
// looks (F_OFD_GETLK): a program starting on it meanwhile gets its lock.
bool WalletDirectoryHeldElsewhere(const fs::path& dir)
{
    const fs::path lockPath = dir / walletdir::LOCK_FILE;
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool taken = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return taken && !HoldsDirectoryLock(dir, walletdir::LOCK_FILE);
}

// Whether path is a regular file of the wallet database's kind (a B-tree's
// magic in its first page, in either byte order).
bool IsWalletDatabaseFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char head[16] = {};
    const bool whole = ::pread(fd, head, sizeof(head), 0) == static_cast<ssize_t>(sizeof(head));
    ::close(fd);
    if (!whole) return false;
    static const unsigned char little[4] = {0x62, 0x31, 0x05, 0x00};
    static const unsigned char big[4] = {0x00, 0x05, 0x31, 0x62};
    return std::equal(little, little + 4, head + 12) || std::equal(big, big + 4, head + 12);
}

// Why target (resolved) is kept by another program's wallet directory:
// a wallet file or the lock or log directly in it, or anything in its log
// folder; empty when neither.
std::string HeldWalletDirectoryReason(const fs::path& target)
{
    const std::string held = "a wallet directory that another running program holds";
    const fs::path folder = target.parent_path();
    if (folder.empty()) return std::string();
    if (WalletDirectoryHeldElsewhere(folder)) {
        const std::string name = target.filename().string();
        if (name == walletdir::LOCK_FILE) return "is the lock file of " + held;
        if (name == walletdir::LIBRARY_LOG) return "is the database library's log of " + held;
        if (name == walletdir::LOG_FOLDER) return "is the folder of the database logs of " + held;
        boost::system::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(target, ec)) && IsWalletDatabaseFile(target)) {
            return "is a wallet file of " + held;
        }
        return std::string();
    }
    // In the log folder, or in the folder of one file's environment in it.
    for (fs::path logs = folder; !logs.empty() && logs != logs.root_path(); logs = logs.parent_path()) {
        if (logs.filename() == walletdir::LOG_FOLDER) {
            if (WalletDirectoryHeldElsewhere(logs.parent_path())) {
                return "lies in " + logs.string() + ", the folder of the database logs of " + held;
            }
            break;
        }
        if (logs != folder) break;
    }
    return std::string();
}

} // namespace

void AddEveryNetworksWalletFiles(std::vector<NodeKeptPath>& kept, const fs::path& base,
                                 const std::vector<std::string>& walletNames, const fs::path& ownDir)
{
    for (const char* chain : {CHAIN_NAME_MAIN, CHAIN_NAME_TEST, CHAIN_NAME_REGTEST}) {
        const fs::path netDir = base / CreateBaseChainParams(chain)->DataDir();
        const std::string of = std::string(" of the ") + chain + " network";
        for (const fs::path& dir : {netDir, netDir / "wallets"}) {
            if (!ownDir.empty() && (dir == ownDir || SameEntry(dir, ownDir))) continue;
            std::vector<std::string> seen;
            for (const std::string& name : walletNames) {
                if (name.empty() || name == "." || name == ".." || fs::path(name).filename().string() != name) continue;
                if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
                seen.push_back(name);
                kept.push_back({dir / name, "a wallet file" + of, false});
            }
            kept.push_back({dir / walletdir::LOCK_FILE, "the lock file of a wallet directory" + of, false});
            kept.push_back({dir / walletdir::LIBRARY_LOG, "the database library's log of a wallet directory" + of, false});
            kept.push_back({dir / walletdir::LOG_FOLDER, "the folder of the database logs of a wallet directory" + of, true});
        }
    }
}

void AddOtherNetworksNodeFiles(std::vector<NodeKeptPath>& kept, const fs::path& base, const fs::path& netDir)
{
    const size_t own = kept.size();
    for (const char* chain : {CHAIN_NAME_MAIN, CHAIN_NAME_TEST, CHAIN_NAME_REGTEST}) {
        // As the data directory names its network folder (main's adds nothing).
        fs::path other = base;
        other /= CreateBaseChainParams(chain)->DataDir();
        if (other == netDir) continue;
        for (size_t i = 0; i < own; ++i) {
            const NodeKeptPath& entry = kept[i];
            if (entry.path.parent_path() != netDir) continue;
            kept.push_back({other / entry.path.filename(), entry.what + " on the " + chain + " network", entry.folder});
        }
    }
}

void SetNodeKeptPaths(std::vector<NodeKeptPath> paths)
{
    std::lock_guard<std::mutex> lock(g_nodeKeptMutex);
    g_nodeKept = std::move(paths);
}

std::vector<NodeKeptPath> NodeKeptPaths()
{
    std::lock_guard<std::mutex> lock(g_nodeKeptMutex);
    return g_nodeKept;
}

std::string NodeKeptReason(const std::string& path)
{
    const std::vector<NodeKeptPath> kept = NodeKeptPaths();
    for (const NodeKeptPath& entry : kept) {
        if (compat::IsSameFile(path, entry.path.string())) return "is " + entry.what;
    }

    // The target resolved: itself when it exists (a link followed), else
    // its resolved folder and its name.
    boost::system::error_code ec;
    fs::path target = fs::absolute(fs::path(path), ec);
    if (ec) return std::string();
    const std::string name = target.filename().string();
    if (fs::exists(target, ec) || name.empty() || name == "." || name == "..") {
        target = fs::canonical(target, ec);
        if (ec) return std::string();
    } else {
        const fs::path folder = fs::canonical(target.parent_path(), ec);
        if (ec) return std::string();
        target = folder / name;
    }

    for (const NodeKeptPath& entry : kept) {
        if (SameName(target, entry.path)) return "is " + entry.what;
        if (!entry.folder) continue;
        for (fs::path up = target.parent_path(); !up.empty(); up = up.parent_path()) {
            if (SameEntry(up, entry.path)) return "lies in " + entry.path.string() + ", " + entry.what;
            if (up == up.root_path()) break;
        }
    }
    return HeldWalletDirectoryReason(target);
}

} // namespace walletdir
