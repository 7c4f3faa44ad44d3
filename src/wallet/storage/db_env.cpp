// CDBEnv: the wallet's database environment.
#include <wallet/storage/db.h>
#include <wallet/storage/dirnames.h>
#include <wallet/storage/recordkinds.h>
#include <wallet/storage/salvage.h>

#include <compat/privatefiles.h>
#include <support/cleanse.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/utiltime.h>
#include <validation/shutdown.h>

#include <db_cxx.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <cstdint>
#include <map>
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
// Room for a region file beyond the cache's share.
constexpr off_t REGION_SLACK_BYTES = 0x10000;
constexpr uint32_t LOCK_TABLE_BUCKETS = 1024;

uint32_t FileCacheBytes()
{
    const size_t wallets = std::max<size_t>(1, g_argStore.GetArgList("-wallet").size());
    return std::max<uint32_t>(FILE_CACHE_MIN_BYTES, static_cast<uint32_t>(DIRECTORY_CACHE_BYTES / wallets));
}

// Each file's environment has a folder of its own in the log folder. The
// prefix keeps those folders apart from the log files earlier versions
// kept there, whatever the wallet's name.
const char* const FILE_ENV_PREFIX = "env.";
const char* const LOG_FILE_PREFIX = "log.";

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Region files grow as the library needs, the cache's up to a quarter above
// the cache's size, by a write at their new end: the pages in between stay
// holes, and writing a hole the file system has no room for ends the process
// with SIGBUS. Their room is taken when the environment opens, their sizes
// kept, so a full disk fails the open instead. 0 or the errno.
int ReserveRegionRoom(const fs::path& home, off_t bytes)
{
    boost::system::error_code ec;
    for (fs::directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
        if (!StartsWith(it->path().filename().string(), "__db.")) continue;
        const int fd = ::open(it->path().c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return errno;
        int ret = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, bytes) == 0 ? 0 : errno;
        // A file system that cannot reserve keeps the library's own growth.
        if (ret == EOPNOTSUPP) ret = 0;
        ::close(fd);
        if (ret != 0) return ret;
    }
    return ec ? ec.value() : 0;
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

// Where logs are moved aside: "database.<seconds>.bak", or name within it.
// An earlier move of the same second already holds that place, so it is
// passed over for the next second's: nothing moved aside before is lost,
// and the newer logs still sort after it.
fs::path MovedAsideTarget(const fs::path& dir, const std::string& name = std::string())
{
    for (int64_t seconds = CurrentTimeSeconds();; ++seconds) {
        const fs::path folder = dir / FormatString("%s.%d.bak", walletdir::LOG_FOLDER, seconds);
        const fs::path target = name.empty() ? folder : folder / name;
        boost::system::error_code ec;
        const fs::file_status status = fs::symlink_status(target, ec);
        // A place that cannot be looked at is tried as it is: the move then says why it failed.
        if (ec || status.type() == fs::file_not_found) return target;
    }
}

// Beside the logs of a folder: the library's ids of the files whose records
// they may hold, one in hex a line. A file keeps its id when it is renamed
// and gets a new one when it is rewritten, so logs moved aside stay tied to
// the very file they were written for, whatever names come and go.
const char* const FILE_IDS_NAME = "fileids";

// A probe of a file that may not be a database: its errors are no news.
void IgnoreLibraryError(const DbEnv*, const char*, const char*) {}

std::optional<std::string> ReadFileId(const fs::path& path)
{
    boost::system::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::optional<std::string> id;
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    db.set_errcall(&IgnoreLibraryError);
    if (db.open(nullptr, path.string().c_str(), nullptr, DB_UNKNOWN, DB_RDONLY, 0) == 0) {
        u_int8_t raw[DB_FILE_ID_LEN] = {};
        DbMpoolFile* mpf = db.get_mpf();
        if (mpf != nullptr && mpf->get_fileid(raw) == 0) id = HexEncode(raw, raw + DB_FILE_ID_LEN);
    }
    (void)db.close(0);
    return id;
}

// Beside the logs of a file's own folder: where they ended when they last
// held nothing the file lacked (the folder's environment had just opened,
// or the file had just been detached). Logs that still end there may go
// without a replay; without the mark they are taken to hold records.
const char* const CLEAN_END_NAME = "cleanend";
constexpr size_t CLEAN_END_MAX_BYTES = 63;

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

std::atomic<bool> g_testPanicNextReplay{false};

} // namespace

