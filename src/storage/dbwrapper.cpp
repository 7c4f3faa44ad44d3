/*
 * Opens a LevelDB database, settles the key its values are XORed with, then serves raw reads,
 * batch commits and cursors. The constructor's order matters: options and environment come before
 * the open, and the stored key is looked up before a new one may be made. The header's typed
 * record templates reach LevelDB through GetRaw and CommitBatch. Failed statuses on these paths go
 * to CheckLevelDBStatus, which logs and throws.
 */
#include <storage/dbwrapper.h>

#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strencodings.h>

#include <algorithm>
#include <cstdio>

#include <leveldb/helpers/memenv.h>

// The explicit length is needed because the text starts with a zero byte, where a plain C string
// would end: 1 + 13 characters make 14.
const std::string OBFUSCATION_KEY_RECORD("\000obfuscate_key", 14);

void CheckLevelDBStatus(const leveldb::Status& status)
{
    if (status.ok()) return;
    LogMessage("%s\n", status.ToString());
    if (status.IsCorruption()) throw dbwrapper_error("Database corrupted");
    if (status.IsIOError()) throw dbwrapper_error("Database I/O error");
    if (status.IsNotFound()) throw dbwrapper_error("Database entry missing");
    throw dbwrapper_error("Unknown database error");
}

CCorvynLevelDBLogger::~CCorvynLevelDBLogger() = default;

void CCorvynLevelDBLogger::Logv(const char* format, std::va_list ap)
{
    if (!LogCategoryEnabled(LogCategory::LevelDb)) return;

    // Most lines fit the small buffer; a longer one is formatted again into
    // a large one, and cut there. A text must leave room for the newline
    // that may be appended and the terminating byte to stay whole.
    char small[500];
    std::vector<char> large;
    char* buf = small;
    size_t bufSize = sizeof(small);
    size_t len = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            large.assign(30000, '\0');
            buf = large.data();
            bufSize = large.size();
        }
        // vsnprintf uses up its argument list, so each pass formats from a fresh copy.
        std::va_list copy;
        va_copy(copy, ap);
        const int n = std::vsnprintf(buf, bufSize, format, copy);
        va_end(copy);
        len = n < 0 ? 0 : static_cast<size_t>(n);
        // With 500 bytes, a text of 498 characters stays here: the newline can take index 498 and
        // the terminator 499. One of 499 goes to the second pass.
        if (len < bufSize - 1) break;
        // vsnprintf returns the length the full text needs, so 40000 is lowered to the 29999
        // characters really in the buffer.
        if (pass == 1) len = bufSize - 1;
    }
    if (len == 0 || buf[len - 1] != '\n') buf[len++] = '\n';
    len = std::min(len, bufSize - 1);
    buf[len] = '\0';
    LogMessage("leveldb: %s", std::string(buf, len));
}

LevelDBOpenOptions BuildLevelDBOptions(size_t cacheBudget)
{
    LevelDBOpenOptions o;
    // A budget of 8 MiB gives 4 MiB of block cache and a 2 MiB write buffer, of which LevelDB may
    // hold two at once.
    o.blockCache.reset(leveldb::NewLRUCache(cacheBudget >> 1));
    o.infoLog = std::make_unique<CCorvynLevelDBLogger>();
    o.filterPolicy.reset(leveldb::NewBloomFilterPolicy(10));
    o.options.block_cache = o.blockCache.get();
    o.options.write_buffer_size = cacheBudget >> 2;
    o.options.filter_policy = o.filterPolicy.get();
    o.options.compression = leveldb::kNoCompression;
    o.options.max_open_files = 64;
    o.options.info_log = o.infoLog.get();
    o.options.paranoid_checks = true;
    o.options.create_if_missing = true;
    return o;
}

