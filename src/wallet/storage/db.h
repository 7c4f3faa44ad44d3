// The wallet's Berkeley DB storage: the wallet directory's environment
// (CDBEnv, g_walletDbEnv), a wallet's database file (CWalletDBFile) with its
// backup, rewrite and periodic flush, and the handle on the database "main"
// inside one file (CDB) through which every record is read and written.
//
// On disk each wallet file lives in a transactional library environment of
// its own ("database/env.<file>" holds its logs and, without -privdb, its
// region files), so no cache buffer and no log record ever serves two
// files: the cache reuses a buffer in place for a new page and clears only
// the page's header, which would carry one wallet's records into another's
// file. The directory lock ".walletlock" and "db.log" are the directory's.
//
// A file is "attached" while the environment knows it (it has a use count,
// and its pages may depend on its logs) and "detached" after a flush: its
// handle closed, a checkpoint taken and its log sequence numbers reset, so
// that it stands alone and may be copied, moved, verified or salvaged.
//
// What the storage promises, so that no failure around a file costs the
// wallet in it:
// - A write reported done is in the file's log on the file system, which
//   the next start replays (see CDB::BeginBatch for the handles and batches
//   that hold this off until a later write-out).
// - A file's logs are deleted only after every file they hold records of
//   was checkpointed and detached. A stop that could not do that (a full
//   disk, a failed environment) keeps "database/env.<file>" as it is and
//   says so (CDBEnv::Flush returns false, LastFailure names the files), and
//   the next start replays them: a clean stop keeps what a crash keeps.
// - A file whose pages were written with logs that are not here (copied
//   alone, its logs lost or moved aside) is never called damaged for that.
//   Logs moved aside that belong to it are replayed into it once there is
//   room; only when none are left are its log sequence numbers reset, after
//   a copy of its bytes as "<file>.<seconds>.bak" (MakeStandAlone). Damage
//   is not taken for missing logs: only pages that read as pages say which
//   logs a file was written with, and a damaged file is not reset.
// - A check that fails because the file's environment does (no descriptor,
//   inode or room for its log, the library gave up) reports the
//   environment's failure, never damage, and offers no salvage
//   (VERIFY_ENV_FAILED).
// - A salvage keeps the original as "<file>.<seconds>.bak", the file's
//   bytes as they were, and writes a new file only of records its owner's
//   rules read as their kind, so the new file loads; of a record of a damaged
//   file, the copy the file's tree still holds is taken, whatever copies
//   its dump gives (older ones, or values the dump cut short). A
//   file nothing could be read from keeps its own name, and so does one
//   whose records its owner's rules refuse to make a file of; those rules
//   also say whether the original is kept (CSalvageRules,
//   CDB::RecoverFile).
// - A check of a file costs what the library needs for it, and a stop
//   requested during it ends it with the file as it was.
// - No command of a wallet writes over a file or folder the wallet
//   directory's storage uses, under any of its names
//   (CWalletDBFile::RefusedTarget); backups and rewrites go through a
//   temporary renamed over the target, so a crash leaves the old or the new
//   file.
//
// Library calls never throw (no-exceptions mode): every result is checked
// and any non-zero result is a failure. Every file the library opens is
// close-on-exec, and every file it creates is mode 0600. Replacing a wallet
// file (rewrite, recovery) and writing a backup go through a temporary in
// the same directory, synced and renamed over the target, so a crash leaves
// the old or the new file under the name.
//
// Thread-safety: the environment's recursive csEnv guards its per-file
// tables and is held while a handle opens and closes, during a periodic
// flush, and for the whole of a backup or rewrite once the file is idle. A
// CDB, its cursors and its transaction belong to one thread at a time.
#ifndef YELT_WALLET_STORAGE_DB_H
#define YELT_WALLET_STORAGE_DB_H

#include <primitives/streams.h>
#include <util/serialize.h>
#include <util/version.h>
#include <wallet/storage/salvage.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>

class Db;
class DbEnv;
class DbTxn;
class Dbc;
class CWalletDBFile;

enum VerifyOutcome {
    VERIFY_CLEAN = 0,
    VERIFY_RECOVERED = 1,
    VERIFY_RECOVERY_FAILED = 2,
    // The file's environment failed (could not be opened, or the library
    // gave up on it): the file was not judged, and nothing recovered it.
    VERIFY_ENV_FAILED = 3,
};

/** What a recovery (CDB::RecoverFile) tells its caller besides its result. */
struct RecoveryReport {
    /**
     * The file did not verify clean, so its records came from the dump of a
     * damaged file: the damaged pages may have held records that no count
     * of the salvage includes.
     */
    bool damaged = false;
    /** The new file took the original's place (also when the result is false). */
    bool replaced = false;
    /** Why no new file was written although records were found (translated); empty otherwise. */
    std::string refusal;
    /** The keys of the records the file's tree still held, as far as its pages could be read. */
    std::set<std::string> liveKeys;
    /** The tree could be walked, so liveKeys says which records are the file's own. */
    bool treeRead = false;
    /**
     * Record kinds of which a kept copy may be older than the record: the
     * dump repeated its key, and no copy the tree still held was read.
     */
    std::set<std::string> uncertainKinds;
    /**
     * The original was kept as the only copy of records the rules left out
     * and the new file lacks (CSalvageRules::Original::KEEP_ONLY_COPY).
     */
    bool originalOnlyCopy = false;
    /** What the texts say of such an original (CSalvageRules::OnlyCopyNote, translated); empty otherwise. */
    std::string originalNote;
    /** Why the new file could not be written or put in place (the system's words); empty otherwise. */
    std::string writeFailure;
};

