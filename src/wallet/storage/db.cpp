// CDB: a handle on the database of one wallet file.
#include <wallet/storage/db.h>

#include <support/cleanse.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>

#include <db_cxx.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void HandleAssertFail(const char* what)
{
    std::fprintf(stderr, "wallet/db: Assertion `%s' failed.\n", what);
    std::fflush(stderr);
    std::abort();
}

// Library-allocated record bytes are wiped before they are freed.
void WipeAndFree(Dbt& dbt)
{
    if (dbt.get_data() == nullptr) return;
    CleanseMemory(dbt.get_data(), dbt.get_size());
    std::free(dbt.get_data());
    dbt.set_data(nullptr);
}

// Where the log's records end, in memory: its file's name and the offset
// there. Empty name: it could not be told.
struct LogEnd {
    std::string file;
    off_t offset = 0;
};

LogEnd LogEndNow(DbEnv& env)
{
    LogEnd out;
    DB_LOG_STAT* logStat = nullptr;
    if (env.log_stat(&logStat, 0) != 0 || logStat == nullptr) return out;
    DbLsn end;
    end.file = logStat->st_cur_file;
    end.offset = logStat->st_cur_offset;
    std::free(logStat);
    char name[4096];
    if (env.log_file(&end, name, sizeof(name)) != 0) return out;
    out.file = name;
    out.offset = static_cast<off_t>(end.offset);
    return out;
}

// After a failed write-out: whether the records that were in memory before
// it (up to before) are in the log's file on the file system, so that only
// the sync failed and they may reach the disk whatever the write answers.
// A write the file system refused (a full disk) leaves the file short of
// them (the library may drop them from its buffer, so the end must be read
// before the write-out). A log file may be made at its full length with its
// pages holes until written, so the length alone does not tell: the last
// record's byte must lie in written data. True when it cannot be told.
bool LogBytesReachedFile(const LogEnd& before)
{
    if (before.file.empty() || before.offset <= 0) return true;
    const int fd = ::open(before.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno != ENOENT;
    struct stat info;
    bool reached = ::fstat(fd, &info) != 0 || info.st_size >= before.offset;
    if (reached) {
        const off_t last = before.offset - 1;
        const off_t data = ::lseek(fd, last, SEEK_DATA);
        // ENXIO: nothing but a hole from there on; other errors: a file
        // system that cannot tell.
        reached = data < 0 ? errno != ENXIO : data == last;
    }
    ::close(fd);
    return reached;
}

// The serialised "version" key: its kind as a string.
const std::string VERSION_KIND = "version";

// The live file objects whose write-out could not be confirmed, for the
// errors made from a file's name alone.
std::mutex g_unconfirmedMutex;
std::set<const CWalletDBFile*> g_unconfirmedFiles; // guarded by g_unconfirmedMutex

bool NamedUnconfirmed(const CDBEnv* env, const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(g_unconfirmedMutex);
    for (const CWalletDBFile* file : g_unconfirmedFiles) {
        if (file->Env() == env && file->FileName() == fileName) return true;
    }
    return false;
}

WalletFileError PlainError(const std::string& fileName)
{
    return WalletFileError(
        "The wallet file " + fileName + " could not be written: the disk may be full or not writable", false);
}

WalletFileError UnconfirmedError(const std::string& fileName, const std::string& check)
{
    return WalletFileError(WalletFileUnconfirmedText(fileName, check), true);
}

} // namespace

std::string WalletFileUnconfirmedText(const std::string& fileName, const std::string& check)
{
    return "The wallet file " + fileName + " could not confirm a write: the disk reported an error after it took the "
           "change, so after a restart the change may be in the file or not. The wallet writes nothing more until the "
           "node is restarted; restart it once the disk is sound, then " +
           (check.empty() ? std::string("check whether the last change is there") : check) + ".";
}

WalletFileError WalletFileNotWritten(const std::string& fileName)
{
    if (NamedUnconfirmed(&g_walletDbEnv, fileName)) return UnconfirmedError(fileName, "");
    return PlainError(fileName);
}

WalletFileError WalletFileWriteFailed(const CWalletDBFile& file, const std::string& check)
{
    if (file.WriteOutUnconfirmed()) return UnconfirmedError(file.FileName(), check);
    return PlainError(file.FileName());
}