std::optional<std::pair<uint32_t, uint32_t>> ParseCleanEnd(const std::string& text)
{
    if (text.size() > CLEAN_END_MAX_BYTES || text.empty() || text.back() != '\n') return std::nullopt;
    const size_t space = text.find(' ');
    if (space == std::string::npos) return std::nullopt;
    const auto number = [](const std::string& digits) -> std::optional<uint32_t> {
        if (digits.empty() || digits.size() > 10) return std::nullopt;
        uint64_t value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        if (value > UINT32_MAX) return std::nullopt;
        return static_cast<uint32_t>(value);
    };
    const auto file = number(text.substr(0, space));
    const auto offset = number(text.substr(space + 1, text.size() - space - 2));
    if (!file || !offset) return std::nullopt;
    return std::make_pair(*file, *offset);
}

void TEST_PanicNextReplay() { g_testPanicNextReplay = true; }

size_t TEST_PanickedEnvironments()
{
    std::lock_guard<std::mutex> lock(Panicked().mutex);
    return Panicked().envs.size();
}

void CDBEnv::TEST_PanicFileEnv(const std::string& file)
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    const auto it = mapFileEnv.find(file);
    if (it != mapFileEnv.end() && it->second) (void)it->second->set_flags(DB_PANIC_ENVIRONMENT, 1);
}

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

bool LsnBefore(const DB_LSN& a, const DB_LSN& b)
{
    return a.file < b.file || (a.file == b.file && a.offset < b.offset);
}

// A page's log sequence number names the log file of its last change; the
// pages of a detached file name none (the library counts log files from 1).
bool PointsIntoLogs(const DB_LSN& lsn) { return lsn.file != 0; }

// What the logs of a folder hold, read with the library and written by
// nothing: their last record, none at all, or nothing readable.
struct LastRecord {
    bool readable = false;
    std::optional<DB_LSN> lsn;
};

LastRecord LastLogRecord(const fs::path& folder)
{
    LastRecord last;
    DbEnv env(DB_CXX_NO_EXCEPTIONS);
    env.set_errcall(&IgnoreLibraryError);
    env.set_lg_max(LOG_FILE_MAX);
    if (env.open(folder.string().c_str(), DB_CREATE | DB_INIT_LOG | DB_PRIVATE, PRIVATE_FILE_MODE) == 0) {
        DbLogc* cursor = nullptr;
        if (env.log_cursor(&cursor, 0) == 0 && cursor != nullptr) {
            DbLsn lsn;
            Dbt data;
            const int ret = cursor->get(&lsn, &data, DB_LAST);
            if (ret == 0) last.lsn = lsn;
            last.readable = ret == 0 || ret == DB_NOTFOUND;
            (void)cursor->close(0);
        }
    }
    (void)env.close(0);
    return last;
}

// The logs of the folder hold the record at lsn, or later ones.
bool LogsReach(const fs::path& folder, const DB_LSN& lsn)
{
    const LastRecord last = LastLogRecord(folder);
    return last.lsn && !LsnBefore(*last.lsn, lsn);
}


std::optional<DB_LSN> ReadCleanEnd(const fs::path& folder)
{
    FILE* in = std::fopen((folder / CLEAN_END_NAME).string().c_str(), "re");
    if (in == nullptr) return std::nullopt;
    // One byte past what a mark may hold, so that a longer text is refused.
    std::string text(CLEAN_END_MAX_BYTES + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), in));
    std::fclose(in);
    const auto position = ParseCleanEnd(text);
    if (!position) return std::nullopt;
    DB_LSN lsn;
    lsn.file = position->first;
    lsn.offset = position->second;
    return lsn;
}

// Best effort: a mark that is missing or cut short only makes the logs
// count as holding records.
void WriteCleanEnd(const fs::path& folder, const DB_LSN& lsn)
{
    const fs::path path = folder / CLEAN_END_NAME;
    const fs::path temporary = folder / (std::string(CLEAN_END_NAME) + ".new");
    (void)compat::RemoveFileIfPresent(temporary.string());
    FILE* out = compat::OpenPrivateAppend(temporary.string());
    if (out == nullptr) {
        (void)compat::RemoveFileIfPresent(path.string());
        return;
    }
    const std::string text = FormatString("%u %u\n", lsn.file, lsn.offset);
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) == 0 && written) {
        boost::system::error_code ec;
        fs::rename(temporary, path, ec);
        if (!ec) return;
    }
    (void)compat::RemoveFileIfPresent(temporary.string());
    (void)compat::RemoveFileIfPresent(path.string());
}

