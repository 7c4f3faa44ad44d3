// CDBEnv: the wallet's database environment.
#include <wallet/storage/db.h>
#include <wallet/storage/recordkinds.h>

#include <compat/privatefiles.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/utiltime.h>

#include <db_cxx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

const char* const WALLET_DATABASE_NAME = "main";

CDBEnv g_walletDbEnv;

namespace {

// Every file the library opens goes through our open: close-on-exec, and
// mode 0600 for the files it creates (data files, logs, region files). Its
// memory starts zeroed, because it writes page buffers out whole, unused
// bytes included: without this, whatever the heap held before (a record
// erased, a key decrypted elsewhere) could end up in a wallet file. Freed
// blocks are wiped, since they held records.
void InstallLibraryHooks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        db_env_set_func_open(&compat::OpenPrivateCloexec);
        db_env_set_func_malloc(&compat::AllocZeroed);
        db_env_set_func_realloc(&compat::ReallocZeroed);
        db_env_set_func_free(&compat::FreeWiped);
    });
}

[[noreturn]] void EnvAssertFail(const char* expr)
{
    std::fprintf(stderr, "wallet/db: Assertion `%s' failed.\n", expr);
    std::fflush(stderr);
    std::abort();
}

// Owner read and write; what the environment creates is made 0600 anyway.
constexpr int PRIVATE_FILE_MODE = 0600;

// The largest log file, and the size of the records that move the log on
// to a new file (small enough for the library's text buffer).
constexpr uint32_t LOG_FILE_MAX = 1048576;
constexpr size_t LOG_FILLER_RECORD = 1024;

namespace fs = boost::filesystem;

// The cache a single environment of the wallet directory had, shared by
// its wallets, and the least a file's own gets.
constexpr uint32_t DIRECTORY_CACHE_BYTES = 0x100000;
constexpr uint32_t FILE_CACHE_MIN_BYTES = 0x20000;
constexpr uint32_t LOCK_TABLE_BUCKETS = 1024;

uint32_t FileCacheBytes()
{
    const size_t wallets = std::max<size_t>(1, g_argStore.GetArgList("-wallet").size());
    return std::max<uint32_t>(FILE_CACHE_MIN_BYTES, static_cast<uint32_t>(DIRECTORY_CACHE_BYTES / wallets));
}

// The log directory of the wallet directory; each file's environment has a
// folder of its own in it. The prefix keeps those folders apart from the
// log files earlier versions kept there, whatever the wallet's name.
const char* const LOG_DIR_NAME = "database";
const char* const FILE_ENV_PREFIX = "env.";
const char* const LOG_FILE_PREFIX = "log.";

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "database.<digits>.bak": a log directory moved aside after a failed open.
bool IsMovedAsideName(const std::string& name)
{
    const std::string head = std::string(LOG_DIR_NAME) + ".";
    const std::string tail = ".bak";
    if (name.size() <= head.size() + tail.size() || !StartsWith(name, head.c_str())) return false;
    if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
    const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The log files of an environment directly in dir.
bool HoldsLogFiles(const fs::path& dir)
{
    boost::system::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (StartsWith(it->path().filename().string(), LOG_FILE_PREFIX) && fs::is_regular_file(it->status())) {
            return true;
        }
    }
    return false;
}

fs::path MovedAsideDir(const fs::path& dir)
{
    return dir / FormatString("%s.%d.bak", LOG_DIR_NAME, CurrentTimeSeconds());
}

// Beside the logs of a folder: the library's ids of the files whose records
// they may hold, one in hex a line. A file keeps its id when it is renamed
// and gets a new one when it is rewritten, so logs moved aside stay tied to
// the very file they were written for, whatever names come and go.
const char* const FILE_IDS_NAME = "fileids";

std::optional<std::string> ReadFileId(const fs::path& path)
{
    boost::system::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::optional<std::string> id;
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    if (db.open(nullptr, path.string().c_str(), nullptr, DB_UNKNOWN, DB_RDONLY, 0) == 0) {
        u_int8_t raw[DB_FILE_ID_LEN] = {};
        DbMpoolFile* mpf = db.get_mpf();
        if (mpf != nullptr && mpf->get_fileid(raw) == 0) id = HexEncode(raw, raw + DB_FILE_ID_LEN);
    }
    (void)db.close(0);
    return id;
}

// A mark holds a few ids; anything much longer is not one of ours.
constexpr size_t FILE_IDS_MAX_BYTES = 65536;