void CWalletDBFile::ForgetWriteOutUnconfirmed()
{
    if (!fWriteOutUnconfirmed.load()) return;
    std::lock_guard<std::mutex> lock(g_unconfirmedMutex);
    g_unconfirmedFiles.erase(this);
}

void CWalletDBFile::NoteWriteOutUnconfirmed(const char* why)
{
    RefuseWrites();
    if (fWriteOutUnconfirmed.exchange(true)) return;
    {
        std::lock_guard<std::mutex> lock(g_unconfirmedMutex);
        g_unconfirmedFiles.insert(this);
    }
    LogMessage("The wallet file %s could not confirm a write (%s): the library took it and may still write it "
               "out, so the file refuses every further write until the node is restarted\n",
               strFile, why);
}

CDB::CDB(CWalletDBFile& file, const char* mode, bool flushAtClose)
    : fReadOnlyMode(std::strchr(mode, '+') == nullptr && std::strchr(mode, 'w') == nullptr),
      fFlushAtClose(flushAtClose), pEnv(file.pEnv), pFile(&file)
{
    if (pEnv == nullptr) return;
    const std::string& name = file.strFile;
    const bool create = std::strchr(mode, 'c') != nullptr;
    unsigned int openFlags = DB_THREAD;
    if (create) openFlags |= DB_CREATE;

    std::lock_guard<std::recursive_mutex> lock(pEnv->csEnv);
    if (!pEnv->Open(GetWalletDirectory(), false)) throw std::runtime_error("CDB: Failed to open database environment.");
    DbEnv* const libraryEnv = pEnv->FileEnv(name);
    if (libraryEnv == nullptr) throw std::runtime_error("CDB: Failed to open database environment.");

    std::unique_ptr<Db>& cached = pEnv->mapOpenDb[name];
    if (cached == nullptr) {
        auto db = std::make_unique<Db>(libraryEnv, DB_CXX_NO_EXCEPTIONS);
        int ret;
        if (pEnv->fInMemoryEnv) {
            DbMpoolFile* mpf = db->get_mpf();
            if (mpf == nullptr || mpf->set_flags(DB_MPOOL_NOFILE, 1) != 0) {
                (void)db->close(0);
                throw std::runtime_error(
                    FormatString("CDB: Failed to configure for no temp file backing for database %s", name));
            }
            ret = db->open(nullptr, nullptr, name.c_str(), DB_BTREE, openFlags, 0);
        } else {
            ret = db->open(nullptr, name.c_str(), WALLET_DATABASE_NAME, DB_BTREE, openFlags, 0);
        }
        if (ret != 0) {
            (void)db->close(0);
            // The open writes to the file's log: on a full or read-only disk the
            // caller (a new key, a label) gets the wallet file's own reason.
            if (ret == ENOSPC || ret == EDQUOT || ret == EROFS) throw WalletFileNotWritten(name);
            throw std::runtime_error(FormatString("CDB: Error %d, can't open database %s", ret, name));
        }

        if (!pEnv->fInMemoryEnv) {
            // A copy of a wallet file keeps the id of its original, so the
            // two must never be open side by side.
            unsigned char fileId[DB_FILE_ID_LEN];
            const int idRet = db->get_mpf()->get_fileid(fileId);
            if (idRet != 0) {
                (void)db->close(0);
                throw std::runtime_error(
                    FormatString("CDB: Can't open database %s (get_fileid failed with %d)", name, idRet));
            }
            for (const auto& entry : pEnv->mapOpenDb) {
                if (entry.second == nullptr) continue;
                unsigned char otherId[DB_FILE_ID_LEN];
                if (entry.second->get_mpf()->get_fileid(otherId) != 0) continue;
                if (std::memcmp(fileId, otherId, sizeof(fileId)) != 0) continue;
                const char* otherFile = nullptr;
                const char* otherDatabase = nullptr;
                (void)entry.second->get_dbname(&otherFile, &otherDatabase);
                const std::string other = otherFile != nullptr ? otherFile : "(unknown database)";
                (void)db->close(0);
                throw std::runtime_error(FormatString("CDB: Can't open database %s (duplicates fileid %s from %s)", name,
                                                      HexEncode(fileId, fileId + sizeof(fileId)), other));
            }
        }
        cached = std::move(db);
        pDb = cached.get();
        pDbEnv = libraryEnv;

        if (create && !Exists(VERSION_KIND)) {
            const bool readOnly = fReadOnlyMode;
            fReadOnlyMode = false;
            (void)Write(VERSION_KIND, CLIENT_VERSION_NUMBER);
            fReadOnlyMode = readOnly;
        }
    }
    pDb = cached.get();
    pDbEnv = libraryEnv;
    ++pEnv->mapFileUseCount[name];
    strFile = name;
}