// The folder's logs may hold records that their file lacks.
bool MayHoldRecords(const fs::path& folder)
{
    const std::optional<DB_LSN> clean = ReadCleanEnd(folder);
    const LastRecord last = LastLogRecord(folder);
    if (!clean || !last.readable) return true;
    return last.lsn && !LsnBefore(*last.lsn, *clean);
}

// The highest log sequence number on the pages of the database file; none
// when it cannot be read as one. Every page begins with the number of its
// last change, in the file's byte order. Only pages that read as pages
// count: damage over a header (random bytes, a torn write) would read as a
// change far past the end of any log, and the file as one whose logs are
// missing.
std::optional<DB_LSN> HighestPageLsn(const fs::path& path)
{
    {
        // Only a file the library opens as a database is read as one.
        Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
        db.set_errcall(&IgnoreLibraryError);
        const bool read = db.open(nullptr, path.string().c_str(), nullptr, DB_UNKNOWN, DB_RDONLY, 0) == 0;
        (void)db.close(0);
        if (!read) return std::nullopt;
    }
    const CPageFile file(path.string());
    if (!file.IsOpen() || !file.Confirmed() || file.PageSize() < sizeof(DB_LSN)) return std::nullopt;
    SalvageBytes page(file.PageSize());
    DB_LSN highest;
    highest.file = 0;
    highest.offset = 0;
    const auto field = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < sizeof(value); ++i) {
            value = (value << 8) | page[at + (file.BigEndian() ? i : sizeof(value) - 1 - i)];
        }
        return value;
    };
    const uint32_t count = file.PageCount();
    for (uint32_t number = 0; number < count; ++number) {
        if (!file.ReadPage(number, page.data())) {
            CleanseMemory(page.data(), page.size());
            return std::nullopt;
        }
        if (!PageReadsAsPage(page.data(), page.size(), number, file.BigEndian())) continue;
        DB_LSN lsn;
        lsn.file = field(offsetof(DB_LSN, file));
        lsn.offset = field(offsetof(DB_LSN, offset));
        if (LsnBefore(highest, lsn)) highest = lsn;
    }
    CleanseMemory(page.data(), page.size());
    return highest;
}

// Replays the logs of a folder need at least this much room beyond their
// own size: a new log file, the file's growth by what they add.
constexpr uintmax_t REPLAY_ROOM_MARGIN = 2 * LOG_FILE_MAX;

uintmax_t FolderBytes(const fs::path& folder)
{
    uintmax_t total = 0;
    boost::system::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        boost::system::error_code sized;
        const uintmax_t size = fs::file_size(it->path(), sized);
        if (!sized) total += size;
    }
    return total;
}

// A replay that failed where the disk had no room for it: the library only
// says "run recovery" when a write fails, so the room is measured.
bool LacksRoomToReplay(const fs::path& dir, const fs::path& folder)
{
    boost::system::error_code ec;
    const fs::space_info space = fs::space(dir, ec);
    return !ec && space.available < FolderBytes(folder) + REPLAY_ROOM_MARGIN;
}

// Beside logs moved aside: a replay of them failed while the disk had room,
// so they are damaged and no later start tries them again for their file.
const char* const REPLAY_FAILED_NAME = "replayfailed";

void MarkReplayFailed(const fs::path& folder)
{
    FILE* out = compat::OpenPrivateAppend((folder / REPLAY_FAILED_NAME).string());
    if (out != nullptr) std::fclose(out);
}

std::optional<DB_LSN> EnvLogEnd(DbEnv* env)
{
    DB_LOG_STAT* stat = nullptr;
    if (env->log_stat(&stat, 0) != 0 || stat == nullptr) return std::nullopt;
    DB_LSN end;
    end.file = stat->st_cur_file;
    end.offset = stat->st_cur_offset;
    std::free(stat);
    return end;
}

// Such a file is damaged and never handed to the library's check or salvage.
bool HoldsForeignPageKind(const fs::path& path) { return HoldsForeignPageKind(CPageFile(path.string())); }

// The library finds the database file sound, read without any
// environment's logs; its complaints go to errors (when given).
bool VerifiesAlone(const fs::path& path, FILE* errors)
{
    if (HoldsForeignPageKind(path)) return false;
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    if (errors != nullptr) db.set_errfile(errors);
    return db.verify(path.string().c_str(), nullptr, nullptr, 0) == 0;
}

