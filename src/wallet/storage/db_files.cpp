// Whole-file work on wallet files: the wallet directory, the start-up checks,
// backup, rewrite, recovery from a salvage and the periodic flush.
#include <wallet/storage/db.h>
#include <wallet/storage/dirnames.h>
#include <wallet/storage/nodefiles.h>

#include <compat/privatefiles.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/shutdown.h>

#include <db_cxx.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <numeric>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

namespace {

namespace fs = boost::filesystem;

std::atomic<bool> fFlushTaskBusy{false};

// Why the last recovery on this thread wrote nothing although it found
// records, for the start-up check that ran it (VerifyDatabaseFile).
thread_local std::string t_recoveryRefusal;
// Why the last recovery on this thread could not write its new file (the system's words).
thread_local std::string t_recoveryWriteFailure;
// The last recovery on this thread kept its original as the only copy of
// what the new file lacks (CSalvageRules::Original::KEEP_ONLY_COPY).
thread_local std::string t_originalNote;

// How often a wait for a file that is in use looks again.
constexpr int64_t WAIT_FOR_IDLE_STEP_MILLIS = 100;

// A backup is written under the target's name with this added, then renamed.
const char* const BACKUP_TEMPORARY_SUFFIX = ".partial";
// A rewrite, and a recovery, build the new file under the wallet's name
// with this added.
const char* const REWRITE_TEMPORARY_SUFFIX = ".rewrite";
// The library creates a file under its name with this put before it, then
// renames it into place.
const char* const LIBRARY_TEMPORARY_PREFIX = "__db.";
// A salvage keeps the original of a damaged file as "<file>.<seconds>.bak".
const char* const SALVAGE_ORIGINAL_SUFFIX = ".bak";
// The longest wallet name whose every companion fits a file name of 255
// bytes: "__db.<name>.rewrite" and "<name>.<seconds>.bak" (ten digits until
// the year 2286).
constexpr size_t WALLET_FILE_NAME_MAX = 240;

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "database", or "database.<digits>.bak", where the environment moves logs
// it cannot replay.
bool IsLogFolderName(const std::string& name)
{
    return name == walletdir::LOG_FOLDER || walletdir::IsMovedAsideLogFolder(name);
}

// "<name>.<digits>.bak": the original of a damaged file a salvage kept,
// which no later start makes again.
bool IsSalvageOriginalName(const std::string& name)
{
    if (!EndsWith(name, SALVAGE_ORIGINAL_SUFFIX)) return false;
    const std::string stem = name.substr(0, name.size() - std::strlen(SALVAGE_ORIGINAL_SUFFIX));
    const size_t dot = stem.rfind('.');
    return dot != std::string::npos && dot > 0 && AllDigits(stem.substr(dot + 1));
}

// Names of files the wallets and the library make and remove beside the
// wallet files (the library's region files are "__db.001" and on). The
// library's prefix is matched without its dot, since a backup to "__db"
// would write its temporary "__db.partial".
bool IsTemporaryName(const std::string& name)
{
    const std::string libraryStem(LIBRARY_TEMPORARY_PREFIX, std::strlen(LIBRARY_TEMPORARY_PREFIX) - 1);
    return EndsWith(name, REWRITE_TEMPORARY_SUFFIX) || EndsWith(name, BACKUP_TEMPORARY_SUFFIX) ||
           name.rfind(libraryStem, 0) == 0;
}

// The directory as the two start-up messages show it: in double quotes, with
// '&' put before every '"' and '&' inside.
std::string QuotedPath(const fs::path& dir)
{
    std::string quoted = "\"";
    for (const char c : dir.string()) {
        if (c == '"' || c == '&') quoted.push_back('&');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// What a crash left of a temporary the rewrite or the salvage builds outside
// the environment. The library makes a new file under "__db.<name>" beside it
// and renames it into place; a leftover of that makes every later create of
// the name wait for it a hundred seconds and then fail.
void RemoveUnfinishedTemporary(const std::string& path)
{
    (void)compat::RemoveFileIfPresent(path);
    const fs::path file(path);
    (void)compat::RemoveFileIfPresent((file.parent_path() / (LIBRARY_TEMPORARY_PREFIX + file.filename().string())).string());
}

bool MatchesPrefix(const CDataStream& key, const std::string& prefix)
{
    const size_t n = std::min(key.size(), prefix.size());
    return std::memcmp(key.data(), prefix.data(), n) == 0;
}

bool IsVersionKey(const CDataStream& key)
{
    static const char kind[] = "\x07version";
    return key.size() >= 8 && std::memcmp(key.data(), kind, 8) == 0;
}

// Copies every record of source into target, without the ones under
// skipPrefix and with "version" set to the client version. Any failure of
// the library ends the copy with false.
bool CopyRecords(CDB& source, Db& target, const std::optional<std::string>& skipPrefix)
{
    Dbc* cursor = source.OpenCursor();
    if (cursor == nullptr) return false;
    bool ok = true;
    while (true) {
        CDataStream key(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        const int ret = source.ReadCursorRecord(cursor, key, value);
        if (ret == DB_NOTFOUND) break;
        if (ret != 0) {
            ok = false;
            break;
        }
        if (skipPrefix && MatchesPrefix(key, *skipPrefix)) continue;
        if (IsVersionKey(key)) {
            value.clear();
            value << CLIENT_VERSION_NUMBER;
        }
        Dbt dbKey(key.data(), static_cast<uint32_t>(key.size()));
        Dbt dbValue(value.data(), static_cast<uint32_t>(value.size()));
        if (target.put(nullptr, &dbKey, &dbValue, DB_NOOVERWRITE) != 0) {
            ok = false;
            break;
        }
    }
    CDB::CloseCursor(cursor);
    return ok;
}

} // namespace

std::string walletdir::FreeOriginalName(const fs::path& dir, const std::string& file)
{
    boost::system::error_code ec;
    int64_t seconds = CurrentTimeSeconds();
    std::string name = FormatString("%s.%d%s", file, seconds, SALVAGE_ORIGINAL_SUFFIX);
    while (fs::exists(fs::symlink_status(dir / name, ec)) ||
           fs::exists(fs::symlink_status(dir / (name + BACKUP_TEMPORARY_SUFFIX), ec))) {
        name = FormatString("%s.%d%s", file, ++seconds, SALVAGE_ORIGINAL_SUFFIX);
    }
    return name;
}

std::unique_lock<std::recursive_mutex> CDBEnv::WaitForIdleFile(const std::string& file, bool& detached)
{
    detached = false;
    while (true) {
        std::unique_lock<std::recursive_mutex> lock(csEnv);
        const auto it = mapFileUseCount.find(file);
        if (it == mapFileUseCount.end() || it->second == 0) {
            CloseCachedDb(file);
            detached = CheckpointFile(file);
            mapFileUseCount.erase(file);
            return lock;
        }
        lock.unlock();
        // RPC workers, the console and the GUI thread wait here too: none
        // of them is a thread a stop interrupts, so the stop is asked for
        // on every round.
        if (IsShutdownRequested()) {
            LogMessage("%s is still in use and the node is stopping: not waiting for it any longer\n", file);
            return lock;
        }
        SleepMillis(WAIT_FOR_IDLE_STEP_MILLIS);
    }
}

fs::path GetWalletDirectory()
{
    boost::system::error_code ec;
    if (g_argStore.HasArg("-walletdir")) {
        const fs::path dir(g_argStore.GetStrArg("-walletdir", ""));
        if (!fs::is_directory(dir, ec)) return fs::path();
        return dir;
    }
    const fs::path data = DataDirectory(true);
    if (fs::is_directory(data / "wallets", ec)) return data / "wallets";
    return data;
}

bool CWalletDBFile::FlushEnv(bool shutdown, std::string* reason)
{
    if (pEnv == nullptr || pEnv->Flush(shutdown)) return true;
    if (reason != nullptr) *reason = pEnv->LastFailure();
    return false;
}

bool CWalletDBFile::PeriodicFlushFile()
{
    if (pEnv == nullptr) return true;
    std::unique_lock<std::recursive_mutex> lock(pEnv->csEnv, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    int inUse = 0;
    for (const auto& entry : pEnv->mapFileUseCount) inUse += entry.second;
    if (inUse != 0) return false;
    boost::this_thread::interruption_point();
    if (pEnv->mapFileUseCount.count(strFile) == 0) return false;

    LogCategoryMessage(LogCategory::Db, "Flushing %s\n", strFile);
    const int64_t start = CurrentTimeMillis();
    pEnv->CloseCachedDb(strFile);
    if (!pEnv->CheckpointFile(strFile)) {
        LogMessage("Flushing %s: the file could not be detached from the database logs\n", strFile);
    }
    pEnv->mapFileUseCount.erase(strFile);
    LogCategoryMessage(LogCategory::Db, "Flushed %s %dms\n", strFile, CurrentTimeMillis() - start);
    return true;
}

CWalletDBFile::CWalletDBFile(CDBEnv* env, std::string file) : pEnv(env), strFile(std::move(file))
{
    if (pEnv == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(pEnv->csEnv);
    ++pEnv->m_walletFileUsers[strFile];
}

CWalletDBFile::~CWalletDBFile()
{
    ForgetWriteOutUnconfirmed();
    if (pEnv == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(pEnv->csEnv);
    const auto it = pEnv->m_walletFileUsers.find(strFile);
    if (it != pEnv->m_walletFileUsers.end() && --it->second <= 0) pEnv->m_walletFileUsers.erase(it);
}

std::string CWalletDBFile::RefusedTarget(const std::string& path) const
{
    const auto refuse = [&path](const std::string& why) { return "The destination " + path + " " + why; };
    // The node's own files and folders, whatever this wallet's storage.
    const std::string nodeReason = walletdir::NodeKeptReason(path);
    if (!nodeReason.empty()) return refuse(nodeReason);
    if (pEnv == nullptr) return std::string();
    std::lock_guard<std::recursive_mutex> lock(pEnv->csEnv);
    if (pEnv->fInMemoryEnv || pEnv->strEnvDir.empty()) return std::string();
    const fs::path dir(pEnv->strEnvDir);
    const auto fileOfWallet = [this](const std::string& file) {
        return file == strFile ? std::string("is the wallet file itself") : "is the file of the wallet " + file;
    };
    const std::string lockText = "is the lock file of the wallet directory";
    const std::string logText = "is the database library's log of the wallet directory";

    // An existing file under any of its names.
    for (const auto& entry : pEnv->m_walletFileUsers) {
        if (compat::IsSameFile(path, (dir / entry.first).string())) return refuse(fileOfWallet(entry.first));
    }
    if (compat::IsSameFile(path, (dir / walletdir::LOCK_FILE).string())) return refuse(lockText);
    if (compat::IsSameFile(path, (dir / walletdir::LIBRARY_LOG).string())) return refuse(logText);

    // A new or existing file by the directory it lies in, resolved: the
    // wallet directory itself, a folder in it, or neither.
    boost::system::error_code ec;
    fs::path target = fs::absolute(fs::path(path), ec);
    if (ec) return std::string();
    std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") {
        target = fs::canonical(target, ec);
        if (ec) return std::string();
        name = target.filename().string();
    }
    // Nothing is written under a directory that is not there.
    fs::path folder = fs::canonical(target.parent_path(), ec);
    if (ec) return std::string();
    // The entry of the wallet directory that is the target or holds it.
    std::string entry = name;
    bool direct = true;
    while (!fs::equivalent(folder, dir, ec)) {
        const fs::path up = folder.parent_path();
        if (up.empty() || up == folder) return std::string();
        entry = folder.filename().string();
        direct = false;
        folder = up;
    }
    if (!direct) {
        if (!IsLogFolderName(entry)) return std::string();
        return refuse("lies in " + (dir / entry).string() + ", the folder of the wallet directory's database logs");
    }
    if (pEnv->m_walletFileUsers.count(name) != 0) return refuse(fileOfWallet(name));
    if (name == walletdir::LOCK_FILE) return refuse(lockText);
    if (name == walletdir::LIBRARY_LOG) return refuse(logText);
    if (IsLogFolderName(name)) return refuse("is the folder of the wallet directory's database logs");
    if (IsTemporaryName(name)) {
        return refuse("has the name of a temporary file of the wallets or the database library in the wallet "
                      "directory");
    }
    if (IsSalvageOriginalName(name)) {
        return refuse("has the name under which a salvage keeps the original of a damaged wallet file");
    }
    return std::string();
}

bool CWalletDBFile::BackupTo(const std::string& dest, std::string* reason) { return CopyOut(dest, false, reason); }

bool CWalletDBFile::KeepOriginal(std::string& name, std::string* reason)
{
    name.clear();
    if (pEnv == nullptr || pEnv->fInMemoryEnv || pEnv->strEnvDir.empty()) {
        if (reason != nullptr) *reason = "The wallet has no file";
        return false;
    }
    const fs::path dir(pEnv->strEnvDir);
    const std::string candidate = walletdir::FreeOriginalName(dir, strFile);
    if (!CopyOut((dir / candidate).string(), true, reason)) return false;
    name = candidate;
    return true;
}

bool CWalletDBFile::CopyOut(const std::string& dest, bool keptOriginal, std::string* reason)
{
    const auto fail = [reason](const std::string& why) {
        if (reason != nullptr) *reason = why;
        return false;
    };
    if (pEnv == nullptr) return fail("The wallet has no file");
    bool detached = false;
    const auto lock = pEnv->WaitForIdleFile(strFile, detached);
    // The wait ends early at a shutdown request, with the file still in use.
    if (!lock.owns_lock()) return fail("The node is shutting down");

    const fs::path source = fs::path(pEnv->strEnvDir) / strFile;
    fs::path target(dest);
    boost::system::error_code ec;
    if (fs::is_directory(target, ec)) target /= strFile;

    std::string error;
    // By device and inode: a second name or a link of the wallet file is
    // the wallet file too.
    if (compat::IsSameFile(source.string(), target.string(), &error)) {
        LogMessage("cannot backup to wallet source file %s\n", target.string());
        return fail("The destination " + target.string() + " is the wallet file itself");
    }
    // Nor any other file the wallet directory's storage uses: another
    // wallet's file, its logs, the directory's lock.
    const std::string refused = keptOriginal ? std::string() : RefusedTarget(target.string());
    if (!refused.empty()) {
        LogMessage("cannot backup: %s\n", refused);
        return fail(refused);
    }
    // The copy is renamed over the target, which would put it in place of
    // a device node, a pipe or a socket, and of a link instead of what the
    // link names: only a new name or a regular file is replaced.
    const char* kind = nullptr;
    switch (fs::symlink_status(target, ec).type()) {
    case fs::directory_file: kind = "a directory"; break;
    case fs::symlink_file: kind = "a symbolic link"; break;
    case fs::block_file:
    case fs::character_file: kind = "a device"; break;
    case fs::fifo_file: kind = "a named pipe"; break;
    case fs::socket_file: kind = "a socket"; break;
    case fs::type_unknown: kind = "an unknown kind of file"; break;
    default: break; // missing, a regular file, or unreadable (the copy then says why)
    }
    if (kind != nullptr) {
        LogMessage("cannot backup to %s: it is %s, not a regular file\n", target.string(), kind);
        return fail("The destination " + target.string() + " is " + kind + ", not a regular file");
    }
    if (error.empty() && !detached) error = "the file could not be detached from the database logs";
    // One temporary name per target: a copy cut short by a crash is removed
    // by the next backup to the same target instead of staying for good.
    const std::string temporary = target.string() + BACKUP_TEMPORARY_SUFFIX;
    if (error.empty() && compat::CopyFileReplacingThrough(source.string(), target.string(), temporary, &error)) {
        LogMessage("copied %s to %s\n", strFile, target.string());
        return true;
    }
    LogMessage("error copying %s to %s - %s\n", strFile, target.string(), error);
    return fail("Copying to " + target.string() + " failed: " + error);
}

bool CWalletDBFile::RewriteFile(const std::optional<std::string>& skipPrefix) { return CDB::Rewrite(*this, skipPrefix); }

bool CWalletDBFile::RewriteFileAndWipeEnvironment() { return CDB::Rewrite(*this, std::nullopt, true); }

bool CDB::Rewrite(CWalletDBFile& dbFile, const std::optional<std::string>& skipPrefix, bool wipeEnvironment)
{
    if (dbFile.pEnv == nullptr) return true;
    if (dbFile.WritesRefused()) return false;
    CDBEnv& env = *dbFile.pEnv;
    const std::string& file = dbFile.strFile;
    bool detached = false;
    // From now on csEnv is held, so that no handle opens before the wipe.
    const auto lock = env.WaitForIdleFile(file, detached);
    if (!lock.owns_lock()) {
        LogMessage("CDB::Rewrite: %s was not rewritten\n", file);
        return false;
    }

    LogMessage("CDB::Rewrite: Rewriting %s...\n", file);
    const std::string tempName = file + REWRITE_TEMPORARY_SUFFIX;
    CDB source(dbFile, "r", true);
    bool success = true;

    if (env.fInMemoryEnv) {
        // Named databases in memory: built beside the original, then swapped
        // in with the environment's own remove and rename.
        Db target(env.pDbEnv.get(), DB_CXX_NO_EXCEPTIONS);
        DbMpoolFile* mpf = target.get_mpf();
        if (mpf == nullptr || mpf->set_flags(DB_MPOOL_NOFILE, 1) != 0 ||
            target.open(nullptr, nullptr, tempName.c_str(), DB_BTREE, DB_CREATE, 0) != 0) {
            LogMessage("CDB::Rewrite: Can't create database file %s\n", tempName);
            success = false;
        }
        if (success) success = CopyRecords(source, target, skipPrefix);
        if (success) {
            source.CloseHandle();
            env.CloseCachedDb(file);
        }
        if (target.close(0) != 0) success = false;
        if (success) {
            success = env.pDbEnv->dbremove(nullptr, nullptr, file.c_str(), DB_AUTO_COMMIT) == 0;
            success = env.pDbEnv->dbrename(nullptr, nullptr, tempName.c_str(), file.c_str(), DB_AUTO_COMMIT) == 0 &&
                      success;
        }
        if (!success) LogMessage("CDB::Rewrite: Failed to rewrite database file %s\n", tempName);
        return success;
    }

    // On disk the new file is built outside the environment (nothing of it
    // reaches the logs) and renamed over the original once it is complete
    // and synced: the wallet's name never stands for a part of a file.
    const std::string dir = env.strEnvDir;
    const std::string tempPath = (fs::path(dir) / tempName).string();
    const std::string targetPath = (fs::path(dir) / file).string();
    RemoveUnfinishedTemporary(tempPath);
    {
        Db target(nullptr, DB_CXX_NO_EXCEPTIONS);
        // Its errors (a full disk) belong in the directory's log, not on the console.
        if (env.m_errorFile != nullptr) target.set_errfile(env.m_errorFile);
        if (target.open(nullptr, tempPath.c_str(), WALLET_DATABASE_NAME, DB_BTREE, DB_CREATE | DB_EXCL, 0) != 0) {
            LogMessage("CDB::Rewrite: Can't create database file %s\n", tempName);
            success = false;
        }
        if (success) success = CopyRecords(source, target, skipPrefix);
        if (success) {
            source.CloseHandle();
            env.CloseCachedDb(file);
        }
        if (target.close(0) != 0) success = false;
    }
    std::string error;
    if (success && !compat::SyncAndRename(tempPath, targetPath, &error)) {
        LogMessage("CDB::Rewrite: cannot move %s over %s: %s\n", tempName, file, error);
        success = false;
    }
    if (!success) {
        LogMessage("CDB::Rewrite: Failed to rewrite database file %s\n", tempName);
        (void)compat::RemoveFileIfPresent(tempPath);
        return false;
    }
    // The new file has an id of its own, which its folder learns next, and
    // was made outside the environment: it needs none of its logs.
    env.m_fileIdNoted.erase(file);
    env.m_needsLogs.erase(file);
    // Records written before, plain keys among them, may still lie in the
    // environment's older log files.
    env.RemoveOldLogs(file);
    LogMessage("CDB::Rewrite: old database logs removed; backups of %s made before stay as they are and are the "
               "user's to keep or delete\n",
               file);
    return !wipeEnvironment || env.WipeFileEnv(file);
}

bool CDB::CheckEnvironment(const std::string& file, const fs::path& dir, std::string& error)
{
    LogMessage("Using BerkeleyDB version %s\n", DbEnv::version(nullptr, nullptr, nullptr));
    LogMessage("Using wallet %s\n", file);
    if (fs::path(file).filename().string() != file) {
        error = FormatStringS(TranslateString("Wallet %s resides outside wallet directory %s"), file, dir.string());
        return false;
    }
    if (!g_walletDbEnv.Open(dir, true) || !g_walletDbEnv.OpenFileEnvironment(file)) {
        error = FormatStringS(TranslateString("Error initializing wallet database environment %s!"), QuotedPath(dir));
        const std::string reason = g_walletDbEnv.LastFailure();
        if (!reason.empty()) error += " (" + reason + ")";
        return false;
    }
    return true;
}

std::string CDBEnv::FileEnvFailure(const std::string& file) const
{
    if (!FileEnvPanicked(file)) return std::string();
    return FormatStringS(TranslateString("Error initializing wallet database environment %s!"),
                         QuotedPath(fs::path(strEnvDir))) +
           FormatString(" (the database environment of %s failed: %s)", file, DbEnv::strerror(DB_RUNRECOVERY));
}

std::string CDBEnv::RefusedFileName(const std::string& file)
{
    for (const char* suffix : {REWRITE_TEMPORARY_SUFFIX, BACKUP_TEMPORARY_SUFFIX}) {
        if (EndsWith(file, suffix)) {
            return FormatStringS(TranslateString("must not end in \"%s\", as the wallet's temporary files do"), suffix);
        }
    }
    if (file.rfind(LIBRARY_TEMPORARY_PREFIX, 0) == 0) {
        return FormatStringS(TranslateString("must not begin with \"%s\", as the database library's temporary files do"),
                             LIBRARY_TEMPORARY_PREFIX);
    }
    if (file.size() > WALLET_FILE_NAME_MAX) {
        return FormatStringS(TranslateString("must be at most %u characters long, so that the files the wallet makes "
                                             "beside it fit the file system"),
                             static_cast<unsigned int>(WALLET_FILE_NAME_MAX));
    }
    return std::string();
}

namespace {

// The error of a start-up check whose file's environment failed: that says
// nothing of the file in it.
bool EnvironmentFailed(const std::string& file, const fs::path& dir, std::string& error)
{
    error = g_walletDbEnv.FileEnvFailure(file);
    if (!error.empty()) return false;
    error = FormatStringS(TranslateString("Error initializing wallet database environment %s!"), QuotedPath(dir));
    const std::string why = g_walletDbEnv.LastFailure();
    if (!why.empty()) error += " (" + why + ")";
    return false;
}

} // namespace

bool CDB::StandAloneFile(const std::string& file, const fs::path& dir, std::string& warning, std::string& error,
                         CSalvageRules* rules)
{
    boost::system::error_code ec;
    if (!fs::exists(dir / file, ec)) return true;
    std::string backup;
    std::string reason;
    const CDBEnv::StandAlone standAlone = g_walletDbEnv.MakeStandAlone(file, rules, backup, reason);
    if (!g_walletDbEnv.FileEnvFailure(file).empty()) return EnvironmentFailed(file, dir, error);
    switch (standAlone) {
    case CDBEnv::StandAlone::ALREADY:
    case CDBEnv::StandAlone::REPLAYED:
    // The check that follows finds the damage, and the salvage keeps the file as it is.
    case CDBEnv::StandAlone::DAMAGED:
        break;
    case CDBEnv::StandAlone::RESET:
        warning = FormatStringS(TranslateString("Warning: %s was written with database logs that are not in %s, as "
                                                "a wallet file copied without them or whose logs a crash lost is. It "
                                                "opens as the file holds it, and its original is kept as %s; anything "
                                                "the logs alone held is missing. If your balance or transactions are "
                                                "incorrect you should restore from a backup."),
                                file, QuotedPath(dir), backup);
        if (rules != nullptr && !rules->ResetCopyNote().empty()) warning += " " + rules->ResetCopyNote();
        break;
    case CDBEnv::StandAlone::RESET_UNCOPIED:
        warning = FormatStringS(TranslateString("Warning: %s was written with database logs that are not in %s, as "
                                                "a wallet file copied without them or whose logs a crash lost is. It "
                                                "opens as the file holds it. %s Anything the logs alone held is "
                                                "missing: if your balance or transactions are incorrect you should "
                                                "restore from a backup."),
                                file, QuotedPath(dir), NoOriginalKeptText(file));
        break;
    case CDBEnv::StandAlone::NEEDS_ROOM:
        error = FormatStringS(TranslateString("%s cannot be opened yet: its latest records are in the database logs "
                                              "in %s, and the disk has no room to replay them. Make room on the disk "
                                              "and start again."),
                              file, reason);
        return false;
    case CDBEnv::StandAlone::UNWRITABLE:
        error = FormatStringS(TranslateString("%s cannot be opened yet: its latest records are in its database logs, "
                                              "and the file could not be written to take them (%s). Make it "
                                              "writable and start again."),
                              file, reason);
        return false;
    case CDBEnv::StandAlone::FAILED:
        error = FormatStringS(TranslateString("%s was written with database logs that are not in %s, and could not "
                                              "be made to stand alone (%s); it stays as it is."),
                              file, QuotedPath(dir), reason);
        return false;
    }
    return true;
}

std::string NoOriginalKeptText(const std::string& file)
{
    return FormatStringS(TranslateString("No copy of %s as it was is kept, since it may still hold the keys from "
                                         "before its encryption."),
                         file);
}

std::string FileUnreadableText(const std::string& file, const std::string& dir, const std::string& failure)
{
    return FormatStringS(TranslateString("%s could not be read: the disk of %s reported an error (%s). The file itself "
                                         "may be sound and stays as it is; check the disk and start again."),
                         file, QuotedPath(fs::path(dir)), failure);
}

std::string SalvageNotWrittenText(const std::string& file, const std::string& dir, const std::string& failure)
{
    return FormatStringS(TranslateString("%s could not be salvaged: the disk of %s did not take the salvaged records "
                                         "(%s). %s stays as it was; start again once that disk can be written."),
                         file, QuotedPath(fs::path(dir)), failure, file);
}

std::string OriginalHoldsPlainKeysText()
{
    return TranslateString("The original holds unencrypted keys that the salvaged wallet lacks: keep it safe, as the "
                           "only copy of those keys.");
}

bool CDB::VerifyDatabaseFile(const std::string& file, const fs::path& dir, std::string& warning, std::string& error,
                             FileRecoveryFunc recover)
{
    boost::system::error_code ec;
    if (!fs::exists(dir / file, ec)) return true;
    std::string backup;
    t_recoveryRefusal.clear();
    t_recoveryWriteFailure.clear();
    const VerifyOutcome outcome = g_walletDbEnv.VerifyFile(file, recover, backup);
    if (outcome == VERIFY_ENV_FAILED) return EnvironmentFailed(file, dir, error);
    // A recovery that kept no original names none (backup stays empty).
    const bool keptNone = recover != nullptr && backup.empty();
    if (outcome == VERIFY_RECOVERED) {
        if (!warning.empty()) warning += "\n";
        if (keptNone) {
            warning += FormatStringS(TranslateString("Warning: Wallet file corrupt, data salvaged! %s If your balance "
                                                    "or transactions are incorrect you should restore from a "
                                                    "backup."),
                                    NoOriginalKeptText(file));
        } else {
            warning += FormatStringS(TranslateString("Warning: Wallet file corrupt, data salvaged! Original %s saved "
                                                    "as %s in %s; if your balance or transactions are incorrect you "
                                                    "should restore from a backup."),
                                    file, backup, QuotedPath(dir));
            if (!t_originalNote.empty()) warning += " " + t_originalNote;
        }
    }
    if (outcome == VERIFY_RECOVERY_FAILED) {
        error = FormatStringS(TranslateString("%s corrupt, salvage failed"), file);
        // A disk that fails to read the file makes the check and the salvage
        // fail whatever the file holds: the disk's error is the answer.
        const std::string unread =
            backup.empty() || !fs::exists(dir / backup, ec) ? FileReadFailure((dir / file).string()) : std::string();
        if (!unread.empty() && fs::exists(dir / file, ec)) {
            error = FileUnreadableText(file, dir.string(), unread);
        } else if (IsShutdownRequested() && !keptNone && (backup.empty() || !fs::exists(dir / backup, ec))) {
            // A salvage the stop ended changed nothing.
            error = FormatStringS(TranslateString("%s was not checked to the end, since the program is shutting "
                                                  "down; it stays as it is."),
                                  file);
        } else if (keptNone) {
            // A new file was made: the next start opens it, which is no failure to report as one.
            error = FormatStringS(TranslateString("%s was damaged: the salvage put every record it could read into a "
                                                  "new %s in %s. %s Start again to use the salvaged wallet."),
                                  file, file, QuotedPath(dir), NoOriginalKeptText(file));
        } else if (!t_recoveryWriteFailure.empty() && fs::exists(dir / file, ec) &&
                   (backup.empty() || !fs::exists(dir / backup, ec))) {
            // The disk refused the new file: nothing says the damage is
            // beyond a salvage once it takes writes.
            error = SalvageNotWrittenText(file, dir.string(), t_recoveryWriteFailure);
        } else if (fs::exists(dir / file, ec) && (backup.empty() || !fs::exists(dir / backup, ec))) {
            // Said at every start until the user acts: no new wallet takes
            // its place. Why the records found made no new file, when that
            // is known.
            if (!t_recoveryRefusal.empty()) error += ". " + t_recoveryRefusal;
            error += (t_recoveryRefusal.empty() ? ". " : " ") +
                     FormatStringS(TranslateString("It stays as it is in %s; restore it from a backup, or move "
                                                   "it away to start with a new wallet."),
                                   QuotedPath(dir));
        } else if (!backup.empty() && fs::exists(dir / backup, ec)) {
            error = FormatStringS(TranslateString("%s was damaged: the salvage put every record it could read into a "
                                                  "new %s and kept the original as %s in %s. Start again to use the "
                                                  "salvaged wallet."),
                                  file, file, backup, QuotedPath(dir));
            if (!t_originalNote.empty()) error += " " + t_originalNote;
        }
        return false;
    }
    return true;
}

bool CDB::CheckDatabaseFile(const std::string& file, const fs::path& dir, std::string& warning, std::string& error,
                            FileRecoveryFunc recover, CSalvageRules* rules)
{
    return StandAloneFile(file, dir, warning, error, rules) && VerifyDatabaseFile(file, dir, warning, error, recover);
}

namespace {

// The record kind a salvaged key begins with; empty when it names none.
std::string KindOf(const SalvageBytes& key)
{
    if (key.empty() || key.size() < 1u + key[0]) return std::string();
    return std::string(key.begin() + 1, key.begin() + 1 + key[0]);
}

// The records in the order the recovery offers them: by key, as a load
// reads them, and of each key the copy the file's tree still holds first,
// then the others in dump order. The dump of a damaged file also finds
// copies from before a record was replaced (freed room of its pages),
// which may come first: a mined transaction's copy from before it was
// mined, an older best block. And after a page it misreads (a leaf whose
// kind byte reads as a database's first page) it gives the records of the
// pages that follow with their values cut short: where no copy of the dump
// holds the value the tree lists, the tree's is added to records and
// offered first. Of a key the tree does not hold, the copies the rules do
// not offer are left out.
std::vector<size_t> OfferOrder(std::vector<CSalvagedRecord>& records, const std::string& path, RecoveryReport& report,
                               CSalvageRules* rules)
{
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), size_t{0});
    const auto keyOf = [&records](size_t i) -> const SalvageBytes& { return records[i].key; };
    std::stable_sort(order.begin(), order.end(), [&keyOf](size_t a, size_t b) {
        return std::lexicographical_compare(keyOf(a).begin(), keyOf(a).end(), keyOf(b).begin(), keyOf(b).end());
    });
    if (!report.damaged) {
        // Read through a cursor: each record once, as the file holds it.
        for (const CSalvagedRecord& record : records) report.liveKeys.emplace(record.key.begin(), record.key.end());
        report.treeRead = true;
        if (rules != nullptr) rules->Found(records, CLiveRecords());
        return order;
    }
    CLiveRecords live;
    report.treeRead = ReadLiveRecordsOfFile(path, nullptr, live);
    report.liveKeys = live.keys;
    if (!report.treeRead) {
        LogMessage("Salvage: the tree of %s cannot be walked; repeated keys keep their first copy\n", path);
    }
    // Every record the tree holds is kept, whatever the dump made of its
    // lines: a record whose key line the dump lost or paired elsewhere is
    // taken from the tree. Its value line, paired as a key with the line
    // after it, is no record of the file and is not offered.
    uint32_t treeOnly = 0;
    uint32_t pairedValues = 0;
    uint32_t freedRoom = 0;
    {
        std::set<SalvageBytes> dumped;
        for (const CSalvagedRecord& record : records) dumped.insert(record.key);
        std::set<SalvageBytes> lostValues;
        for (const auto& [key, value] : live.values) {
            if (dumped.count(key) != 0) continue;
            lostValues.insert(value);
            order.push_back(records.size());
            records.push_back(CSalvagedRecord{key, value});
            ++treeOnly;
        }
        if (!lostValues.empty()) {
            const auto kept = std::remove_if(order.begin(), order.end(), [&](size_t i) {
                const SalvageBytes& key = records[i].key;
                return lostValues.count(key) != 0 && report.liveKeys.count(std::string(key.begin(), key.end())) == 0;
            });
            pairedValues = static_cast<uint32_t>(order.end() - kept);
            order.erase(kept, order.end());
        }
        // A tree read whole holds every record of the file: what only the
        // dump found is freed room (records erased or replaced long ago, or
        // the bytes of several items read as one).
        if (live.whole) {
            const auto kept = std::remove_if(order.begin(), order.end(), [&](size_t i) {
                const SalvageBytes& key = records[i].key;
                return report.liveKeys.count(std::string(key.begin(), key.end())) == 0;
            });
            freedRoom = static_cast<uint32_t>(order.end() - kept);
            order.erase(kept, order.end());
        }
        std::stable_sort(order.begin(), order.end(), [&keyOf](size_t a, size_t b) {
            return std::lexicographical_compare(keyOf(a).begin(), keyOf(a).end(), keyOf(b).begin(), keyOf(b).end());
        });
    }
    if (treeOnly > 0) {
        LogMessage("Salvage: %u records of %s that its tree holds and the dump gave no copy of are taken from the "
                   "tree\n",
                   treeOnly, path);
    }
    if (pairedValues > 0) {
        LogMessage("Salvage: %u records of the dump whose key is the value of such a record, paired with the line "
                   "after it, were left out\n",
                   pairedValues);
    }
    if (freedRoom > 0) {
        LogMessage("Salvage: the tree of %s was read whole; %u records only the dump found, in freed room, were left "
                   "out\n",
                   path, freedRoom);
    }

    if (rules != nullptr) {
        rules->Found(records, live);
        const auto kept = std::remove_if(order.begin(), order.end(), [&](size_t i) {
            const SalvageBytes& key = records[i].key;
            return report.liveKeys.count(std::string(key.begin(), key.end())) == 0 && !rules->Offers(records[i]);
        });
        order.erase(kept, order.end());
    }
    std::vector<size_t> offered;
    offered.reserve(order.size());
    // The tree's copies, indexed after the dump's records.
    std::vector<CSalvagedRecord> treeCopies;
    uint32_t repeated = 0;
    uint32_t fromTree = 0;
    uint32_t unsure = 0;
    for (size_t begin = 0; begin < order.size();) {
        size_t end = begin + 1;
        while (end < order.size() && keyOf(order[end]) == keyOf(order[begin])) ++end;
        repeated += end - begin > 1 ? 1 : 0;
        const auto it = live.values.find(keyOf(order[begin]));
        size_t first = end;
        for (size_t n = begin; it != live.values.end() && n < end && first == end; ++n) {
            if (records[order[n]].value == it->second) first = n;
        }
        if (it != live.values.end() && first == end) {
            offered.push_back(records.size() + treeCopies.size());
            treeCopies.push_back(CSalvagedRecord{keyOf(order[begin]), std::move(it->second)});
        } else if (first != end) {
            fromTree += end - begin > 1 ? 1 : 0;
            offered.push_back(order[first]);
        } else {
            bool differ = false;
            for (size_t n = begin + 1; n < end && !differ; ++n) {
                differ = records[order[n]].value != records[order[begin]].value;
            }
            if (differ) {
                ++unsure;
                report.uncertainKinds.insert(KindOf(keyOf(order[begin])));
            }
        }
        for (size_t n = begin; n < end; ++n) {
            if (n != first) offered.push_back(order[n]);
        }
        begin = end;
    }
    if (fromTree > 0 || unsure > 0) {
        LogMessage("Salvage: of %u keys the dump repeats, %u are offered first as the tree of the file holds them, "
                   "and %u with copies that differ have none there that can be read\n",
                   repeated, fromTree, unsure);
    }
    if (!treeCopies.empty()) {
        LogMessage("Salvage: %u records of %s are offered first as its tree holds them, since no copy in the dump "
                   "holds that value\n",
                   static_cast<uint32_t>(treeCopies.size()), path);
    }
    for (CSalvagedRecord& copy : treeCopies) records.push_back(std::move(copy));
    return offered;
}

} // namespace

bool CDB::RecoverFile(const std::string& file, CSalvageRules* rules, std::string& backupName, RecoveryReport* reportOut)
{
    RecoveryReport ownReport;
    RecoveryReport& report = reportOut != nullptr ? *reportOut : ownReport;
    report = RecoveryReport();
    t_recoveryRefusal.clear();
    t_originalNote.clear();
    CDBEnv& env = g_walletDbEnv;
    backupName = FormatString("%s.%d.bak", file, CurrentTimeSeconds());
    // Without the environment there is no wallet directory to work in.
    if (!env.IsOpen()) {
        LogMessage("Failed to rename %s to %s\n", file, backupName);
        return false;
    }
    const fs::path dir(env.Directory());
    // The original a stand-alone reset kept may carry this second's name.
    backupName = walletdir::FreeOriginalName(dir, file);
    const std::string filePath = (dir / file).string();
    const std::string backupPath = (dir / backupName).string();
    const std::string tempPath = (dir / (file + ".rewrite")).string();

    // The damaged file is read where it lies; it moves to the backup name
    // only when the new file is ready to take its place. A file nothing can
    // be saved from keeps its own name, so that every later start stops on
    // it with the same error instead of making a new empty wallet there.
    std::vector<CSalvagedRecord> records;
    const bool clean = env.Salvage(file, true, records);
    if (IsShutdownRequested()) {
        LogMessage("%s is not salvaged: the node is shutting down; it stays as it is\n", file);
        return false;
    }
    if (records.empty()) {
        LogMessage("Salvage(aggressive) found no records in %s.\n", file);
        LogMessage("%s stays under its own name in %s until it is restored from a backup or moved away\n", file,
                   dir.string());
        return false;
    }
    const size_t found = records.size();
    LogMessage("Salvage(aggressive) found %u records\n", static_cast<uint32_t>(found));
    // The library's dump may read past damage without a word: only a file
    // that verifies was read whole through a cursor.
    std::string unused;
    report.damaged = !clean || env.VerifyFile(file, nullptr, unused) != VERIFY_CLEAN;

    // In key order, as a load reads the file: rules that read each record
    // into a wallet meet them as that load will. A key the dump repeats, or
    // whose copy the tree gave, is offered again only while no copy of it
    // was kept.
    const std::vector<size_t> order = OfferOrder(records, filePath, report, rules);

    bool written = true;
    size_t kept = 0;
    size_t repeated = 0;
    RemoveUnfinishedTemporary(tempPath);
    {
        Db target(nullptr, DB_CXX_NO_EXCEPTIONS);
        const int opened = target.open(nullptr, tempPath.c_str(), WALLET_DATABASE_NAME, DB_BTREE, DB_CREATE | DB_EXCL, 0);
        if (opened != 0) {
            LogMessage("Cannot create database file %s\n", file);
            report.writeFailure = DbEnv::strerror(opened);
            t_recoveryWriteFailure = report.writeFailure;
            (void)target.close(0);
            (void)compat::RemoveFileIfPresent(tempPath);
            return false;
        }
        const SalvageBytes* lastKept = nullptr;
        for (size_t n = 0; n < order.size() && written; ++n) {
            const CSalvagedRecord& record = records[order[n]];
            if (lastKept != nullptr && *lastKept == record.key) {
                ++repeated;
                continue;
            }
            if (rules != nullptr && !rules->Keep(record)) continue;
            Dbt dbKey(const_cast<unsigned char*>(record.key.data()), static_cast<uint32_t>(record.key.size()));
            Dbt dbValue(const_cast<unsigned char*>(record.value.data()), static_cast<uint32_t>(record.value.size()));
            const int put = target.put(nullptr, &dbKey, &dbValue, DB_NOOVERWRITE);
            if (put != 0) {
                report.writeFailure = DbEnv::strerror(put);
                written = false;
                break;
            }
            ++kept;
            lastKept = &record.key;
        }
        if (written && rules != nullptr) {
            for (const auto& [addedKey, addedValue] : rules->RecordsAtEnd(report)) {
                Dbt dbKey(const_cast<char*>(addedKey.data()), static_cast<uint32_t>(addedKey.size()));
                Dbt dbValue(const_cast<char*>(addedValue.data()), static_cast<uint32_t>(addedValue.size()));
                const int put = target.put(nullptr, &dbKey, &dbValue, 0);
                if (put != 0) {
                    report.writeFailure = DbEnv::strerror(put);
                    written = false;
                    break;
                }
            }
        }
        const int closed = target.close(0);
        if (closed != 0 && written) report.writeFailure = DbEnv::strerror(closed);
        written = written && closed == 0;
    }
    t_recoveryWriteFailure = report.writeFailure;
    if (repeated > 0) {
        LogMessage("Salvage: %u records repeat the key of a record kept before them and were left out\n",
                   static_cast<uint32_t>(repeated));
    }
    LogMessage("Salvage kept %u of the %u records found in %s\n", static_cast<uint32_t>(kept),
               static_cast<uint32_t>(found), file);
    if (!written) {
        // The damaged file stays where it is rather than give way to a file
        // that lacks records it could have held.
        LogMessage("Failed to write the salvaged records of %s\n", file);
        (void)compat::RemoveFileIfPresent(tempPath);
        return false;
    }
    report.refusal = rules != nullptr ? rules->Refusal(file) : std::string();
    if (!report.refusal.empty()) {
        // The file stays as it is rather than give way to records its owner
        // could not use.
        t_recoveryRefusal = report.refusal;
        (void)compat::RemoveFileIfPresent(tempPath);
        return false;
    }

    // The original is the file's bytes as they were: what a stand-alone
    // reset of this start copied before it changed the pages, else the
    // file itself; or none, where the rules say it must not outlive the
    // salvage.
    std::string error;
    std::string keptBefore;
    {
        std::lock_guard<std::recursive_mutex> lock(env.csEnv);
        const auto it = env.m_standAloneOriginal.find(file);
        boost::system::error_code ec;
        if (it != env.m_standAloneOriginal.end() && fs::is_regular_file(dir / it->second, ec)) keptBefore = it->second;
    }
    const CSalvageRules::Original fate =
        rules != nullptr ? rules->OriginalFate(filePath, records) : CSalvageRules::Original::KEEP;
    report.originalOnlyCopy = fate == CSalvageRules::Original::KEEP_ONLY_COPY;
    if (report.originalOnlyCopy) report.originalNote = rules->OnlyCopyNote();
    t_originalNote = report.originalNote;
    const bool keepNone = fate == CSalvageRules::Original::KEEP_NONE;
    // Where none is kept, the rules logged why.
    if (!keepNone && !keptBefore.empty()) {
        LogMessage("Salvage: %s as it was is %s, kept before its log sequence numbers were reset\n", file, keptBefore);
    } else if (!keepNone && !compat::AddFileName(filePath, backupPath, &error)) {
        LogMessage("Failed to rename %s to %s\n", file, backupName);
        report.writeFailure = error;
        t_recoveryWriteFailure = error;
        (void)compat::RemoveFileIfPresent(tempPath);
        return false;
    } else if (!keepNone) {
        LogMessage("Renamed %s to %s\n", file, backupName);
    }
    if (!compat::SyncAndRename(tempPath, filePath, &error)) {
        LogMessage("Cannot move the salvaged records into %s: %s\n", file, error);
        report.writeFailure = error;
        t_recoveryWriteFailure = error;
        (void)compat::RemoveFileIfPresent(tempPath);
        // The file stays as it was under its own name: the second name given
        // to it for the original goes, so nothing says a new file took its place.
        if (!keepNone && keptBefore.empty()) (void)compat::RemoveFileIfPresent(backupPath);
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(env.csEnv);
        env.m_standAloneOriginal.erase(file);
    }
    backupName = keepNone ? std::string() : !keptBefore.empty() ? keptBefore : backupName;
    report.replaced = true;
    return clean;
}

void MaybeFlushWalletDb(const std::vector<CWalletDBFile*>& files)
{
    if (fFlushTaskBusy.exchange(true)) return;
    // Off for the life of the process: the flag is never cleared.
    if (!g_argStore.GetFlagArg("-flushwallet", true)) return;
    struct ClearOnExit {
        ~ClearOnExit()
        {
            fFlushTaskBusy.store(false, std::memory_order_release);
            std::atomic_thread_fence(std::memory_order_seq_cst);
        }
    } clear;
    for (CWalletDBFile* file : files) {
        const unsigned int count = file->nUpdateCount;
        if (file->nLastSeenCount != count) {
            file->nLastSeenCount = count;
            file->nLastChangeTime = CurrentTimeSeconds();
        }
        if (file->nLastFlushedCount != count && CurrentTimeSeconds() - file->nLastChangeTime > 1) {
            if (file->PeriodicFlushFile()) file->nLastFlushedCount = count;
        }
    }
}

void TEST_ResetWalletFlushTask() { fFlushTaskBusy = false; }