CDB::~CDB() { CloseHandle(); }

void CDB::CloseHandle()
{
    if (pDb == nullptr) return;
    if (pActiveTxn != nullptr) (void)pActiveTxn->abort();
    pActiveTxn = nullptr;
    pDb = nullptr;
    if (fFlushAtClose) FlushLog();
    // Once the use is released the file's environment may be replaced.
    pDbEnv = nullptr;
    std::lock_guard<std::recursive_mutex> lock(pEnv->csEnv);
    --pEnv->mapFileUseCount[strFile];
}

void CDB::FlushLog()
{
    if (pActiveTxn != nullptr || pDbEnv == nullptr) return;
    if (fReadOnlyMode) {
        // Checkpoint only once enough log built up or a minute passed.
        const uint32_t kbytes = static_cast<uint32_t>(g_argStore.GetInt64Arg("-dblogsize", 100) * 1024);
        (void)pDbEnv->txn_checkpoint(kbytes, 1, 0);
    } else {
        (void)pDbEnv->txn_checkpoint(0, 0, 0);
    }
}

void CDB::CheckWritable(const char* what) const
{
    if (fReadOnlyMode) HandleAssertFail(what);
}

bool CDB::ReadBytes(const CDataStream& key, CDataStream& value)
{
    Dbt dbKey(const_cast<char*>(key.data()), static_cast<uint32_t>(key.size()));
    Dbt dbValue;
    dbValue.set_flags(DB_DBT_MALLOC);
    const int ret = pDb->get(pActiveTxn, &dbKey, &dbValue, 0);
    if (dbValue.get_data() != nullptr) {
        value.write(static_cast<const char*>(dbValue.get_data()), dbValue.get_size());
        WipeAndFree(dbValue);
    }
    return ret == 0;
}

namespace {

// Counts one use against a test's allowance; true once it is used up.
bool TestAllowanceUsedUp(std::atomic<int64_t>& left)
{
    int64_t now = left.load();
    while (now > 0 && !left.compare_exchange_weak(now, now - 1)) {
    }
    return now == 0;
}

} // namespace

bool CWalletDBFile::TestFailsThisWrite() { return TestAllowanceUsedUp(m_testWritesLeft); }

bool CWalletDBFile::TestFailsThisLogWriteOut() { return TestAllowanceUsedUp(m_testLogWriteOutsLeft); }

bool CDB::LogWritten()
{
    // A commit written without a sync may be reported done while its log
    // records are still in the library's buffer (seen on a full disk): they
    // are written out (and synced) before the write counts as done. A
    // handle not flushed at its close keeps the chain's tracking cheap: a
    // later written-out record (the best block's) writes its records out.
    if (fBatch || !fFlushAtClose) {
        fBatchUnflushed = true;
        return true;
    }
    if (pFile->TestFailsThisLogWriteOut()) {
        pFile->NoteWriteOutUnconfirmed("a write-out the tests fail");
        return false;
    }
    if (pEnv->fInMemoryEnv) return true;
    const LogEnd before = LogEndNow(*pDbEnv);
    const int ret = pDbEnv->log_flush(nullptr);
    if (ret == 0) return true;
    // Where the records are decides, not the error's name: a write the file
    // system refused (a full disk) left the log's file short of them and the
    // library drops them, so the file agrees with the refusal; once they are
    // in the file, a failing sync (whether it reports an I/O error or no
    // room, as a network or thin volume may after taking a write) leaves
    // them to reach the disk later.
    if (LogBytesReachedFile(before)) pFile->NoteWriteOutUnconfirmed(DbEnv::strerror(ret));
    return false;
}

void CDB::BeginBatch()
{
    fBatch = true;
    fBatchUnflushed = false;
}

bool CDB::FinishBatch()
{
    fBatch = false;
    if (!fBatchUnflushed) return true;
    fBatchUnflushed = false;
    return LogWritten();
}