/** The sentence of a salvage's text for an original kept as the only copy of unencrypted keys (translated). */
std::string OriginalHoldsPlainKeysText();

/**
 * What a recovery asks of the owner of a file's records. The storage layer
 * finds the records (the library's dump and the file's tree), offers them
 * and writes the new file; which records make a file its owner loads, and
 * whether the new file may take the original's place and the original be
 * kept, are the owner's to say. Without rules every record found is kept.
 */
class CSalvageRules
{
public:
    virtual ~CSalvageRules() = default;

    /**
     * Once the records were found and, for a damaged file, its tree read
     * (live is empty when it was not): before any record is offered.
     */
    virtual void Found(const std::vector<CSalvagedRecord>& /*records*/, const CLiveRecords& /*live*/) {}
    /** Whether a copy of a record whose key the tree does not hold is offered at all. */
    virtual bool Offers(const CSalvagedRecord& /*record*/) { return true; }
    /**
     * Whether the new file keeps the record: the copies of a key are
     * offered in turn until one is kept, in key order, as a load reads them.
     */
    virtual bool Keep(const CSalvagedRecord& /*record*/) { return true; }
    /**
     * Once every record was offered: the records (key and value bytes) the
     * new file gets besides, each in place of any kept record of its key.
     */
    virtual std::vector<std::pair<std::string, std::string>> RecordsAtEnd(const RecoveryReport& /*report*/)
    {
        return {};
    }
    /**
     * Once the kept records were written: why they make no file to take the
     * original's place (translated), empty when they do.
     */
    virtual std::string Refusal(const std::string& /*file*/) { return std::string(); }

    enum class Original {
        KEEP,
        /** Kept, as the only copy of what the new file lacks, whatever it holds. */
        KEEP_ONLY_COPY,
        /** Not kept: the original may hold what must not outlive it (secrets in the clear). */
        KEEP_NONE,
    };
    /** What becomes of the original at path, whose records were found. */
    virtual Original OriginalFate(const std::string& /*path*/, const std::vector<CSalvagedRecord>& /*records*/)
    {
        return Original::KEEP;
    }
    /**
     * Whether the file at path, sound but written with logs that are gone,
     * keeps a copy of its bytes before the stand-alone reset changes its
     * pages (CDBEnv::MakeStandAlone); asked before any record is read.
     */
    virtual bool KeepsCopyBeforeReset(const std::string& /*path*/) { return true; }
    /** The sentence the reset's text adds of the copy it kept, once it asked KeepsCopyBeforeReset (translated). */
    virtual std::string ResetCopyNote() { return std::string(); }
    /** The sentence the texts add for an original kept as KEEP_ONLY_COPY (translated). */
    virtual std::string OnlyCopyNote() { return OriginalHoldsPlainKeysText(); }
};


/**
 * The text of a file, in the wallet directory dir, that the system could not
 * read (failure, in the system's words): the disk's error, not the file's
 * damage (translated).
 */
std::string FileUnreadableText(const std::string& file, const std::string& dir, const std::string& failure);

/**
 * The text of a salvage of file, in the wallet directory dir, whose new file
 * the disk did not take (failure, in the system's words): the file stays as
 * it was (translated).
 */
std::string SalvageNotWrittenText(const std::string& file, const std::string& dir, const std::string& failure);

/**
 * The sentence of every text of a recovery or a stand-alone reset that kept
 * no copy of file as it was (translated).
 */
std::string NoOriginalKeptText(const std::string& file);

/** Recovers a damaged file; receives the file name, returns the name the original was kept under. */
using FileRecoveryFunc = bool (*)(const std::string& fileName, std::string& backupName);

/**
 * The error of a record that the wallet file fileName did
 * not take (a full disk, a directory that cannot be written). It reaches RPC
 * answers and the GUI as it is, so it names the file and the likely causes,
 * not the operation: "The wallet file %s could not be written: the disk may
 * be full or not writable".
 */
class WalletFileError : public std::runtime_error
{
public:
    WalletFileError(const std::string& text, bool unconfirmed) : std::runtime_error(text), m_unconfirmed(unconfirmed) {}
    /** The file could not confirm a write it took (CWalletDBFile::WriteOutUnconfirmed), rather than refusing it. */
    bool Unconfirmed() const { return m_unconfirmed; }

private:
    bool m_unconfirmed;
};