// The dump's sink of a salvage that a stop request ends: its next write
// fails, and the library gives up its salvage there.
class StoppableDumpSink : public SalvageDumpSink
{
public:
    using SalvageDumpSink::SalvageDumpSink;
    bool Stopped() const { return m_stopped; }

protected:
    int_type overflow(int_type c) override { return Stop() ? traits_type::eof() : SalvageDumpSink::overflow(c); }
    std::streamsize xsputn(const char* s, std::streamsize n) override { return Stop() ? 0 : SalvageDumpSink::xsputn(s, n); }

private:
    bool Stop()
    {
        m_stopped = m_stopped || IsShutdownRequested();
        return m_stopped;
    }
    bool m_stopped = false;
};


// The file's pages were written with logs that its environment env does
// not hold (they reach past the end of its log); the highest log sequence
// number on them in *highest.
bool NeedsAbsentLogs(const fs::path& path, DbEnv* env, DB_LSN* highest = nullptr)
{
    if (env == nullptr) return false;
    const std::optional<DB_LSN> pages = HighestPageLsn(path);
    const std::optional<DB_LSN> end = EnvLogEnd(env);
    if (!pages || !end || !PointsIntoLogs(*pages) || !LsnBefore(*end, *pages)) return false;
    if (highest != nullptr) *highest = *pages;
    return true;
}

// The folders of logs moved aside in dir whose mark holds id and that hold
// what a file of that id lacks: with highest, those its pages reach;
// without, those with records after the file was last detached. Each kind
// the newest first, the first kind first.
std::vector<fs::path> MovedAsideLogsOf(const fs::path& dir, const std::string& id, const std::optional<DB_LSN>& highest)
{
    std::vector<std::pair<uint64_t, fs::path>> asides;
    boost::system::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!walletdir::IsMovedAsideLogFolder(name) || !fs::is_directory(it->symlink_status())) continue;
        // "database.<seconds>.bak": by the seconds.
        const size_t head = std::strlen(walletdir::LOG_FOLDER) + 1;
        const std::string digits = name.substr(head, name.find('.', head) - head);
        asides.emplace_back(digits.size() < 20 ? std::stoull(digits) : UINT64_MAX, it->path());
    }
    std::sort(asides.begin(), asides.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> into;
    std::vector<fs::path> past;
    for (const auto& aside : asides) {
        std::vector<fs::path> folders = {aside.second};
        boost::system::error_code listed;
        for (fs::directory_iterator it(aside.second, listed), end; !listed && it != end; it.increment(listed)) {
            if (StartsWith(it->path().filename().string(), FILE_ENV_PREFIX) && fs::is_directory(it->symlink_status())) {
                folders.push_back(it->path());
            }
        }
        for (const fs::path& folder : folders) {
            boost::system::error_code exists;
            if (!HoldsLogFiles(folder) || fs::exists(folder / REPLAY_FAILED_NAME, exists)) continue;
            if (ReadFileIds(folder).count(id) == 0) continue;
            if (highest) {
                // The pages say which logs they were written with.
                if (LogsReach(folder, *highest)) into.push_back(folder);
            } else if (ReadCleanEnd(folder) && MayHoldRecords(folder)) {
                // Pages that stand alone, and logs of records after that.
                past.push_back(folder);
            }
        }
    }
    into.insert(into.end(), past.begin(), past.end());
    return into;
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
    if (!AcquireDirectoryLock(dir, walletdir::LOCK_FILE, false, &lockFailure)) {
        m_lastFailure = lockFailure;
        LogMessage("Cannot obtain a lock on wallet directory %s. Another instance of yeltcoin may be using it.\n",
                   strEnvDir);
        return false;
    }

    const fs::path logDir = dir / walletdir::LOG_FOLDER;
    try {
        (void)MakeDirectories(logDir);
    } catch (const fs::filesystem_error& e) {
        LogMessage("CDBEnv::Open: cannot create %s: %s\n", logDir.string(), e.code().message());
        m_lastFailure = FormatString("cannot create %s: %s", logDir.string(), e.code().message());
        return false;
    }
    const fs::path errorFile = dir / walletdir::LIBRARY_LOG;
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
    const bool privateRegions = g_argStore.GetFlagArg("-privdb", true);
    if (privateRegions) flags |= DB_PRIVATE;

    auto opened = std::make_unique<DbEnv>(DB_CXX_NO_EXCEPTIONS);
    // Regions in files are mapped: a page of a sparse region file that the
    // file system has no room for ends the process (SIGBUS) when the library
    // first writes it. Written out whole as they are made, their room is
    // taken then, and a full disk fails the open instead.
    if (!privateRegions) opened->set_flags(DB_REGION_INIT, 1);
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

    int ret = opened->open(home.string().c_str(), flags, PRIVATE_FILE_MODE);
    if (ret == 0 && !privateRegions) {
        ret = ReserveRegionRoom(home, static_cast<off_t>(FileCacheBytes()) * 3 / 2 + REGION_SLACK_BYTES);
    }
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
    if (g_testPanicNextReplay.exchange(false)) (void)env->set_flags(DB_PANIC_ENVIRONMENT, 1);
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
        if (StartsWith(name, LOG_FILE_PREFIX) || name == FILE_IDS_NAME || name == CLEAN_END_NAME) {
            boost::system::error_code removed;
            fs::remove(it->path(), removed);
        }
    }
    LogMessage("CDBEnv::Open: replayed the database logs in %s and detached %u files\n", logDir.string(), detached);
    return 0;
}