std::string ReadFileIdsText(const fs::path& folder)
{
    FILE* in = std::fopen((folder / FILE_IDS_NAME).string().c_str(), "re");
    if (in == nullptr) return std::string();
    std::string text(FILE_IDS_MAX_BYTES, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), in));
    std::fclose(in);
    return text;
}

std::set<std::string> ReadFileIds(const fs::path& folder) { return ParseFileIds(ReadFileIdsText(folder)); }

// Best effort: without the mark the logs are only ever kept, never deleted
// as some file's.
void AddFileIds(const fs::path& folder, const std::set<std::string>& ids)
{
    const std::string before = ReadFileIdsText(folder);
    const std::set<std::string> known = ParseFileIds(before);
    std::string text;
    for (const std::string& id : ids) {
        if (known.count(id) == 0) text += id + "\n";
    }
    if (text.empty()) return;
    // A mark cut short ends without a line end; the new ids start a line.
    if (!before.empty() && before.back() != '\n') text.insert(text.begin(), '\n');
    FILE* out = compat::OpenPrivateAppend((folder / FILE_IDS_NAME).string());
    if (out == nullptr) return;
    (void)std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

// Environments the library declared broken ("run recovery"): every later
// call on them fails, so a file in one counts as not open. The library
// reports it from whichever thread met the fault. Never destroyed, since
// g_walletDbEnv, made before them, closes its environments at exit.
struct PanickedEnvs {
    std::mutex mutex;
    std::set<const DbEnv*> envs;
};

PanickedEnvs& Panicked()
{
    static PanickedEnvs* const panicked = new PanickedEnvs;
    return *panicked;
}

void NoteLibraryEvent(DbEnv* env, u_int32_t event, void*)
{
    if (event != DB_EVENT_PANIC) return;
    std::lock_guard<std::mutex> lock(Panicked().mutex);
    Panicked().envs.insert(env);
}

bool LibraryPanicked(const DbEnv* env)
{
    std::lock_guard<std::mutex> lock(Panicked().mutex);
    return Panicked().envs.count(env) != 0;
}

void ForgetLibraryPanic(const DbEnv* env)
{
    std::lock_guard<std::mutex> lock(Panicked().mutex);
    Panicked().envs.erase(env);
}

} // namespace

std::set<std::string> ParseFileIds(const std::string& text)
{
    std::set<std::string> ids;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string id = text.substr(start, end - start);
        if (id.size() == 2 * DB_FILE_ID_LEN && IsHexString(id)) {
            for (char& c : id) {
                if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
            }
            ids.insert(id);
        }
        start = end + 1;
    }
    return ids;
}

namespace {

bool SharesAnId(const std::set<std::string>& a, const std::set<std::string>& b)
{
    return std::any_of(a.begin(), a.end(), [&b](const std::string& id) { return b.count(id) != 0; });
}

} // namespace

CDBEnv::CDBEnv()
{
    InstallLibraryHooks();
    ResetHandle();
}

CDBEnv::~CDBEnv()
{
    EnvShutdown();
    mapOpenDb.clear();
    mapFileUseCount.clear();
    pDbEnv.reset();
    if (m_errorFile != nullptr) std::fclose(m_errorFile);
}

void CDBEnv::ResetHandle()
{
    pDbEnv = std::make_unique<DbEnv>(DB_CXX_NO_EXCEPTIONS);
    fEnvOpen = false;
    fInMemoryEnv = false;
}

bool CDBEnv::Open(const fs::path& dir, bool retry)
{
    if (fEnvOpen) return true;
    boost::this_thread::interruption_point();

    m_lastFailure.clear();
    strEnvDir = dir.string();
    std::string lockFailure;
    if (!AcquireDirectoryLock(dir, ".walletlock", false, &lockFailure)) {
        m_lastFailure = lockFailure;
        LogMessage("Cannot obtain a lock on wallet directory %s. Another instance of yeltcoin may be using it.\n",
                   strEnvDir);
        return false;
    }

    const fs::path logDir = dir / LOG_DIR_NAME;
    try {
        (void)MakeDirectories(logDir);
    } catch (const fs::filesystem_error& e) {
        LogMessage("CDBEnv::Open: cannot create %s: %s\n", logDir.string(), e.code().message());
        m_lastFailure = FormatString("cannot create %s: %s", logDir.string(), e.code().message());
        return false;
    }
    const fs::path errorFile = dir / "db.log";
    LogMessage("CDBEnv::Open: LogDir=%s ErrorFile=%s\n", logDir.string(), errorFile.string());
    if (m_errorFile == nullptr) m_errorFile = compat::OpenPrivateAppend(errorFile.string());

    try {
        if (!RecoverLeftovers(dir, retry)) return false;
    } catch (const fs::filesystem_error& e) {
        LogMessage("CDBEnv::Open: cannot recover the database logs in %s: %s\n", logDir.string(), e.what());
        m_lastFailure = FormatString("cannot recover the database logs in %s: %s", logDir.string(), e.code().message());
        return false;
    }
    fEnvOpen = true;
    fInMemoryEnv = false;
    return true;
}