/**
 * The error of fileName's refused write: the text above, or, once the file
 * of that name in g_walletDbEnv could not confirm a write it took, the
 * text of WalletFileWriteFailed with the general check.
 */
WalletFileError WalletFileNotWritten(const std::string& fileName);

/**
 * The error of a write of file that did not count as done: the text of
 * WalletFileNotWritten for a write the library refused; for a file whose
 * write-out could not be confirmed, "The wallet file %s could not confirm a
 * write: ..." which says that the change may or may not be in the file after
 * a restart, that the wallet writes nothing more until then, and what to
 * check after the restart: check (a sentence without its end, as "check
 * whether the payment exists"), or a general one when empty.
 */
WalletFileError WalletFileWriteFailed(const CWalletDBFile& file, const std::string& check = std::string());

/** The text of WalletFileWriteFailed for a write fileName could not confirm (the window translates it by its form). */
std::string WalletFileUnconfirmedText(const std::string& fileName, const std::string& check);

/** The name of the database inside every wallet file. */
extern const char* const WALLET_DATABASE_NAME;

/** The wallet directory's Berkeley DB storage: one library environment per wallet file. */
class CDBEnv
{
public:
    CDBEnv();
    ~CDBEnv();
    CDBEnv(const CDBEnv&) = delete;
    CDBEnv& operator=(const CDBEnv&) = delete;

    /** A fresh, unconfigured library handle; the environment counts as closed. */
    void ResetHandle();

    /**
     * Opens the environment in dir (true at once when already open, in any
     * directory): takes ".walletlock", creates "database" (the log
     * directory) and appends library errors to "db.log". Logs that a
     * process did not close (its own "database/env.<file>" folders, or the
     * shared "database" of earlier versions) are replayed first, every file
     * they name is detached and the logs deleted; a file's own folder whose
     * file is not there is kept as it is, moved into
     * "database.<seconds>.bak", and named in the log. Logs the library cannot
     * replay fail the open; with retry they are moved aside, into
     * "database.<seconds>.bak", and the open goes on, except a file's own
     * folder that holds nothing its file lacks (deleted) and one the disk
     * has no room to replay (left in place: the open fails, for a start
     * with room to replay it). False, with the reason in LastFailure, when
     * the log directory cannot be created or such logs need room.
     */
    [[nodiscard]] bool Open(const boost::filesystem::path& dir, bool retry);

    /**
     * Opens the library environment of one wallet file, if not open yet
     * (in memory every file shares one). False when the environment is
     * closed or the library cannot open the file's.
     */
    [[nodiscard]] bool OpenFileEnvironment(const std::string& file);

    /** A private environment in memory (tests). Throws std::runtime_error when open or on failure. */
    void MakeMock();

    /**
     * Closes an open environment (its cached handles first, then every
     * file's) and removes its region files; its logs stay. The files whose
     * environment reported an error as it closed are added to unclosed.
     */
    void EnvShutdown(std::vector<std::string>* unclosed = nullptr);

    /** Closes and forgets the cached library handle of the file, if there is one. */
    void CloseCachedDb(const std::string& file);

    /**
     * A checkpoint of the file's environment, then (on disk), once the
     * checkpoint wrote out every page, resets the file's log sequence
     * numbers so that it no longer depends on the logs. True when both
     * succeeded; until a later call succeeds, the file counts as one that
     * still needs its logs (see Flush). On success the "cleanend" mark
     * beside the logs says where they end (in a closing flush, once it is
     * known that they stay).
     */
    [[nodiscard]] bool CheckpointFile(const std::string& file);

    /**
     * Detaches every file without open handles, and again each file an
     * earlier flush, backup or rewrite could not detach. With shutdown, and
     * when no file is in use any more, also closes the environment and
     * deletes the logs of every file that stands alone.
     *
     * Logs are deleted only once every file they hold records of is
     * detached: a file that could not be (a full disk took the checkpoint's
     * pages, its environment failed or did not close) keeps its folder
     * "database/env.<file>" as it is, and the next Open replays it. False
     * when some file keeps its logs, with the files and folders in
     * LastFailure, for the stop to report. With shutdown, the "cleanend"
     * marks of the files it detached are written last, and only beside
     * logs that stay.
     */
    bool Flush(bool shutdown);

    /** What MakeStandAlone did with a file. */
    enum class StandAlone {
        ALREADY,    // nothing to do: the file needs no logs that are not here
        REPLAYED,   // logs moved aside that held its latest records were replayed
        RESET,      // its logs are gone; the original kept as backupName, it stands alone as it was
        RESET_UNCOPIED, // as RESET, without a copy: its owner's rules keep none (CSalvageRules::KeepsCopyBeforeReset)
        DAMAGED,    // its logs are gone and the library finds it damaged: left as it is, for the salvage to read
                    // and keep as the original
        NEEDS_ROOM, // logs moved aside (in reason) hold its latest records, and the disk lacks room to replay them
        UNWRITABLE, // it needs logs that are not in its environment, and cannot be written (the reason in reason)
        FAILED,     // its logs are gone and it could not be copied or detached (the reason in reason)
    };