bool CDBEnv::RecoverLeftovers(const fs::path& dir, bool retry)
{
    const fs::path logDir = dir / walletdir::LOG_FOLDER;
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
            // Those that could not even be read for the files they name are
            // taken to hold records of every file here: whichever is
            // encrypted later deletes them with its own logs.
            if (ReadFileIds(logDir).empty()) {
                std::set<std::string> ids;
                boost::system::error_code listed;
                for (fs::directory_iterator it(dir, listed), end; !listed && it != end; it.increment(listed)) {
                    if (!fs::is_regular_file(it->symlink_status())) continue;
                    if (const auto id = ReadFileId(it->path())) ids.insert(*id);
                }
                AddFileIds(logDir, ids);
            }
            if (!moveAside(logDir, MovedAsideTarget(dir), ret)) return false;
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
            const fs::path to = MovedAsideTarget(dir, home.filename().string());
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
            // Logs that hold nothing the file lacks (those of an
            // environment that opened and wrote nothing, of a file detached
            // last) are no loss.
            if (!MayHoldRecords(home)) {
                LogMessage("CDBEnv::Open: the database logs in %s could not be replayed (%s) and hold nothing %s "
                           "lacks: deleted\n",
                           home.string(), DbEnv::strerror(ret), file);
                boost::system::error_code removed;
                fs::remove_all(home, removed);
                continue;
            }
            // Where the disk has no room for the replay they stay where they
            // are, for a start with room.
            if (LacksRoomToReplay(dir, home)) {
                LogMessage("CDBEnv::Open: the database logs in %s hold records of %s and cannot be replayed for want "
                           "of room (%s)\n",
                           home.string(), file, DbEnv::strerror(ret));
                m_lastFailure = FormatString("the database logs in %s hold records of %s that the disk has no room to "
                                             "replay; make room on the disk and start again",
                                             home.string(), file);
                return false;
            }
            // Logs that do not replay may have lost their mark too; they
            // are the logs of the file under the folder's name.
            if (ReadFileIds(home).empty()) {
                if (const auto id = ReadFileId(dir / file)) AddFileIds(home, {*id});
            }
            if (!moveAside(home, MovedAsideTarget(dir, home.filename().string()), ret)) return false;
            continue;
        }
        boost::system::error_code removed;
        fs::remove_all(home, removed);
    }
    return true;
}