int CDBEnv::OpenLibraryEnv(const fs::path& home, const fs::path& logDir, std::unique_ptr<DbEnv>& env)
{
    (void)MakeDirectories(logDir);
    unsigned int flags = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD | DB_RECOVER;
    if (g_argStore.GetFlagArg("-privdb", true)) flags |= DB_PRIVATE;

    auto opened = std::make_unique<DbEnv>(DB_CXX_NO_EXCEPTIONS);
    opened->set_lg_dir(logDir.string().c_str());
    // The wallet files lie in the wallet directory, whatever the home; the
    // logs name them relative to it.
    opened->set_data_dir(strEnvDir.c_str());
    // One file's share of what a single environment of the directory had:
    // the cache is split between the wallets, and the lock table, which
    // the library sizes by the most lock objects unless told otherwise
    // (3 MB an environment), starts small and grows up to those limits.
    opened->set_cachesize(0, FileCacheBytes(), 1);
    opened->set_lg_bsize(0x10000);
    opened->set_lg_max(LOG_FILE_MAX);
    opened->set_lk_max_locks(40000);
    opened->set_lk_max_objects(40000);
    opened->set_lk_tablesize(LOCK_TABLE_BUCKETS);
    opened->set_lk_partitions(1);
    opened->set_errfile(m_errorFile);
    (void)opened->set_event_notify(&NoteLibraryEvent);
    opened->set_flags(DB_AUTO_COMMIT, 1);
    opened->set_flags(DB_TXN_WRITE_NOSYNC, 1);
    opened->log_set_config(DB_LOG_AUTO_REMOVE, 1);

    const int ret = opened->open(home.string().c_str(), flags, PRIVATE_FILE_MODE);
    if (ret != 0) {
        (void)opened->close(0);
        ForgetLibraryPanic(opened.get());
        return ret;
    }
    env = std::move(opened);
    return 0;
}