    /**
     * Before a start reads a file: one whose pages were written with logs
     * that are not in its environment (a copy of the file alone, logs lost
     * or moved aside at a crash) is made to stand alone. Logs moved aside
     * ("database.<seconds>.bak", its own folder or the shared logs of
     * earlier versions) whose "fileids" mark holds the file's current id
     * and that hold what the file lacks (its pages were written with them,
     * or they hold records after the file was last detached) are replayed
     * into it, the newest first; a set that fails to replay while the disk
     * has room is damaged, marked and not tried again. Only when no such
     * logs are left, and the library finds the file sound on its own, are
     * its log sequence numbers reset, after a copy of its original bytes
     * ("<file>.<seconds>.bak", which a salvage of the file later in this
     * start names as its original), except where rules (may be none: a
     * copy is kept) say no copy may outlive the reset.
     * A damaged one is left as it is (DAMAGED), so that what its salvage
     * keeps as the original holds its bytes. A file that cannot be written
     * is left as it is, with every log (UNWRITABLE). Never resets a file
     * whose logs are here; only pages that read as pages tell which logs a
     * file was written with.
     * REQUIRES:
     * the file is not attached.
     */
    StandAlone MakeStandAlone(const std::string& file, CSalvageRules* rules, std::string& backupName,
                              std::string& reason);

    /**
     * Checks the file with the library (a file written with logs that are
     * not here in a private environment, as the library would otherwise
     * find its pages past the end of its log); on damage runs recover (when
     * given) with backupName. A check that fails because the file's
     * environment does (no inode or room for its log, the library gave up)
     * is VERIFY_ENV_FAILED, never damage. REQUIRES: the file is not
     * attached (else the program stops).
     */
    VerifyOutcome VerifyFile(const std::string& file, FileRecoveryFunc recover, std::string& backupName);

    /**
     * Dumps the file's records through the library's salvage mode and
     * appends them to records. True only when the library found no damage
     * and the dump was whole; an aggressive salvage of a damaged file still
     * appends what it could read. A file written with logs that are not
     * here is read in a private environment. A stop requested meanwhile
     * ends the library's salvage: false, and nothing appended. REQUIRES:
     * the file is not attached.
     */
    [[nodiscard]] bool Salvage(const std::string& file, bool aggressive, std::vector<CSalvagedRecord>& records);

    bool IsOpen() const { return fEnvOpen; }
    bool IsInMemory() const { return fInMemoryEnv; }
    /** The directory the environment was opened in. */
    const std::string& Directory() const { return strEnvDir; }
    /** The file's count of open handles; -1 when the file is not attached. */
    int FileUseCount(const std::string& file) const;
    /** The library holds an open handle of the file for reuse. */
    bool HasCachedDb(const std::string& file) const;

private:
    friend class CDB;
    friend class CWalletDBFile;

    /**
     * The library environment of the file, opened when it is not yet (in
     * memory: the one of every file); null when the environment is closed,
     * the file's does not open (its folder cannot be made, the library
     * fails) or the library gave up on it, with the reason in LastFailure;
     * nothing of a failed open stays. REQUIRES: csEnv held.
     */
    DbEnv* FileEnv(const std::string& file);

    /** The folder of the file's own environment: "database/env.<file>". */
    boost::filesystem::path FileEnvHome(const std::string& file) const;

    /**
     * A library environment with home, its logs in logDir and the wallet
     * files in the wallet directory, with every setting of the wallet's
     * environments; the library's result.
     */
    int OpenLibraryEnv(const boost::filesystem::path& home, const boost::filesystem::path& logDir,
                       std::unique_ptr<DbEnv>& env);

    /** Resets the file's log sequence numbers in a private environment without logs; the library's result. */
    int ResetAlone(const std::string& file);

    /**
     * Closes the library environment of the file, if it is open, and
     * removes its region files. False when the library reported an error.
     */
    bool CloseFileEnv(const std::string& file);

    /**
     * Replays what the logs in logDir hold, detaches every file they name
     * and deletes them; a non-zero library result when they could not be
     * replayed or a file not detached (the logs then stay, marked with
     * the library ids of the files they name).
     */
    int RecoverLeftoverLogs(const boost::filesystem::path& home, const boost::filesystem::path& logDir);

    /**
     * Replays the logs no environment of this process opened yet; see
     * Open. A file's own folder that does not replay goes when it holds
     * nothing its file lacks, and stays in place (the open fails) when the
     * disk lacks the room for its replay.
     */
    bool RecoverLeftovers(const boost::filesystem::path& dir, bool retry);


    /** Checkpoints, moves the file's log on to a new log file and removes the log files no longer needed. */
    void RemoveOldLogs(const std::string& file);

    /**
     * Waits, in steps of 100 ms, until the file has no open handle, then
     * detaches it and returns with csEnv held, so that no handle opens on
     * it until the caller is done. detached tells whether the checkpoint
     * and the reset of its log sequence numbers succeeded. A shutdown
     * request ends the wait: the lock returned then holds nothing and
     * detached is false. A thread interruption passes to the caller.
     */
    std::unique_lock<std::recursive_mutex> WaitForIdleFile(const std::string& file, bool& detached);