fs::path CDBEnv::FileEnvHome(const std::string& file) const
{
    return fs::path(strEnvDir) / walletdir::LOG_FOLDER / (FILE_ENV_PREFIX + file);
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
    const bool fresh = !HoldsLogFiles(home);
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
    // New logs hold nothing of the file yet.
    if (fresh && opened->log_flush(nullptr) == 0) {
        if (const auto end = EnvLogEnd(opened)) WriteCleanEnd(home, *end);
    }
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
    if (ok && !fInMemoryEnv && env->log_flush(nullptr) == 0) {
        if (const auto end = EnvLogEnd(env)) {
            if (m_cleanEndsDue) {
                (*m_cleanEndsDue)[file] = {end->file, end->offset};
            } else {
                WriteCleanEnd(FileEnvHome(file), *end);
            }
        }
    }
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
    // The marks of a closing flush wait until it knows whose logs stay: the
    // others are deleted with their logs a moment later. Until the mark is
    // written the folder keeps the one from before, which only makes its
    // logs count as holding records.
    if (shutdown && !fInMemoryEnv) m_cleanEndsDue.emplace();
    // Should the flush end early, the marks due are dropped, never left to
    // hold back later ones.
    struct DueReset {
        std::optional<std::map<std::string, std::pair<uint32_t, uint32_t>>>& due;
        ~DueReset() { due.reset(); }
    } dueReset{m_cleanEndsDue};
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
            kept.insert(file);
            const auto it = std::find(detached.begin(), detached.end(), file);
            if (it != detached.end()) detached.erase(it);
        }
        m_needsLogs.clear();
        // Only the logs of files that stand alone go; the others are the
        // next start's to replay.
        if (onDisk) {
            boost::system::error_code ec;
            if (kept.empty()) {
                fs::remove_all(fs::path(strEnvDir) / walletdir::LOG_FOLDER, ec);
            } else {
                for (const std::string& file : detached) fs::remove_all(FileEnvHome(file), ec);
            }
        }
    }
    if (m_cleanEndsDue) {
        // Logs that stay (a file still in use, an environment that did not
        // close) get their marks now.
        for (const auto& [file, end] : *m_cleanEndsDue) {
            const fs::path home = FileEnvHome(file);
            boost::system::error_code ec;
            if (!fs::is_directory(home, ec)) continue;
            DB_LSN lsn;
            lsn.file = end.first;
            lsn.offset = end.second;
            WriteCleanEnd(home, lsn);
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

bool FileHoldsRecord(const std::string& path, const std::string& key)
{
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    db.set_errcall(&IgnoreLibraryError);
    bool found = false;
    if (db.open(nullptr, path.c_str(), WALLET_DATABASE_NAME, DB_BTREE, DB_RDONLY, 0) == 0) {
        Dbt dbKey(const_cast<char*>(key.data()), static_cast<uint32_t>(key.size()));
        Dbt value;
        value.set_flags(DB_DBT_MALLOC);
        found = db.get(nullptr, &dbKey, &value, 0) == 0;
        if (value.get_data() != nullptr) {
            std::memset(value.get_data(), 0, value.get_size());
            std::free(value.get_data());
        }
    }
    (void)db.close(0);
    return found;
}

int CDBEnv::ResetAlone(const std::string& file)
{
    // Its own environment refuses to open a file whose pages lie past the
    // end of its log: the reset runs in a private one, without logs.
    DbEnv alone(DB_CXX_NO_EXCEPTIONS);
    alone.set_data_dir(strEnvDir.c_str());
    if (m_errorFile != nullptr) alone.set_errfile(m_errorFile);
    int ret = alone.open(nullptr, DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, PRIVATE_FILE_MODE);
    if (ret == 0) ret = alone.lsn_reset(file.c_str(), 0);
    const int closed = alone.close(0);
    return ret != 0 ? ret : closed;
}

CDBEnv::StandAlone CDBEnv::MakeStandAlone(const std::string& file, CSalvageRules* rules, std::string& backupName,
                                          std::string& reason)
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    backupName.clear();
    reason.clear();
    if (!fEnvOpen || fInMemoryEnv) return StandAlone::ALREADY;
    if (mapFileUseCount.count(file) != 0) EnvAssertFail("mapFileUseCount.count(strFile) == 0");
    const fs::path dir(strEnvDir);
    const fs::path path = dir / file;
    DbEnv* env = FileEnv(file);
    const std::optional<std::string> id = ReadFileId(path);
    if (env == nullptr || !id) return StandAlone::ALREADY;
    DB_LSN highest;
    const bool absent = NeedsAbsentLogs(path, env, &highest);

    const std::vector<fs::path> aside =
        MovedAsideLogsOf(dir, *id, absent ? std::optional<DB_LSN>(highest) : std::nullopt);
    // A file that cannot be written (a read-only mount) can neither take a
    // replay nor a reset: a failed replay would mark sound logs as damaged,
    // and the reset after it would open the file without them.
    std::string unwritable;
    if ((absent || !aside.empty()) && !compat::CanWriteFile(path.string(), &unwritable)) {
        LogMessage("CDBEnv: %s needs database logs it cannot take while it cannot be written (%s); the logs stay\n",
                   file, unwritable);
        reason = unwritable;
        return StandAlone::UNWRITABLE;
    }

    // Logs moved aside that hold what the file lacks: replayed, when the
    // disk has room for it, in place of anything else.
    for (const fs::path& folder : aside) {
        const int ret = RecoverLeftoverLogs(folder, folder);
        if (ret == 0) {
            boost::system::error_code ec;
            fs::remove(folder / CLEAN_END_NAME, ec);
            const fs::path aside = StartsWith(folder.filename().string(), FILE_ENV_PREFIX) ? folder.parent_path() : folder;
            if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
            if (fs::is_empty(aside, ec) && !ec) fs::remove(aside, ec);
            LogMessage("CDBEnv: replayed the database logs of %s that were moved aside in %s\n", file, folder.string());
            return StandAlone::REPLAYED;
        }
        if (LacksRoomToReplay(dir, folder)) {
            LogMessage("CDBEnv: the database logs in %s hold records of %s and cannot be replayed for want of room "
                       "(%s)\n",
                       folder.string(), file, DbEnv::strerror(ret));
            reason = folder.string();
            return StandAlone::NEEDS_ROOM;
        }
        LogMessage("CDBEnv: the database logs in %s, moved aside, hold records of %s but cannot be replayed (%s); "
                   "they stay there and are not tried again\n",
                   folder.string(), file, DbEnv::strerror(ret));
        MarkReplayFailed(folder);
    }
    if (!absent) return StandAlone::ALREADY;

    // A damaged file stays as it is: the salvage that follows reads it on
    // its own, and what it keeps as the original must be the file's bytes,
    // not pages the reset changed.
    if (!VerifiesAlone(path, m_errorFile)) {
        LogMessage("CDBEnv: %s was written with database logs that are not there (its pages reach log %u offset %u) "
                   "and is damaged: it stays as it is for its salvage\n",
                   file, highest.file, highest.offset);
        return StandAlone::DAMAGED;
    }

    // The logs are gone (a copy of the file alone, logs lost at a crash):
    // its pages hold all there is. The original bytes are kept first,
    // unless the file's owner says no copy of them may outlive the reset.
    if (rules != nullptr && !rules->KeepsCopyBeforeReset(path.string())) {
        const int ret = ResetAlone(file);
        if (ret != 0) {
            reason = DbEnv::strerror(ret);
            return StandAlone::FAILED;
        }
        LogMessage("CDBEnv: %s was written with database logs that are not there (its pages reach log %u offset %u); "
                   "it now stands alone as it was, without a copy of the original\n",
                   file, highest.file, highest.offset);
        return StandAlone::RESET_UNCOPIED;
    }
    const std::string backup = walletdir::FreeOriginalName(dir, file);
    std::string error;
    const std::string backupPath = (dir / backup).string();
    if (!compat::CopyFileReplacingThrough(path.string(), backupPath, backupPath + ".partial", &error)) {
        LogMessage("CDBEnv: %s needs database logs that are not there, and cannot be copied to %s: %s\n", file, backup,
                   error);
        reason = error;
        return StandAlone::FAILED;
    }
    const int ret = ResetAlone(file);
    if (ret != 0) {
        LogMessage("CDBEnv: %s needs database logs that are not there, and could not be detached: %s\n", file,
                   DbEnv::strerror(ret));
        reason = DbEnv::strerror(ret);
        return StandAlone::FAILED;
    }
    LogMessage("CDBEnv: %s was written with database logs that are not there (its pages reach log %u offset %u); "
               "it now stands alone as it was, and the original is kept as %s\n",
               file, highest.file, highest.offset, backup);
    backupName = backup;
    m_standAloneOriginal[file] = backup;
    return StandAlone::RESET;
}

VerifyOutcome CDBEnv::VerifyFile(const std::string& file, FileRecoveryFunc recover, std::string& backupName)
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    if (mapFileUseCount.count(file) != 0) EnvAssertFail("mapFileUseCount.count(strFile) == 0");

    DbEnv* env = FileEnv(file);
    if (env == nullptr) return VERIFY_ENV_FAILED;
    // A file written with logs that are not here is checked on its own: its
    // environment would only find its pages past the end of its log.
    const bool alone = !fInMemoryEnv && NeedsAbsentLogs(fs::path(strEnvDir) / file, env);
    const std::string name = alone ? (fs::path(strEnvDir) / file).string() : file;
    const bool foreign = !fInMemoryEnv && HoldsForeignPageKind(fs::path(strEnvDir) / file);
    if (foreign) LogMessage("CDBEnv::VerifyFile: %s holds a page of a kind no wallet file holds\n", file);
    Db db(alone ? nullptr : env, DB_CXX_NO_EXCEPTIONS);
    if (alone && m_errorFile != nullptr) db.set_errfile(m_errorFile);
    const int ret = foreign ? DB_VERIFY_BAD : db.verify(name.c_str(), nullptr, nullptr, 0);
    if (ret == 0) return VERIFY_CLEAN;
    // The library gives up on an environment that cannot make its log file
    // (no inode, no room), and every check in it then fails, whatever the
    // file holds.
    if (LibraryPanicked(env)) return VERIFY_ENV_FAILED;
    if (recover == nullptr) return VERIFY_RECOVERY_FAILED;
    return recover(file, backupName) ? VERIFY_RECOVERED : VERIFY_RECOVERY_FAILED;
}