bool CDB::WriteBytes(const CDataStream& key, const CDataStream& value, bool overwrite)
{
    if (pFile->WritesRefused() || pFile->TestFailsThisWrite()) return false;
    Dbt dbKey(const_cast<char*>(key.data()), static_cast<uint32_t>(key.size()));
    Dbt dbValue(const_cast<char*>(value.data()), static_cast<uint32_t>(value.size()));
    if (pDb->put(pActiveTxn, &dbKey, &dbValue, overwrite ? 0 : DB_NOOVERWRITE) != 0) return false;
    // Inside a transaction the commit is what must reach the file.
    return pActiveTxn != nullptr || LogWritten();
}

bool CDB::EraseBytes(const CDataStream& key)
{
    if (pFile->WritesRefused() || pFile->TestFailsThisWrite()) return false;
    Dbt dbKey(const_cast<char*>(key.data()), static_cast<uint32_t>(key.size()));
    const int ret = pDb->del(pActiveTxn, &dbKey, 0);
    if (ret == DB_NOTFOUND) return true; // nothing to write
    if (ret != 0) return false;
    return pActiveTxn != nullptr || LogWritten();
}

bool CDB::ExistsBytes(const CDataStream& key)
{
    Dbt dbKey(const_cast<char*>(key.data()), static_cast<uint32_t>(key.size()));
    return pDb->exists(pActiveTxn, &dbKey, 0) == 0;
}

Dbc* CDB::OpenCursor()
{
    if (pDb == nullptr) return nullptr;
    Dbc* cursor = nullptr;
    if (pDb->cursor(nullptr, &cursor, 0) != 0) return nullptr;
    return cursor;
}

void CDB::CloseCursor(Dbc* cursor)
{
    if (cursor != nullptr) (void)cursor->close();
}

int CDB::ReadCursorRecord(Dbc* cursor, CDataStream& key, CDataStream& value, bool setRange)
{
    Dbt dbKey;
    unsigned int flags = DB_NEXT;
    // The search key stays ours; what the library returns is its own.
    CSerializeData search;
    if (setRange) {
        search.assign(key.begin(), key.end());
        dbKey.set_data(search.data());
        dbKey.set_size(static_cast<uint32_t>(search.size()));
        flags = DB_SET_RANGE;
    }
    dbKey.set_flags(DB_DBT_MALLOC);
    Dbt dbValue;
    dbValue.set_flags(DB_DBT_MALLOC);
    const int ret = cursor->get(&dbKey, &dbValue, flags);
    if (dbKey.get_data() == search.data()) dbKey.set_data(nullptr);
    if (ret != 0 || dbKey.get_data() == nullptr || dbValue.get_data() == nullptr) {
        WipeAndFree(dbKey);
        WipeAndFree(dbValue);
        return ret != 0 ? ret : 99999;
    }
    key.SetType(SER_TYPE_DISK);
    key.clear();
    key.write(static_cast<const char*>(dbKey.get_data()), dbKey.get_size());
    value.SetType(SER_TYPE_DISK);
    value.clear();
    value.write(static_cast<const char*>(dbValue.get_data()), dbValue.get_size());
    WipeAndFree(dbKey);
    WipeAndFree(dbValue);
    return 0;
}

bool CDB::BeginTxn()
{
    if (pDb == nullptr || pActiveTxn != nullptr || pFile->WritesRefused()) return false;
    DbTxn* txn = nullptr;
    if (pDbEnv->txn_begin(nullptr, &txn, DB_TXN_WRITE_NOSYNC) != 0 || txn == nullptr) return false;
    pActiveTxn = txn;
    return true;
}

bool CDB::CommitTxn()
{
    if (pDb == nullptr || pActiveTxn == nullptr) return false;
    if (pFile->WritesRefused()) {
        (void)pActiveTxn->abort();
        pActiveTxn = nullptr;
        return false;
    }
    const int ret = pActiveTxn->commit(0);
    pActiveTxn = nullptr;
    return ret == 0 && LogWritten();
}

bool CDB::AbortTxn()
{
    if (pDb == nullptr || pActiveTxn == nullptr) return false;
    const int ret = pActiveTxn->abort();
    pActiveTxn = nullptr;
    return ret == 0;
}