int CDBEnv::RecoverLeftoverLogs(const fs::path& home, const fs::path& logDir)
{
    std::unique_ptr<DbEnv> env;
    int ret = OpenLibraryEnv(home, logDir, env);
    if (ret != 0) return ret;
    // The replay left its pages in the cache: the checkpoint writes them
    // out, and each file is then made to stand alone.
    ret = env->txn_checkpoint(0, 0, DB_FORCE);
    char** files = nullptr;
    if (ret == 0) ret = env->log_archive(&files, DB_ARCH_DATA);
    unsigned int detached = 0;
    std::set<std::string> ids;
    if (ret == 0 && files != nullptr) {
        for (char** file = files; *file != nullptr; ++file) {
            boost::system::error_code ec;
            const fs::path path = fs::path(strEnvDir) / *file;
            // The library lists only the files that are there.
            if (!fs::exists(path, ec)) continue;
            const int reset = env->lsn_reset(*file, 0);
            if (reset != 0) {
                LogMessage("CDBEnv::Open: %s could not be detached from the database logs in %s\n", *file,
                           logDir.string());
                ret = reset;
            } else {
                ++detached;
            }
            if (const auto id = ReadFileId(path)) ids.insert(*id);
        }
    }
    std::free(files);
    const int closed = env->close(0);
    if (ret == 0) ret = closed;
    // Freed next: its address may serve a healthy environment later.
    ForgetLibraryPanic(env.get());
    env.reset();
    DbEnv remover(DB_CXX_NO_EXCEPTIONS);
    (void)remover.remove(home.string().c_str(), 0);
    // Should these logs be moved aside, they say whose they are.
    AddFileIds(logDir, ids);
    if (ret != 0) return ret;

    boost::system::error_code ec;
    for (fs::directory_iterator it(logDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (StartsWith(name, LOG_FILE_PREFIX) || name == FILE_IDS_NAME) {
            boost::system::error_code removed;
            fs::remove(it->path(), removed);
        }
    }
    LogMessage("CDBEnv::Open: replayed the database logs in %s and detached %u files\n", logDir.string(), detached);
    return 0;
}

bool CDBEnv::RecoverLeftovers(const fs::path& dir, bool retry)
{
    const fs::path logDir = dir / LOG_DIR_NAME;
    // What failed to replay stays, moved aside where no environment looks.
    const auto moveAside = [&](const fs::path& from, const fs::path& to, int ret) {
        LogMessage("CDBEnv::Open: Error %d opening database environment: %s\n", ret, DbEnv::strerror(ret));
        if (!retry) return false;
        boost::system::error_code ec;
        fs::create_directories(to.parent_path(), ec);
        fs::rename(from, to, ec);
        if (ec) return false;
        LogMessage("Moved old %s to %s. Retrying.\n", from.string(), to.string());
        return true;
    };

    // The shared logs of earlier versions may name any file of the
    // directory: they are replayed before any file's own.
    if (HoldsLogFiles(logDir)) {
        const int ret = RecoverLeftoverLogs(dir, logDir);
        if (ret != 0) {
            if (!moveAside(logDir, MovedAsideDir(dir), ret)) return false;
            (void)MakeDirectories(logDir);
        }
    }

    std::vector<fs::path> fileEnvs;
    boost::system::error_code ec;
    for (fs::directory_iterator it(logDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (StartsWith(it->path().filename().string(), FILE_ENV_PREFIX) && fs::is_directory(it->status())) {
            fileEnvs.push_back(it->path());
        }
    }
    for (const fs::path& home : fileEnvs) {
        // A folder's logs hold records of its own file only. When that file
        // is not there (renamed to a backup, moved away) they are all that
        // is left of what it did not write out: a replay would end them
        // with a checkpoint that a later replay starts from, so they are
        // kept as they are, for whoever puts the file back. The file's id
        // beside them says the file was there while they were written; the
        // folder of a file that was never made goes as ever.
        const std::string file = home.filename().string().substr(std::strlen(FILE_ENV_PREFIX));
        boost::system::error_code missing;
        if (HoldsLogFiles(home) && !ReadFileIds(home).empty() && !fs::exists(dir / file, missing)) {
            const fs::path to = MovedAsideDir(dir) / home.filename();
            DbEnv remover(DB_CXX_NO_EXCEPTIONS);
            (void)remover.remove(home.string().c_str(), 0);
            boost::system::error_code moved;
            fs::create_directories(to.parent_path(), moved);
            fs::rename(home, to, moved);
            if (moved) {
                LogMessage("CDBEnv::Open: cannot move the database logs in %s of %s, which is missing, to %s: %s\n",
                           home.string(), file, to.string(), moved.message());
                return false;
            }
            LogMessage("CDBEnv::Open: the database logs in %s hold records of %s, which is missing: kept in %s\n",
                       home.string(), file, to.string());
            continue;
        }
        const int ret = RecoverLeftoverLogs(home, home);
        if (ret != 0) {
            // Logs that do not replay may have lost their mark too; they
            // are the logs of the file under the folder's name.
            if (ReadFileIds(home).empty()) {
                if (const auto id = ReadFileId(dir / file)) AddFileIds(home, {*id});
            }
            if (!moveAside(home, MovedAsideDir(dir) / home.filename(), ret)) return false;
            continue;
        }
        boost::system::error_code removed;
        fs::remove_all(home, removed);
    }
    return true;
}

fs::path CDBEnv::FileEnvHome(const std::string& file) const
{
    return fs::path(strEnvDir) / LOG_DIR_NAME / (FILE_ENV_PREFIX + file);
}

DbEnv* CDBEnv::FileEnv(const std::string& file)
{
    if (!fEnvOpen) return nullptr;
    if (fInMemoryEnv) return pDbEnv.get();
    const auto found = mapFileEnv.find(file);
    if (found != mapFileEnv.end()) {
        if (LibraryPanicked(found->second.get())) {
            m_lastFailure = FormatString("the database environment of %s failed (%s)", file,
                                         DbEnv::strerror(DB_RUNRECOVERY));
            return nullptr;
        }
        NoteFileId(file);
        return found->second.get();
    }
    const fs::path home = FileEnvHome(file);
    std::unique_ptr<DbEnv> env;
    int ret;
    std::string reason;
    // The folder is made here, so a name the file system refuses, or a
    // directory without a free inode, ends up as a failed open.
    try {
        ret = OpenLibraryEnv(home, home, env);
        if (ret != 0) reason = DbEnv::strerror(ret);
    } catch (const fs::filesystem_error& e) {
        ret = e.code().value() != 0 ? e.code().value() : EIO;
        reason = e.code().message();
    }
    // The library may give up on an environment it has just opened (a log
    // file it cannot make): such an environment is of no use.
    if (ret == 0 && LibraryPanicked(env.get())) {
        (void)env->close(0);
        ForgetLibraryPanic(env.get());
        env.reset();
        ret = DB_RUNRECOVERY;
        reason = DbEnv::strerror(ret);
    }
    if (ret != 0) {
        LogMessage("CDBEnv::Open: Error %d opening database environment: %s\n", ret, reason);
        m_lastFailure = FormatString("the database environment of %s could not be opened in %s: %s", file,
                                     home.string(), reason);
        return nullptr;
    }
    DbEnv* const opened = env.get();
    mapFileEnv.emplace(file, std::move(env));
    m_fileIdNoted.erase(file);
    NoteFileId(file);
    return opened;
}

bool CDBEnv::FileEnvPanicked(const std::string& file) const
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    const auto it = mapFileEnv.find(file);
    return it != mapFileEnv.end() && LibraryPanicked(it->second.get());
}

void CDBEnv::NoteFileId(const std::string& file)
{
    if (fInMemoryEnv || m_fileIdNoted.count(file) != 0) return;
    const auto id = ReadFileId(fs::path(strEnvDir) / file);
    if (!id) return;
    AddFileIds(FileEnvHome(file), {*id});
    m_fileIdNoted.insert(file);
}

bool CDBEnv::OpenFileEnvironment(const std::string& file)
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    m_lastFailure.clear();
    return FileEnv(file) != nullptr;
}

