#include <util/datadir.h>

#include <compat/filelock.h>
#include <compat/files.h>
#include <compat/paths.h>
#include <compat/privatefiles.h>
#include <compat/process.h>
#include <compat/threadname.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/logging.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <map>
#include <mutex>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

namespace fs = boost::filesystem;

const char* const DEFAULT_DATA_DIR_NAME = ".yeltcoin";

namespace {

// Guards the two cached paths. Recursive, and taken before the option
// store's lock (DataDirectory reads "-datadir" while holding it).
std::recursive_mutex g_dataDirLock;
fs::path g_dataDirPath;    // empty: not computed yet
fs::path g_netDataDirPath; // empty: not computed yet

// Guards the held directory locks; the map owns them, so each is held until
// its entry goes away.
std::mutex g_directoryLocksMutex;
std::map<std::string, compat::FileLock> g_directoryLocks;

const int64_t g_startupTime = CurrentTimeSeconds();

// Credit lines of the about box and licence text.
const char* const CREDIT_TEMPLATE = "The %s developers";
const char* const CLIENT_DISPLAY_NAME = "Yeltcoin Core";

// The map key of a lock file: the resolved directory joined with the name,
// so that a symlinked route to a directory finds the lock this process
// already holds instead of conflicting with it.
std::string LockKey(const fs::path& dir, const std::string& lockName)
{
    boost::system::error_code ec;
    const fs::path resolved = fs::canonical(dir, ec);
    return ((ec ? dir : resolved) / lockName).string();
}

} // namespace

fs::path DefaultDataDirectory()
{
    const std::string home = compat::HomeDirectory();
    if (home.empty()) {
        LogMessage("No home directory found, using a data directory relative to the working directory.\n");
        return fs::path(DEFAULT_DATA_DIR_NAME);
    }
    return fs::path(home) / DEFAULT_DATA_DIR_NAME;
}

fs::path DataDirectory(bool netSpecific)
{
    std::lock_guard<std::recursive_mutex> lock(g_dataDirLock);
    fs::path& cached = netSpecific ? g_netDataDirPath : g_dataDirPath;
    if (!cached.empty()) return cached;

    fs::path path;
    if (g_argStore.HasArg("-datadir")) {
        path = fs::system_complete(fs::path(g_argStore.GetStrArg("-datadir", "")));
        boost::system::error_code ec;
        if (!fs::is_directory(path, ec)) {
            // Not cached, so a corrected option is seen on the next call.
            cached.clear();
            return fs::path();
        }
    } else {
        path = DefaultDataDirectory();
    }
    if (netSpecific) path /= GetGlobalBaseParams().DataDir();

    if (fs::create_directories(path)) {
        // First run: the wallets live in their own folder.
        fs::create_directories(path / "wallets");
    }
    cached = path;
    return path;
}

void ClearDataDirectoryCache()
{
    std::lock_guard<std::recursive_mutex> lock(g_dataDirLock);
    g_dataDirPath.clear();
    g_netDataDirPath.clear();
}

bool AcquireDirectoryLock(const fs::path& dir, const std::string& lockName, bool probeOnly, std::string* failure)
{
    if (failure != nullptr) failure->clear();
    std::lock_guard<std::mutex> lock(g_directoryLocksMutex);
    const fs::path lockPath = dir / lockName;
    const std::string key = LockKey(dir, lockName);
    if (g_directoryLocks.count(key) != 0) return true;

    // A failure here shows up as an open error in TryLock below, reported
    // with the reason the file could not be made.
    std::string createError;
    if (!compat::TouchFile(lockPath.string())) {
        createError = std::string("cannot create ") + lockPath.string() + ": " + std::strerror(errno);
    }

    compat::FileLock fileLock;
    std::string error;
    const compat::FileLockResult result = fileLock.TryLock(lockPath.string(), &error);
    if (result == compat::FileLockResult::Failed && !createError.empty()) error = createError;
    switch (result) {
    case compat::FileLockResult::HeldElsewhere:
        return false;
    case compat::FileLockResult::Failed:
        if (failure != nullptr) {
            *failure = FormatStringS("Error while attempting to lock directory %s: %s", dir.string(), error);
        }
        return ReportError("Error while attempting to lock directory %s: %s", dir.string(), error.c_str());
    case compat::FileLockResult::Locked:
        // A probe lets fileLock go at the end of this scope.
        if (!probeOnly) g_directoryLocks.emplace(key, std::move(fileLock));
        return true;
    }
    return false;
}