    /**
     * Keeps nothing the file's environment read before, in memory or in
     * its logs: detaches the file, closes its environment (the library's
     * memory is wiped as it is freed) and deletes its folder, so the next
     * handle opens a new one. Also deletes the logs of the file that were
     * moved aside after failed opens (those that cannot be are named in
     * the log). On disk only. REQUIRES: csEnv held and the file not in
     * use. False when the file could not be detached (then its environment
     * stays open with its logs) or its folder not deleted.
     */
    bool WipeFileEnv(const std::string& file);

    /**
     * Deletes the logs moved aside ("database.<seconds>.bak") that are
     * marked as holding records of a file with one of the library file ids
     * in ids (those of file, before and after its rewrite); logs of any
     * other file, or without a mark, stay. False when some could not be
     * deleted.
     */
    bool RemoveMovedAsideLogs(const std::string& file, const std::set<std::string>& ids);

    bool fEnvOpen = false;
    bool fInMemoryEnv = false;
    std::string strEnvDir;
    mutable std::recursive_mutex csEnv;
    std::unique_ptr<DbEnv> pDbEnv;                            // in memory: the one environment of every file
    std::map<std::string, std::unique_ptr<DbEnv>> mapFileEnv; // guarded by csEnv; on disk: each file's own
    std::map<std::string, int> mapFileUseCount;               // guarded by csEnv
    std::map<std::string, std::unique_ptr<Db>> mapOpenDb;     // guarded by csEnv; entries may be null
    FILE* m_errorFile = nullptr;                              // "db.log" of the open directory, closed at shutdown
    std::set<std::string> m_fileIdNoted;                      // guarded by csEnv; files whose id their folder holds
    std::set<std::string> m_needsLogs;                        // guarded by csEnv; files the last detach failed on
    // guarded by csEnv: while a shutdown flush runs, the clean ends of the
    // files it detached (log file, offset), written once it knows whose
    // logs stay; the others' go with their logs.
    std::optional<std::map<std::string, std::pair<uint32_t, uint32_t>>> m_cleanEndsDue;
    std::string m_lastFailure;                                // guarded by csEnv; why the last open failed
    std::map<std::string, int> m_walletFileUsers;             // guarded by csEnv; live CWalletDBFile objects by file
    std::map<std::string, std::string> m_standAloneOriginal;  // guarded by csEnv; the copy a reset kept, by file

    /** Adds the file's library id to its environment's folder, once per open environment (when the file exists). */
    void NoteFileId(const std::string& file);

    /** The file's library environment is open and the library gave up on it. */
    bool FileEnvPanicked(const std::string& file) const;

public:
    /** Why the last open of the environment or of a file's environment failed (empty when none did). */
    std::string LastFailure() const
    {
        std::lock_guard<std::recursive_mutex> lock(csEnv);
        return m_lastFailure;
    }

    /**
     * Names a wallet file may not take, since the wallet makes files of
     * such names beside it (the rewrite's and a backup's temporaries, the
     * library's own temporaries); empty when the name may be used, else
     * the reason. Applies on top of the check that it is a plain file
     * name.
     */
    static std::string RefusedFileName(const std::string& file);

    /**
     * When the file's library environment is open and the library gave up
     * on it (a fatal error, "run recovery"), the start-up error that says
     * so: "Error initializing wallet database environment" with the
     * directory and the reason. Empty otherwise.
     */
    std::string FileEnvFailure(const std::string& file) const;

    /** Tests: the library gives up on the file's open environment, as on a fatal error. */
    void TEST_PanicFileEnv(const std::string& file);
};

/** Tests: the library gives up on the next environment that replays leftover logs, once it opened. */
void TEST_PanicNextReplay();

/**
 * Tests: how many environments the library gave up on are remembered;
 * one that is closed and freed is forgotten, since its address may serve
 * a healthy one next.
 */
size_t TEST_PanickedEnvironments();

/** The process's wallet environment. */
extern CDBEnv g_walletDbEnv;

/**
 * The wallet directory: "-walletdir" when given (the empty path when it is
 * not a directory), else the network's data directory's "wallets" folder
 * when that exists, else the data directory itself. Computed on every call.
 */
boost::filesystem::path GetWalletDirectory();

/**
 * One wallet's database file and its change counters. Without an
 * environment (a wallet without storage) every operation is a no-op with a
 * fixed answer.
 */
class CWalletDBFile
{
public:
    /** No environment, no name. */
    CWalletDBFile() = default;
    /** The file of a wallet in env: while this object lives, no command may write over it (RefusedTarget). */
    CWalletDBFile(CDBEnv* env, std::string file);
    ~CWalletDBFile();
    CWalletDBFile(const CWalletDBFile&) = delete;
    CWalletDBFile& operator=(const CWalletDBFile&) = delete;

    CDBEnv* Env() const { return pEnv; }
    const std::string& FileName() const { return strFile; }