CLevelDBWrapper::CLevelDBWrapper(const boost::filesystem::path& path, size_t cacheBudget, bool inMemory, bool wipe,
                                 bool obfuscate)
    : m_open(BuildLevelDBOptions(cacheBudget))
{
    m_readOptions.verify_checksums = true;
    m_readOptions.fill_cache = true;
    m_iterOptions.verify_checksums = true;
    // A long scan would otherwise push the blocks used by single reads out of the cache.
    m_iterOptions.fill_cache = false;
    m_writeOptions.sync = false;
    m_syncOptions.sync = true;

    if (inMemory) {
        m_env.reset(leveldb::NewMemEnv(leveldb::Env::Default()));
        m_open.options.env = m_env.get();
    } else {
        if (wipe) {
            LogMessage("Wiping LevelDB in %s\n", path.string());
            CheckLevelDBStatus(leveldb::DestroyDB(path.string(), m_open.options));
        }
        (void)MakeDirectories(path);
        LogMessage("Opening LevelDB in %s\n", path.string());
    }

    leveldb::DB* db = nullptr;
    const leveldb::Status status = leveldb::DB::Open(m_open.options, path.string(), &db);
    // Ownership is taken before the check because the check may throw, and a throwing constructor
    // releases its members without running the destructor.
    m_db.reset(db);
    CheckLevelDBStatus(status);
    LogMessage("Opened LevelDB successfully\n");

    if (g_argStore.GetFlagArg("-forcecompactdb", false)) {
        LogMessage("Starting database compaction of %s\n", path.string());
        m_db->CompactRange(nullptr, nullptr);
        LogMessage("Finished database compaction of %s\n", path.string());
    }

    // Until a key is known the values are read and written in clear.
    m_obfuscationKey.assign(OBFUSCATION_KEY_LENGTH, 0);
    std::vector<unsigned char> storedKey;
    // False means either absent or undecodable; HasKey below tells the two apart.
    const bool keyStored = ReadRecord(OBFUSCATION_KEY_RECORD, storedKey);
    if (keyStored) {
        m_obfuscationKey = storedKey;
    } else if (HasKey(OBFUSCATION_KEY_RECORD)) {
        // Every value depends on this key: guessing one would turn the whole
        // database into wrong data.
        LogMessage("Unreadable obfuscation key in %s\n", path.string());
        throw dbwrapper_error("Database corrupted");
    }

    // Only a database without records can start obfuscating: records
    // written in clear could not be told apart from obfuscated ones.
    if (!keyStored && obfuscate && IsDatabaseEmpty()) {
        const std::vector<unsigned char> newKey = MakeObfuscationKey();
        WriteRecord(OBFUSCATION_KEY_RECORD, newKey);
        m_obfuscationKey = newKey;
        LogMessage("Wrote new obfuscate key for %s: %s\n", path.string(),
                   HexEncode(m_obfuscationKey.begin(), m_obfuscationKey.end()));
    }
    LogMessage("Using obfuscation key for %s: %s\n", path.string(),
               HexEncode(m_obfuscationKey.begin(), m_obfuscationKey.end()));
}

CLevelDBWrapper::~CLevelDBWrapper()
{
    // LevelDB does not own the cache, logger, filter policy or environment and may use them until
    // the database closes, so it must close first.
    m_db.reset();
    m_open.options.filter_policy = nullptr;
    m_open.filterPolicy.reset();
    m_open.options.info_log = nullptr;
    m_open.infoLog.reset();
    m_open.options.block_cache = nullptr;
    m_open.blockCache.reset();
    m_open.options.env = nullptr;
    m_env.reset();
}

bool CLevelDBWrapper::GetRaw(const std::string& key, std::string& raw) const
{
    const leveldb::Status status = m_db->Get(m_readOptions, key, &raw);
    if (status.ok()) return true;
    // Absence is an ordinary answer and has to leave before CheckLevelDBStatus, which would throw
    // for it.
    if (status.IsNotFound()) return false;
    LogMessage("LevelDB read failure: %s\n", status.ToString());
    CheckLevelDBStatus(status);
    return false; // not reached: the status is a failure
}

bool CLevelDBWrapper::CommitBatch(CDBWriteBatch& batch, bool sync)
{
    // Without sync, a commit survives a crash of the process, but the latest ones may be lost if
    // the machine goes down.
    CheckLevelDBStatus(m_db->Write(sync ? m_syncOptions : m_writeOptions, &batch.m_batch));
    return true;
}

std::unique_ptr<CLevelDBIterator> CLevelDBWrapper::NewCursor() const
{
    return std::make_unique<CLevelDBIterator>(*this, m_db->NewIterator(m_iterOptions));
}

// Looks for a first entry only. A read error throws from IsValid instead of passing for an empty
// database, which the constructor would answer by writing a new key.
bool CLevelDBWrapper::IsDatabaseEmpty() const
{
    std::unique_ptr<CLevelDBIterator> cursor = NewCursor();
    cursor->SeekToStart();
    return !cursor->IsValid();
}

void CLevelDBWrapper::CompactRangeOfHashKeys(const std::pair<char, uint256>& first,
                                             const std::pair<char, uint256>& last)
{
    const std::string a = SerializeKey(first);
    const std::string b = SerializeKey(last);
    // Slices only point into a and b, so both strings must outlive the compaction call.
    const leveldb::Slice begin(a);
    const leveldb::Slice end(b);
    m_db->CompactRange(&begin, &end);
}

std::vector<unsigned char> CLevelDBWrapper::MakeObfuscationKey()
{
    std::vector<unsigned char> key(OBFUSCATION_KEY_LENGTH);
    FillRandomBytes(key.data(), key.size());
    return key;
}

CLevelDBIterator::~CLevelDBIterator() = default;

// LevelDB's Valid() is false both at the end and after an error; only the status separates them.
bool CLevelDBIterator::IsValid() const
{
    if (m_iter->Valid()) return true;
    CheckLevelDBStatus(m_iter->status());
    return false;
}

void CLevelDBIterator::SeekToStart() { m_iter->SeekToFirst(); }

// LevelDB requires a current entry here, so IsValid must have returned true first.
void CLevelDBIterator::Advance() { m_iter->Next(); }
