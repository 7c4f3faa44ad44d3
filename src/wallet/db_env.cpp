// CDBEnv: the wallet's database environment.
#include <wallet/db.h>

#include <compat/privatefiles.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/utiltime.h>

#include <db_cxx.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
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

bool CDBEnv::Open(const boost::filesystem::path& dir, bool retry)
{
    if (fEnvOpen) return true;
    boost::this_thread::interruption_point();

    strEnvDir = dir.string();
    if (!AcquireDirectoryLock(dir, ".walletlock")) {
        LogMessage("Cannot obtain a lock on wallet directory %s. Another instance of yeltcoin may be using it.\n",
                   strEnvDir);
        return false;
    }

    const boost::filesystem::path logDir = dir / "database";
    (void)MakeDirectories(logDir);
    const boost::filesystem::path errorFile = dir / "db.log";
    LogMessage("CDBEnv::Open: LogDir=%s ErrorFile=%s\n", logDir.string(), errorFile.string());

    unsigned int flags = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD | DB_RECOVER;
    if (g_argStore.GetFlagArg("-privdb", true)) flags |= DB_PRIVATE;

    pDbEnv->set_lg_dir(logDir.string().c_str());
    pDbEnv->set_cachesize(0, 0x100000, 1);
    pDbEnv->set_lg_bsize(0x10000);
    pDbEnv->set_lg_max(LOG_FILE_MAX);
    pDbEnv->set_lk_max_locks(40000);
    pDbEnv->set_lk_max_objects(40000);
    if (m_errorFile == nullptr) m_errorFile = compat::OpenPrivateAppend(errorFile.string());
    pDbEnv->set_errfile(m_errorFile);
    pDbEnv->set_flags(DB_AUTO_COMMIT, 1);
    pDbEnv->set_flags(DB_TXN_WRITE_NOSYNC, 1);
    pDbEnv->log_set_config(DB_LOG_AUTO_REMOVE, 1);

    const int ret = pDbEnv->open(strEnvDir.c_str(), flags, PRIVATE_FILE_MODE);
    if (ret == 0) {
        fEnvOpen = true;
        fInMemoryEnv = false;
        return true;
    }

    (void)pDbEnv->close(0);
    LogMessage("CDBEnv::Open: Error %d opening database environment: %s\n", ret, DbEnv::strerror(ret));
    ResetHandle();
    if (!retry) return false;

    const boost::filesystem::path backup = dir / FormatString("database.%d.bak", CurrentTimeSeconds());
    boost::system::error_code ec;
    boost::filesystem::rename(logDir, backup, ec);
    if (!ec) LogMessage("Moved old %s to %s. Retrying.\n", logDir.string(), backup.string());
    return Open(dir, false);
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

void CDBEnv::EnvShutdown()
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
    const int ret = pDbEnv->close(0);
    if (ret != 0) {
        LogMessage("CDBEnv::EnvShutdown: Error %d shutting down database environment: %s\n", ret,
                   DbEnv::strerror(ret));
    }
    if (!fInMemoryEnv) {
        DbEnv remover(DB_CXX_NO_EXCEPTIONS);
        (void)remover.remove(strEnvDir.c_str(), 0);
    }
    // The closed handle cannot be used again; a later Open gets a new one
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
    bool ok = pDbEnv->txn_checkpoint(0, 0, 0) == 0;
    if (!fInMemoryEnv && pDbEnv->lsn_reset(file.c_str(), 0) != 0) ok = false;
    return ok;
}

void CDBEnv::Flush(bool shutdown)
{
    const int64_t start = CurrentTimeMillis();
    const char* shutdownText = shutdown ? "true" : "false";
    const char* notStarted = fEnvOpen ? "" : " database not started";
    LogCategoryMessage(LogCategory::Db, "CDBEnv::Flush: Flush(%s)%s\n", shutdownText, notStarted);
    if (!fEnvOpen) return;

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
        LogCategoryMessage(LogCategory::Db, "CDBEnv::Flush: %s checkpoint\n", file);
        (void)pDbEnv->txn_checkpoint(0, 0, 0);
        LogCategoryMessage(LogCategory::Db, "CDBEnv::Flush: %s detach\n", file);
        if (!fInMemoryEnv && pDbEnv->lsn_reset(file.c_str(), 0) != 0) {
            LogMessage("CDBEnv::Flush: %s could not be detached from the database logs\n", file);
        }
        LogCategoryMessage(LogCategory::Db, "CDBEnv::Flush: %s closed\n", file);
        it = mapFileUseCount.erase(it);
    }
    LogCategoryMessage(LogCategory::Db, "CDBEnv::Flush: Flush(%s)%s took %15dms\n", shutdownText, notStarted,
                       CurrentTimeMillis() - start);

    if (shutdown && mapFileUseCount.empty()) {
        char** list = nullptr;
        if (pDbEnv->log_archive(&list, DB_ARCH_REMOVE) == 0 && list != nullptr) std::free(list);
        const bool onDisk = !fInMemoryEnv;
        EnvShutdown();
        if (onDisk) {
            boost::system::error_code ec;
            boost::filesystem::remove_all(boost::filesystem::path(strEnvDir) / "database", ec);
        }
    }
}