    /** One more change made to the file (atomic; any thread). */
    void CountUpdate() { ++nUpdateCount; }

    /** CDBEnv::Flush of the environment; false, with the reason in *reason when given, as Flush. */
    bool FlushEnv(bool shutdown, std::string* reason = nullptr);

    /**
     * Detaches this file when nothing in the environment is in use; never
     * waits for csEnv. False when busy or when the file is not attached.
     */
    [[nodiscard]] bool PeriodicFlushFile();

    /**
     * Copies the file to dest (a file, or a directory to put a file of the
     * wallet's name in), replacing an existing regular file, after waiting
     * for the file to be idle. Refused when RefusedTarget refuses the
     * target or its temporary "<target>.partial", or when the target names
     * something other than a regular file (a device, a pipe, a socket, a
     * symbolic link). On failure *reason (when given) says why.
     */
    [[nodiscard]] bool BackupTo(const std::string& dest, std::string* reason = nullptr);

    /**
     * Copies the file, as BackupTo does, to a new "<file>.<seconds>.bak"
     * beside it: the name under which the storage keeps a file as it was
     * before changing it for the user (a name no command may write, see
     * RefusedTarget). name is the name chosen, empty on failure.
     */
    [[nodiscard]] bool KeepOriginal(std::string& name, std::string* reason = nullptr);

    /**
     * Why a command of this wallet (a backup, a dump) may not write the
     * file at path, as "The destination <path> ..."; empty when it may.
     * Refused are this file itself and every file the wallet directory's
     * own storage uses, whether it exists yet or not:
     * - the file of every wallet whose CWalletDBFile lives in the same
     *   environment;
     * - names of temporaries in the wallet directory (ending in ".rewrite"
     *   or ".partial", or beginning with "__db.", the library's temporaries
     *   and region files) and of the originals a salvage keeps
     *   ("<name>.<digits>.bak"); a user's backup of any other name there is
     *   written;
     * - the directory lock ".walletlock" and "db.log";
     * - "database" and the moved-aside "database.<digits>.bak", and
     *   everything in them;
     * - every file and folder the node registered as its own
     *   (walletdir::NodeKeptReason, nodefiles.h), and everything in those
     *   folders.
     * An existing file is compared by device and inode (so a second name,
     * a "." or ".." path and a linked or second mount of the directory are
     * seen through); a new one by its resolved directory and its name.
     */
    std::string RefusedTarget(const std::string& path) const;

    /** CDB::Rewrite of this file. */
    [[nodiscard]] bool RewriteFile(const std::optional<std::string>& skipPrefix = std::nullopt);

    /**
     * CDB::Rewrite of this file with every record, and then, before any
     * handle opens again, the file's environment wiped: no byte of the file
     * before stays in its logs or its cache, from which later writes could
     * carry it into new pages of the new file, nor in its logs moved aside
     * after failed opens. False when the rewrite or the wipe failed.
     */
    [[nodiscard]] bool RewriteFileAndWipeEnvironment();

    /**
     * From now on every write, erase, transaction and rewrite of this file
     * fails (reads and backups still work). For a wallet whose memory no
     * longer matches its file, so that nothing of it reaches the file
     * before the process ends. Never undone; any thread.
     */
    void RefuseWrites() { fWritesRefused = true; }
    bool WritesRefused() const { return fWritesRefused.load(); }

    /**
     * A write-out of the file's log failed after the library took the
     * records (a failed sync, a log write that reached the file system
     * only in part): the next write-out or checkpoint, or the replay at the
     * next start, may still bring them into the file, so no write of this
     * process can be said to be in the file or not. From then on the file
     * refuses writes (RefuseWrites), its errors say so
     * (WalletFileWriteFailed) and the stop reports the file as not written.
     * Never undone; any thread.
     */
    bool WriteOutUnconfirmed() const { return fWriteOutUnconfirmed.load(); }

    /**
     * Tests: after count more writes and erases succeed, every further one
     * fails as a full disk would make it (a negative count ends that).
     * Rewrites and backups are not touched.
     */
    void TEST_FailWritesAfter(int64_t count) { m_testWritesLeft = count; }

    /**
     * Tests: after count more write-outs of the log succeed, the next one
     * fails as a failed sync makes it: the library took the records, and a
     * later write-out or checkpoint may still bring them into the file
     * (WriteOutUnconfirmed); a negative count ends that.
     */
    void TEST_FailLogWriteOutsAfter(int64_t count) { m_testLogWriteOutsLeft = count; }

    std::atomic<unsigned int> nUpdateCount{0};
    // Touched by the flush task only.
    unsigned int nLastSeenCount = 0;
    unsigned int nLastFlushedCount = 0;
    int64_t nLastChangeTime = 0;

private:
    friend class CDB;

    CDBEnv* pEnv = nullptr;
    std::string strFile;
    std::atomic<bool> fWritesRefused{false};
    std::atomic<bool> fWriteOutUnconfirmed{false};