bool CDBEnv::Salvage(const std::string& file, bool aggressive, std::vector<CSalvagedRecord>& records)
{
    std::lock_guard<std::recursive_mutex> lock(csEnv);
    if (mapFileUseCount.count(file) != 0) EnvAssertFail("mapFileUseCount.count(strFile) == 0");
    DbEnv* fileEnv = FileEnv(file);
    if (fileEnv == nullptr) return false;
    // As VerifyFile: a file whose logs are not here is read on its own.
    bool alone = !fInMemoryEnv && NeedsAbsentLogs(fs::path(strEnvDir) / file, fileEnv);
    std::string name = alone ? (fs::path(strEnvDir) / file).string() : file;
    // A page of a kind the library cannot read ends the process in its
    // salvage: the dump is read from a copy in which such pages are unused,
    // on its own, and the copy goes once read.
    const fs::path unusedCopy = fs::path(strEnvDir) / (file + ".partial");
    const bool foreign = !fInMemoryEnv && HoldsForeignPageKind(fs::path(strEnvDir) / file);
    if (foreign) {
        if (!CopyWithForeignPagesUnused((fs::path(strEnvDir) / file).string(), unusedCopy.string())) {
            LogMessage("CDBEnv::Salvage: %s holds a page of a kind no wallet file holds, which the library cannot "
                       "read without failing, and no copy without it could be made; nothing is salvaged\n",
                       file);
            return false;
        }
        LogMessage("CDBEnv::Salvage: %s holds a page of a kind no wallet file holds; its other pages are salvaged\n",
                   file);
        alone = true;
        name = unusedCopy.string();
    }
    DbEnv* env = alone ? nullptr : fileEnv;
    struct CopyRemover {
        const fs::path& path;
        bool made;
        ~CopyRemover()
        {
            boost::system::error_code ec;
            if (made) fs::remove(path, ec);
        }
    } remover{unusedCopy, foreign};

    // A file the library finds sound is read as a load reads it: its
    // salvage dump may still hold lines of no record and records replaced
    // long ago (freed pages), which would shift or override the live ones.
    if (!foreign) {
        Db check(env, DB_CXX_NO_EXCEPTIONS);
        if (alone && m_errorFile != nullptr) check.set_errfile(m_errorFile);
        if (check.verify(name.c_str(), nullptr, nullptr, 0) == 0) {
            const size_t before = records.size();
            if (ReadSoundFile(env, name, records)) {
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
    StoppableDumpSink sink(reader);
    std::ostream dump(&sink);
    unsigned int flags = DB_SALVAGE;
    if (aggressive) flags |= DB_AGGRESSIVE;
    int ret;
    {
        Db db(env, DB_CXX_NO_EXCEPTIONS);
        if (alone && m_errorFile != nullptr) db.set_errfile(m_errorFile);
        ret = db.verify(name.c_str(), nullptr, &dump, flags);
    }
    if (sink.Stopped()) {
        // What was read so far is no record of the file.
        LogMessage("CDBEnv::Salvage: the salvage of %s was stopped: the node is shutting down\n", file);
        return false;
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
    if (reader.Headerless()) {
        LogMessage("CDBEnv::Salvage: the dump of %s gives its records without their database's header, whose page "
                   "is damaged; they are read as records\n",
                   file);
    }
    for (CSalvagedRecord& record : found) records.push_back(std::move(record));
    return whole && ret == 0 && !reader.Headerless();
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
        if (walletdir::IsMovedAsideLogFolder(it->path().filename().string()) && fs::is_directory(it->symlink_status())) {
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