bool CDBEnv::CloseFileEnv(const std::string& key)
{
    const auto it = mapFileEnv.find(key);
    if (it == mapFileEnv.end()) return true;
    // key may be the one erased below.
    const std::string file = key;
    const std::string home = FileEnvHome(file).string();
    const DbEnv* const closed = it->second.get();
    const int ret = it->second ? it->second->close(0) : 0;
    if (ret != 0) {
        LogMessage("CDBEnv::EnvShutdown: Error %d shutting down database environment: %s\n", ret,
                   DbEnv::strerror(ret));
    }
    // After the close, which may itself report the environment broken: the
    // address may serve a healthy environment next.
    ForgetLibraryPanic(closed);
    mapFileEnv.erase(it);
    m_fileIdNoted.erase(file);
    DbEnv remover(DB_CXX_NO_EXCEPTIONS);
    (void)remover.remove(home.c_str(), 0);
    return ret == 0;
}

void CDBEnv::MakeMock()
{
    if (fEnvOpen) throw std::runtime_error("CDBEnv::MakeMock: Already initialized");
    boost::this_thread::interruption_point();
    LogCategoryMessage(LogCategory::Db, "CDBEnv::MakeMock\n");

    pDbEnv->set_cachesize(1, 0, 1);
    pDbEnv->set_lg_bsize(10485760 * 4);
    pDbEnv->set_lg_max(10485760);
    pDbEnv->set_lk_max_locks(10000);
    pDbEnv->set_lk_max_objects(10000);
    pDbEnv->set_flags(DB_AUTO_COMMIT, 1);
    pDbEnv->log_set_config(DB_LOG_IN_MEMORY, 1);
    const int ret = pDbEnv->open(nullptr,
                                 DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD |
                                     DB_PRIVATE,
                                 PRIVATE_FILE_MODE);
    if (ret != 0) {
        (void)pDbEnv->close(0);
        ResetHandle();
        throw std::runtime_error(FormatString("CDBEnv::MakeMock: Error %d opening database environment.", ret));
    }
    fEnvOpen = true;
    fInMemoryEnv = true;
}