    /** Marks the file as WriteOutUnconfirmed, refuses its writes, and logs it once. */
    void NoteWriteOutUnconfirmed(const char* why);
    /** At the object's end: its name no longer stands for a file that could not confirm a write. */
    void ForgetWriteOutUnconfirmed();
    std::atomic<int64_t> m_testWritesLeft{-1};
    std::atomic<int64_t> m_testLogWriteOutsLeft{-1};

    /** BackupTo; keptOriginal: dest is the new name KeepOriginal chose, which RefusedTarget refuses. */
    bool CopyOut(const std::string& dest, bool keptOriginal, std::string* reason);

    /** Counts one write against TEST_FailWritesAfter; true when it must fail. */
    bool TestFailsThisWrite();
    /** The same for a write-out of the log against TEST_FailLogWriteOutsAfter. */
    bool TestFailsThisLogWriteOut();
};

/**
 * The periodic flush task over the given wallet files (the open wallets, in
 * order): a file whose counter last changed at least 2 whole seconds ago is
 * detached once nothing is in use. Two runs never overlap; with
 * "-flushwallet" off the task never flushes in this process.
 */
void MaybeFlushWalletDb(const std::vector<CWalletDBFile*>& files);

/** Forgets that the flush task ran with "-flushwallet" off. Tests only. */
void TEST_ResetWalletFlushTask();

/**
 * A handle on the database "main" of one wallet file. Opening it registers
 * a use of the file; closing releases it. The mode string: 'c' creates the
 * file when missing (a new file gets "version" = the client version), '+'
 * or 'w' makes the handle writable. A handle made on a file object without
 * environment has no database: reads and erases fail, writes report
 * success.
 */
class CDB
{
public:
    /** Throws std::runtime_error ("CDB: ...") when the file cannot be opened. */
    CDB(CWalletDBFile& file, const char* mode = "r+", bool flushAtClose = true);
    ~CDB();
    CDB(const CDB&) = delete;
    CDB& operator=(const CDB&) = delete;

    /** Aborts an open transaction, checkpoints when asked to, releases the use. */
    void CloseHandle();
    /** A checkpoint: always on a writable handle, when enough log built up on a read-only one. */
    void FlushLog();

    bool HasDatabase() const { return pDb != nullptr; }

