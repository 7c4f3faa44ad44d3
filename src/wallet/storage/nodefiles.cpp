#include <wallet/storage/nodefiles.h>

#include <compat/privatefiles.h>
#include <util/chainparamsbase.h>

#include <mutex>
#include <utility>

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

} // namespace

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
    if (kept.empty()) return std::string();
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
    return std::string();
}

} // namespace walletdir