void CDBEnv::EnvShutdown(std::vector<std::string>* unclosed)
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    if (!fEnvOpen) return;
    fEnvOpen = false;
    // A library handle must not outlive its environment.
    for (auto& entry : mapOpenDb) {
        if (entry.second) {
            (void)entry.second->close(0);
            entry.second.reset();
        }
    }
    if (fInMemoryEnv) {
        const int ret = pDbEnv->close(0);
        if (ret != 0) {
            LogMessage("CDBEnv::EnvShutdown: Error %d shutting down database environment: %s\n", ret,
                       DbEnv::strerror(ret));
        }
    }
    while (!mapFileEnv.empty()) {
        const std::string file = mapFileEnv.begin()->first;
        if (!CloseFileEnv(file) && unclosed != nullptr) unclosed->push_back(file);
    }
    // The closed handles cannot be used again; a later Open gets new ones
    // and starts with no file attached.
    mapOpenDb.clear();
    mapFileUseCount.clear();
    ResetHandle();
    // "db.log" belongs to this directory: a later Open, perhaps of another
    // directory, opens its own.
    if (m_errorFile != nullptr) {
        std::fclose(m_errorFile);
        m_errorFile = nullptr;
    }
}

void CDBEnv::CloseCachedDb(const std::string& file)
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    std::unique_ptr<Db>& db = mapOpenDb[file];
    if (db) {
        (void)db->close(0);
        db.reset();
    }
}

bool CDBEnv::CheckpointFile(const std::string& file)
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    DbEnv* env = FileEnv(file);
    // Only a file whose every page the checkpoint wrote out may lose its
    // log sequence numbers: a page the disk did not take is in the logs
    // alone, which a replay reads only while the pages still point there.
    bool ok = env != nullptr && env->txn_checkpoint(0, 0, 0) == 0;
    if (ok && !fInMemoryEnv) ok = env->lsn_reset(file.c_str(), 0) == 0;
    if (ok) {
        m_needsLogs.erase(file);
    } else {
        m_needsLogs.insert(file);
    }
    return ok;
}

bool CDBEnv::Flush(bool shutdown)
{
    const int64_t start = CurrentTimeMillis();
    const char* shutdownText = shutdown ? "true" : "false";
    const char* notStarted = fEnvOpen ? "" : " database not started";
    LogCategoryMessage(LogCategory::Db, "CDBEnv::Flush: Flush(%s)%s\n", shutdownText, notStarted);
    if (!fEnvOpen) return true;

    std::lock_guard<std::recursive_mutex> lock(csEnv);
    for (auto it = mapFileUseCount.begin(); it != mapFileUseCount.end();) {
        const std::string file = it->first;
        const int count = it->second;
        LogCategoryMessage(LogCategory::Db, "CDBEnv::Flush: Flushing %s (refcount = %d)...\n", file, count);
        if (count != 0) {
            ++it;
            continue;
        }
        CloseCachedDb(file);
        LogCategoryMessage(LogCategory::Db, "CDBEnv::Flush: %s checkpoint and detach\n", file);
        if (!CheckpointFile(file)) LogMessage("CDBEnv::Flush: %s could not be detached from the database logs\n", file);
        LogCategoryMessage(LogCategory::Db, "CDBEnv::Flush: %s closed\n", file);
        it = mapFileUseCount.erase(it);
    }
    // A file an earlier flush, backup or rewrite could not detach may still
    // have pages that only its logs hold; its environment has them cached.
    for (const std::string& file : std::set<std::string>(m_needsLogs)) {
        if (mapFileUseCount.count(file) == 0 && mapFileEnv.count(file) != 0 && !CheckpointFile(file)) {
            LogMessage("CDBEnv::Flush: %s could not be detached from the database logs\n", file);
        }
    }
    LogCategoryMessage(LogCategory::Db, "CDBEnv::Flush: Flush(%s)%s took %15dms\n", shutdownText, notStarted,
                       CurrentTimeMillis() - start);

    std::set<std::string> kept;
    for (const std::string& file : m_needsLogs) {
        if (mapFileEnv.count(file) != 0) kept.insert(file);
    }
    if (shutdown && mapFileUseCount.empty()) {
        std::vector<std::string> detached;
        for (const auto& entry : mapFileEnv) {
            if (kept.count(entry.first) != 0) continue;
            detached.push_back(entry.first);
            char** list = nullptr;
            if (entry.second && entry.second->log_archive(&list, DB_ARCH_REMOVE) == 0 && list != nullptr) std::free(list);
        }
        const bool onDisk = !fInMemoryEnv;
        std::vector<std::string> unclosed;
        EnvShutdown(&unclosed);
        // An environment that did not close may not have written what it held.
        for (const std::string& file : unclosed) {
            if (kept.insert(file).second) detached.erase(std::find(detached.begin(), detached.end(), file));
        }
        m_needsLogs.clear();
        // Only the logs of files that stand alone go; the others are the
        // next start's to replay.
        if (onDisk) {
            boost::system::error_code ec;
            if (kept.empty()) {
                fs::remove_all(fs::path(strEnvDir) / LOG_DIR_NAME, ec);
            } else {
                for (const std::string& file : detached) fs::remove_all(FileEnvHome(file), ec);
            }
        }
    }
    if (kept.empty() || fInMemoryEnv) return true;
    std::string names;
    for (const std::string& file : kept) {
        names += (names.empty() ? "" : ", ") + FormatString("%s (in %s)", file, FileEnvHome(file).string());
    }
    LogMessage("CDBEnv::Flush: the database logs of %s are kept: the files still need them, and the next start "
               "replays them\n",
               names);
    m_lastFailure = FormatString("the database logs of %s are kept for the next start to replay, since the files "
                                 "still need them",
                                 names);
    return false;
}