    template <typename K, typename T>
    [[nodiscard]] bool Read(const K& key, T& value)
    {
        if (pDb == nullptr) return false;
        CDataStream ssKey(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        ssKey.reserve(1000);
        ssKey << key;
        CDataStream ssValue(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        if (!ReadBytes(ssKey, ssValue)) return false;
        try {
            ssValue >> value;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    /**
     * Without overwrite an existing record makes the write fail; so does a
     * file that refuses writes, and a log that cannot be written out (see
     * BeginBatch).
     */
    template <typename K, typename T>
    [[nodiscard]] bool Write(const K& key, const T& value, bool overwrite = true)
    {
        if (pDb == nullptr) return true;
        CheckWritable("Write called on database in read-only mode");
        CDataStream ssKey(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        ssKey.reserve(1000);
        ssKey << key;
        CDataStream ssValue(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        ssValue.reserve(10000);
        ssValue << value;
        return WriteBytes(ssKey, ssValue, overwrite);
    }

    /** Erasing an absent record succeeds; a file that refuses writes fails, and so does a log not written out. */
    template <typename K>
    [[nodiscard]] bool Erase(const K& key)
    {
        if (pDb == nullptr) return false;
        CheckWritable("Erase called on database in read-only mode");
        CDataStream ssKey(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        ssKey.reserve(1000);
        ssKey << key;
        return EraseBytes(ssKey);
    }

    template <typename K>
    [[nodiscard]] bool Exists(const K& key)
    {
        if (pDb == nullptr) return false;
        CDataStream ssKey(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        ssKey.reserve(1000);
        ssKey << key;
        return ExistsBytes(ssKey);
    }

    /** A cursor outside any transaction, or null. The caller closes it with CloseCursor. */
    Dbc* OpenCursor();
    static void CloseCursor(Dbc* cursor);

    /**
     * The next record (with setRange: the first whose key is not below the
     * bytes in key) into key and value, both reset to type disk. Returns 0,
     * the library's not-found code at the end, another library code, or
     * 99999 for a record without key or value data.
     */
    int ReadCursorRecord(Dbc* cursor, CDataStream& key, CDataStream& value, bool setRange = false);

    /**
     * On a handle flushed at its close (the default), every write, erase
     * and commit counts as done only once the log holds it in the file
     * (written out and synced), which costs a sync each. In a batch they
     * count as done at once and FinishBatch writes the log out once for all
     * of them: false when that failed, and then none of them may be taken
     * as done. For many writes whose caller answers once. On a handle not
     * flushed at its close (the chain's tracking) a write counts as done as
     * the library takes it; the next written-out one writes it out too.
     */
    void BeginBatch();
    [[nodiscard]] bool FinishBatch();

    /** Reads, writes and erases on this handle run inside the transaction until it ends. */
    [[nodiscard]] bool BeginTxn();
    [[nodiscard]] bool CommitTxn();
    [[nodiscard]] bool AbortTxn();

    /**
     * Compacts the file into a fresh one, dropping every record whose key
     * starts with skipPrefix (a key shorter than the prefix that matches its
     * beginning is dropped too) and setting "version" to the client
     * version. Waits until the file is idle and, with wipeEnvironment,
     * wipes its environment after a rewrite on disk
     * (CWalletDBFile::RewriteFileAndWipeEnvironment). True without
     * environment; false for a file that refuses writes and when a shutdown
     * request ended the wait. Throws the handle's error when the file
     * cannot be opened.
     */
    [[nodiscard]] static bool Rewrite(CWalletDBFile& file, const std::optional<std::string>& skipPrefix = std::nullopt,
                                      bool wipeEnvironment = false);

    /** Logs the library version, checks the name and opens g_walletDbEnv in dir and the file's environment. */
    [[nodiscard]] static bool CheckEnvironment(const std::string& file, const boost::filesystem::path& dir, std::string& error);

    /**
     * The first check of an existing file at start-up, before anything
     * reads it (a salvage included): CDBEnv::MakeStandAlone under rules
     * (may be none), with what it did in warning and why it failed in
     * error. False ends the start.
     */
    [[nodiscard]] static bool StandAloneFile(const std::string& file, const boost::filesystem::path& dir,
                                             std::string& warning, std::string& error,
                                             CSalvageRules* rules = nullptr);

    /**
     * Verifies an existing file, recovering it on damage; warning gets what
     * the recovery did (appended), error why the file cannot be used. A
     * stop requested during the check leaves the file as it is and fails
     * with an error that says so.
     */
    [[nodiscard]] static bool VerifyDatabaseFile(const std::string& file, const boost::filesystem::path& dir,
                                                 std::string& warning, std::string& error, FileRecoveryFunc recover);

    /** StandAloneFile (under rules, may be none), then VerifyDatabaseFile. */
    [[nodiscard]] static bool CheckDatabaseFile(const std::string& file, const boost::filesystem::path& dir, std::string& warning,
                                  std::string& error, FileRecoveryFunc recover, CSalvageRules* rules = nullptr);

    /**
     * Rebuilds a damaged file of g_walletDbEnv from an aggressive salvage,
     * keeping the records the rules keep (all without rules). The records
     * are offered in key order, the order a load reads them in, so rules
     * that read each one as the load does keep only what the new file's
     * load reads; a key the dump repeats is offered again only while no
     * copy of it was kept, the copy the file's tree still holds first, even
     * where no copy of the dump has its value (the dump also finds copies
     * from before a record changed, in freed room of its pages, and after a
     * page it misreads cuts the values of the pages that follow short). A
     * file whose kept records the rules refuse is not replaced
     * (report->refusal says why). What is left out is counted in the log.
     * The original is kept as "<file>.<seconds>.bak" (named in
     * backupName), or is the copy the stand-alone reset of this start kept
     * of the file's bytes, unless the rules keep none (backupName is then
     * empty once the new file took its place). A stop requested during the
     * salvage leaves the file as it is. False when the salvage reported
     * damage, even though the new file then holds all it could save, and
     * when nothing was written.
     */
    [[nodiscard]] static bool RecoverFile(const std::string& file, CSalvageRules* rules, std::string& backupName,
                                          RecoveryReport* report = nullptr);

private:
    void CheckWritable(const char* what) const;
    /**
     * The log written out to the file (synced); false when the library could
     * not write it. A failure after the log's bytes reached the file system
     * (the sync failed), and one of the tests' hook, makes the file
     * WriteOutUnconfirmed.
     */
    bool LogWritten();
    bool ReadBytes(const CDataStream& key, CDataStream& value);
    bool WriteBytes(const CDataStream& key, const CDataStream& value, bool overwrite);
    bool EraseBytes(const CDataStream& key);
    bool ExistsBytes(const CDataStream& key);

    Db* pDb = nullptr;
    DbEnv* pDbEnv = nullptr; // the file's library environment, which outlives every handle on the file
    std::string strFile;
    DbTxn* pActiveTxn = nullptr;
    bool fReadOnlyMode = true;
    bool fFlushAtClose = true;
    bool fBatch = false;         // BeginBatch until FinishBatch
    bool fBatchUnflushed = false; // a write of the batch is not yet known to be in the file
    CDBEnv* pEnv = nullptr;
    CWalletDBFile* pFile;
};

/**
 * The library file ids a "fileids" mark beside database logs holds: each
 * line of exactly 40 hex digits (in lower case), every other line skipped.
 */
std::set<std::string> ParseFileIds(const std::string& text);

/**
 * The log position a "cleanend" mark beside a file's own logs holds: the
 * log file's number and the offset in it, as "<file> <offset>" and a line
 * end, each a decimal of at most 32 bits, the whole at most 63 bytes; none
 * for any other text.
 */
std::optional<std::pair<uint32_t, uint32_t>> ParseCleanEnd(const std::string& text);

#endif // YELT_WALLET_STORAGE_DB_H