VerifyOutcome CDBEnv::VerifyFile(const std::string& file, FileRecoveryFunc recover, std::string& backupName)
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    if (mapFileUseCount.count(file) != 0) EnvAssertFail("mapFileUseCount.count(strFile) == 0");

    Db db(pDbEnv.get(), DB_CXX_NO_EXCEPTIONS);
    const int ret = db.verify(file.c_str(), nullptr, nullptr, 0);
    if (ret == 0) return VERIFY_CLEAN;
    if (recover == nullptr) return VERIFY_RECOVERY_FAILED;
    return recover(file, backupName) ? VERIFY_RECOVERED : VERIFY_RECOVERY_FAILED;
}

bool CDBEnv::Salvage(const std::string& file, bool aggressive, std::vector<CSalvagedRecord>& records)
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    if (mapFileUseCount.count(file) != 0) EnvAssertFail("mapFileUseCount.count(strFile) == 0");

    // The dump is read as the library writes it; no text of it is kept.
    std::vector<CSalvagedRecord> found;
    SalvageDumpReader reader(found);
    SalvageDumpSink sink(reader);
    std::ostream dump(&sink);
    unsigned int flags = DB_SALVAGE;
    if (aggressive) flags |= DB_AGGRESSIVE;
    int ret;
    {
        Db db(pDbEnv.get(), DB_CXX_NO_EXCEPTIONS);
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

bool CDBEnv::WipeAndReopen()
{
    // The cache reuses a buffer in place for a new page and clears only the
    // page's header, so what a page of another file held there (a record
    // erased long ago, freed space of a file since replaced) would be
    // written out with the new page. Only a close frees those buffers.
    if (!fEnvOpen || fInMemoryEnv) return fEnvOpen;
    bool detached = true;
    for (auto it = mapFileUseCount.begin(); it != mapFileUseCount.end();) {
        CloseCachedDb(it->first);
        if (!CheckpointFile(it->first)) {
            LogMessage("CDBEnv::WipeAndReopen: %s could not be detached from the database logs\n", it->first);
            detached = false;
            ++it;
            continue;
        }
        it = mapFileUseCount.erase(it);
    }
    // A file that still needs the logs keeps them, and the environment with them.
    if (!detached) return false;
    const boost::filesystem::path dir(strEnvDir);
    const boost::filesystem::path logDir = dir / "database";
    EnvShutdown();
    boost::system::error_code ec;
    boost::filesystem::remove_all(logDir, ec);
    if (ec) LogMessage("CDBEnv::WipeAndReopen: cannot delete %s: %s\n", logDir.string(), ec.message());
    if (!Open(dir, false)) {
        LogMessage("CDBEnv::WipeAndReopen: the environment in %s did not open again\n", dir.string());
        return false;
    }
    return !ec;
}

void CDBEnv::RemoveOldLogs()
{
    if (fInMemoryEnv) return;
    // The log file being written stays however old its records are, so
    // write the log on to the next file first; then every older file holds
    // nothing a recovery needs and the library removes it.
    (void)pDbEnv->txn_checkpoint(0, 0, DB_FORCE);
    DB_LOG_STAT* stat = nullptr;
    if (pDbEnv->log_stat(&stat, 0) != 0 || stat == nullptr) return;
    const uint32_t startFile = stat->st_cur_file;
    std::free(stat);
    const std::string filler(LOG_FILLER_RECORD, '.');
    for (uint32_t written = 0; written < 2 * LOG_FILE_MAX; written += LOG_FILLER_RECORD) {
        if (pDbEnv->log_printf(nullptr, "%s", filler.c_str()) != 0) break;
        stat = nullptr;
        if (pDbEnv->log_stat(&stat, 0) != 0 || stat == nullptr) break;
        const uint32_t current = stat->st_cur_file;
        std::free(stat);
        if (current != startFile) break;
    }
    (void)pDbEnv->log_flush(nullptr);
    (void)pDbEnv->txn_checkpoint(0, 0, DB_FORCE);
    char** list = nullptr;
    if (pDbEnv->log_archive(&list, DB_ARCH_REMOVE) == 0 && list != nullptr) std::free(list);
}