VerifyOutcome CDBEnv::VerifyFile(const std::string& file, FileRecoveryFunc recover, std::string& backupName)
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    if (mapFileUseCount.count(file) != 0) EnvAssertFail("mapFileUseCount.count(strFile) == 0");

    DbEnv* env = FileEnv(file);
    if (env == nullptr) return VERIFY_RECOVERY_FAILED;
    Db db(env, DB_CXX_NO_EXCEPTIONS);
    const int ret = db.verify(file.c_str(), nullptr, nullptr, 0);
    if (ret == 0) return VERIFY_CLEAN;
    if (recover == nullptr) return VERIFY_RECOVERY_FAILED;
    return recover(file, backupName) ? VERIFY_RECOVERED : VERIFY_RECOVERY_FAILED;
}

bool CDBEnv::Salvage(const std::string& file, bool aggressive, std::vector<CSalvagedRecord>& records)
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    if (mapFileUseCount.count(file) != 0) EnvAssertFail("mapFileUseCount.count(strFile) == 0");
    DbEnv* env = FileEnv(file);
    if (env == nullptr) return false;

    // A file the library finds sound is read as a load reads it: its
    // salvage dump may still hold lines of no record and records replaced
    // long ago (freed pages), which would shift or override the live ones.
    {
        Db check(env, DB_CXX_NO_EXCEPTIONS);
        if (check.verify(file.c_str(), nullptr, nullptr, 0) == 0) {
            const size_t before = records.size();
            if (ReadSoundFile(env, file, records)) {
                LogMessage("CDBEnv::Salvage: %s verifies clean; its %u records were read through a cursor\n", file,
                           static_cast<unsigned>(records.size() - before));
                return true;
            }
            LogMessage("CDBEnv::Salvage: %s verifies clean but cannot be read through a cursor; reading its salvage "
                       "dump\n",
                       file);
        }
    }

    // The dump is read as the library writes it; no text of it is kept.
    // Every wallet key starts with its record kind, which pairs the lines
    // again after one that stands alone.
    std::vector<CSalvagedRecord> found;
    SalvageDumpReader reader(found, &IsWalletRecordKey);
    SalvageDumpSink sink(reader);
    std::ostream dump(&sink);
    unsigned int flags = DB_SALVAGE;
    if (aggressive) flags |= DB_AGGRESSIVE;
    int ret;
    {
        Db db(env, DB_CXX_NO_EXCEPTIONS);
        ret = db.verify(file.c_str(), nullptr, &dump, flags);
    }
    if (ret == DB_VERIFY_BAD) {
        LogMessage("CDBEnv::Salvage: Database salvage found errors, all data may not be recoverable.\n");
        if (!aggressive) {
            LogMessage("CDBEnv::Salvage: Rerun with aggressive mode to ignore errors and continue.\n");
            return false;
        }
    }
    if (ret != 0 && ret != DB_VERIFY_BAD) {
        LogMessage("CDBEnv::Salvage: Database salvage failed with result %d.\n", ret);
        return false;
    }
    const bool whole = reader.Finish();
    for (CSalvagedRecord& record : found) records.push_back(std::move(record));
    return whole && ret == 0;
}

int CDBEnv::FileUseCount(const std::string& file) const
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    const auto it = mapFileUseCount.find(file);
    return it == mapFileUseCount.end() ? -1 : it->second;
}

bool CDBEnv::HasCachedDb(const std::string& file) const
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    const auto it = mapOpenDb.find(file);
    return it != mapOpenDb.end() && it->second != nullptr;
}