bool HoldsDirectoryLock(const fs::path& dir, const std::string& lockName)
{
    std::lock_guard<std::mutex> lock(g_directoryLocksMutex);
    if (g_directoryLocks.count(LockKey(dir, lockName)) != 0) return true;
    // The same lock file under another name (a second mount of its folder).
    const std::string path = (dir / lockName).string();
    for (const auto& held : g_directoryLocks) {
        if (compat::IsSameFile(held.first, path)) return true;
    }
    return false;
}

void ReleaseAllDirectoryLocks()
{
    std::lock_guard<std::mutex> lock(g_directoryLocksMutex);
    g_directoryLocks.clear();
}

fs::path DebugLogFilePath()
{
    const fs::path p(g_argStore.GetStrArg("-debuglogfile", "debug.log"));
    if (p.is_absolute()) return p;
    return DataDirectory(true) / p;
}

FILE* OpenPathFile(const fs::path& path, const char* mode)
{
    return compat::OpenFileCloexec(path.string(), mode);
}

FILE* ReopenPathFile(const fs::path& path, const char* mode, FILE* stream)
{
    return compat::ReopenFileCloexec(path.string(), mode, stream);
}

bool ReplaceFileByRename(const fs::path& src, const fs::path& dst)
{
    return compat::RenameReplace(src.string(), dst.string());
}

bool MakeDirectories(const fs::path& path)
{
    try {
        return fs::create_directories(path);
    } catch (const fs::filesystem_error&) {
        boost::system::error_code ec;
        if (!fs::is_directory(path, ec)) throw;
    }
    return false;
}

bool FlushFileToDisk(FILE* stream)
{
    return compat::FlushToDisk(stream);
}

bool SetFileLength(FILE* stream, uint32_t length)
{
    return compat::TruncateFile(stream, length);
}

void PreallocateFileRange(FILE* stream, uint32_t offset, uint32_t length)
{
    // The end is computed in 64 bits: a range may end just past 4 GiB.
    (void)compat::AllocateFileRange(stream, static_cast<uint64_t>(offset), static_cast<uint64_t>(length));
}

int RaiseOpenFileLimit(int wanted)
{
    return compat::RaiseFileDescriptorLimit(wanted);
}

void runCommand(const std::string& command)
{
    if (command.empty()) return;
    const int status = compat::RunShellCommand(command);
    if (status != 0) LogMessage("runCommand error: system(%s) returned %d\n", command, status);
}

void SetThreadLabel(const std::string& name)
{
    compat::SetThreadName(name);
}

int CountPhysicalCores()
{
    return static_cast<int>(boost::thread::physical_concurrency());
}

int64_t StartupTimeSeconds()
{
    return g_startupTime;
}

void ImbuePathLocale()
{
    // A locale the environment names but the system has not generated
    // (LANG, LC_ALL or LC_NUMERIC passed on by a remote login) cannot be
    // made, and everything that makes the default locale would throw: the
    // whole process runs in the C locale instead.
    try {
        (void)std::locale("");
    } catch (const std::runtime_error&) {
        ::setenv("LC_ALL", "C", 1);
        (void)std::setlocale(LC_ALL, "C");
    }
    // Creating the conversion locale once here keeps worker threads from
    // racing to create it on their first path conversion.
    const std::locale previous = fs::path::imbue(std::locale::classic());
    fs::path::imbue(previous);
}

bool InitSocketLibrary()
{
    return compat::IgnoreBrokenPipeSignal();
}

std::string DeveloperCreditText(const std::string& prefix)
{
    // One line only: every line of this code base was written here.
    return prefix + FormatStringS(TranslateString(CREDIT_TEMPLATE), TranslateString(CLIENT_DISPLAY_NAME));
}