bool CDBEnv::WipeFileEnv(const std::string& file)
{
    // The cache reuses a buffer in place for a new page and clears only the
    // page's header, so what a page held there before (a record erased long
    // ago, freed space of the file this one replaced) would be written out
    // with the new page. Only a close frees those buffers.
    if (!fEnvOpen || fInMemoryEnv) return fEnvOpen;
    CloseCachedDb(file);
    if (!CheckpointFile(file)) {
        LogMessage("CDBEnv::WipeFileEnv: %s could not be detached from the database logs\n", file);
        return false;
    }
    mapFileUseCount.erase(file);
    CloseFileEnv(file);
    const fs::path home = FileEnvHome(file);
    // The ids the file had in this process, before its rewrite too.
    std::set<std::string> ids = ReadFileIds(home);
    if (const auto id = ReadFileId(fs::path(strEnvDir) / file)) ids.insert(*id);
    boost::system::error_code ec;
    fs::remove_all(home, ec);
    if (ec) LogMessage("CDBEnv::WipeFileEnv: cannot delete %s: %s\n", home.string(), ec.message());
    // Logs that cannot be deleted are named in the log; the file itself is done.
    (void)RemoveMovedAsideLogs(file, ids);
    return !ec;
}

bool CDBEnv::RemoveMovedAsideLogs(const std::string& file, const std::set<std::string>& ids)
{
    const fs::path dir(strEnvDir);
    bool ok = true;
    const auto remove = [&](const fs::path& path) {
        boost::system::error_code ec;
        fs::remove_all(path, ec);
        if (!ec) {
            LogMessage("Removed %s, database logs moved aside after a failed open that held earlier records of %s\n",
                       path.string(), file);
            return;
        }
        LogMessage("Cannot remove %s, database logs moved aside after a failed open that hold earlier records of %s "
                   "(unencrypted keys among them): %s\n",
                   path.string(), file, ec.message());
        ok = false;
    };
    std::vector<fs::path> asides;
    boost::system::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (IsMovedAsideName(it->path().filename().string()) && fs::is_directory(it->symlink_status())) {
            asides.push_back(it->path());
        }
    }
    for (const fs::path& aside : asides) {
        // Each file's own folder, and the shared logs of earlier versions
        // (which hold every file's records) lying in the folder itself: by
        // the ids beside them, never by a name, which another file may
        // have taken since.
        std::vector<fs::path> held;
        bool sharedHeld = SharesAnId(ReadFileIds(aside), ids);
        boost::system::error_code listed;
        for (fs::directory_iterator it(aside, listed), end; !listed && it != end; it.increment(listed)) {
            const std::string name = it->path().filename().string();
            if (StartsWith(name, FILE_ENV_PREFIX) && fs::is_directory(it->symlink_status())) {
                if (SharesAnId(ReadFileIds(it->path()), ids)) held.push_back(it->path());
            } else if (sharedHeld && (StartsWith(name, LOG_FILE_PREFIX) || name == FILE_IDS_NAME)) {
                held.push_back(it->path());
            }
        }
        for (const fs::path& path : held) remove(path);
        boost::system::error_code empty;
        if (fs::is_empty(aside, empty) && !empty) fs::remove(aside, empty);
    }
    return ok;
}

void CDBEnv::RemoveOldLogs(const std::string& file)
{
    if (fInMemoryEnv) return;
    DbEnv* env = FileEnv(file);
    if (env == nullptr) return;
    // The log file being written stays however old its records are, so
    // write the log on to the next file first; then every older file holds
    // nothing a recovery needs and the library removes it.
    (void)env->txn_checkpoint(0, 0, DB_FORCE);
    DB_LOG_STAT* stat = nullptr;
    if (env->log_stat(&stat, 0) != 0 || stat == nullptr) return;
    const uint32_t startFile = stat->st_cur_file;
    std::free(stat);
    const std::string filler(LOG_FILLER_RECORD, '.');
    for (uint32_t written = 0; written < 2 * LOG_FILE_MAX; written += LOG_FILLER_RECORD) {
        if (env->log_printf(nullptr, "%s", filler.c_str()) != 0) break;
        stat = nullptr;
        if (env->log_stat(&stat, 0) != 0 || stat == nullptr) break;
        const uint32_t current = stat->st_cur_file;
        std::free(stat);
        if (current != startFile) break;
    }
    (void)env->log_flush(nullptr);
    (void)env->txn_checkpoint(0, 0, DB_FORCE);
    char** list = nullptr;
    if (env->log_archive(&list, DB_ARCH_REMOVE) == 0 && list != nullptr) std::free(list);
}
