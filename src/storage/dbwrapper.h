// The node's access to a LevelDB database: fixed open options from one cache
// budget, a per-database obfuscation key XORed into every stored value,
// typed keys and values serialised through CDataStream, batches and cursors
// that apply the same encoding, and one error policy (every failed LevelDB
// status becomes a dbwrapper_error with a fixed message).
//
// Stored form: a LevelDB key is the serialised key, never obfuscated; a
// LevelDB value is the serialised value XORed with the obfuscation key,
// repeated from its first byte. The key itself sits in the database under
// the serialised string "\0obfuscate_key" as a serialised byte vector, in
// clear.
//
// Thread-safety: nothing here takes a lock. Callers serialise access (the
// chain state runs under cs_main); LevelDB's background thread only reaches
// CCorvynLevelDBLogger, which keeps no state.
#ifndef YELT_STORAGE_DBWRAPPER_H
#define YELT_STORAGE_DBWRAPPER_H

#include <compat/assertions.h>
#include <primitives/streams.h>
#include <util/serialize.h>
#include <util/uint256.h>
#include <util/version.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <leveldb/cache.h>
#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/filter_policy.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/slice.h>
#include <leveldb/status.h>
#include <leveldb/write_batch.h>

// Serialisation of every database key and value.
static constexpr int DBWRAPPER_SER_TYPE = SER_TYPE_DISK;
static constexpr int DBWRAPPER_SER_VERSION = CLIENT_VERSION_NUMBER;

// Bytes reserved in a stream before a key or a value is serialised into it.
static constexpr size_t DBWRAPPER_KEY_RESERVE = 64;
static constexpr size_t DBWRAPPER_VALUE_RESERVE = 1024;

// Length of the obfuscation key a new database gets.
static constexpr size_t OBFUSCATION_KEY_LENGTH = 8;

// The key (before serialisation) under which a database keeps its
// obfuscation key: a zero byte, then "obfuscate_key".
extern const std::string OBFUSCATION_KEY_RECORD;

/** A failed LevelDB operation; what() is one of the fixed texts of CheckLevelDBStatus. */
class dbwrapper_error : public std::runtime_error
{
public:
    explicit dbwrapper_error(const std::string& msg) : std::runtime_error(msg) {}
};

/**
 * Returns when status is OK. Otherwise logs LevelDB's status text and throws
 * dbwrapper_error: "Database corrupted" (corruption), "Database I/O error",
 * "Database entry missing" (not found) or "Unknown database error".
 */
void CheckLevelDBStatus(const leveldb::Status& status);

/**
 * Forwards LevelDB's diagnostic lines to the debug log as "leveldb: <text>",
 * only while the "leveldb" category is on. A line gets a newline when it has
 * none; text beyond 29999 characters is cut. Stateless, so LevelDB's
 * background thread may call it at any time.
 */
class CCorvynLevelDBLogger : public leveldb::Logger
{
public:
    ~CCorvynLevelDBLogger() override;
    void Logv(const char* format, std::va_list ap) override;
};

/**
 * The open options for a cache budget of n bytes and the objects they point
 * to. The three owners must outlive every database opened with `options`;
 * moving the struct keeps the pointers valid.
 */
struct LevelDBOpenOptions {
    std::unique_ptr<leveldb::Cache> blockCache;
    std::unique_ptr<leveldb::Logger> infoLog;
    std::unique_ptr<const leveldb::FilterPolicy> filterPolicy;
    leveldb::Options options;
};

/**
 * Block cache n / 2, write buffer n / 4, Bloom filter of 10 bits per key, no
 * compression, 64 open files, a CCorvynLevelDBLogger, paranoid checks and
 * create-if-missing; LevelDB's defaults for the rest (the default
 * environment).
 */
LevelDBOpenOptions BuildLevelDBOptions(size_t cacheBudget);

class CDBWriteBatch;
class CLevelDBIterator;

/**
 * One open LevelDB database. Not copyable. Batches and cursors borrow it and
 * must not outlive it. The obfuscation key is fixed after construction.
 */
class CLevelDBWrapper
{
public:
    /**
     * Opens (creating when missing) the database at path with a cache budget
     * of cacheBudget bytes. inMemory keeps everything in memory (nothing is
     * created on disk; wipe is ignored). wipe destroys an existing database
     * first. obfuscate gives a new, empty database a random key; a stored key
     * is used whatever obfuscate says, and a database that holds records but
     * no key stays in clear. Throws dbwrapper_error when LevelDB fails and
     * boost::filesystem::filesystem_error when the directory cannot be made.
     */
    CLevelDBWrapper(const boost::filesystem::path& path, size_t cacheBudget, bool inMemory = false,
                    bool wipe = false, bool obfuscate = false);
    ~CLevelDBWrapper();
    CLevelDBWrapper(const CLevelDBWrapper&) = delete;
    CLevelDBWrapper& operator=(const CLevelDBWrapper&) = delete;

    /**
     * True when key exists and its value decodes into value. False when the
     * key is absent or the stored bytes do not decode (value may then hold
     * part of them). Throws dbwrapper_error on any other read failure.
     */
    template <typename K, typename V>
    [[nodiscard]] bool ReadRecord(const K& key, V& value) const
    {
        std::string raw;
        if (!GetRaw(SerializeKey(key), raw)) return false;
        try {
            CDataStream ss(raw.data(), raw.data() + raw.size(), DBWRAPPER_SER_TYPE, DBWRAPPER_SER_VERSION);
            ss.XorWithKey(m_obfuscationKey);
            ss >> value;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    /** Whether key exists; throws dbwrapper_error on a read failure other than absence. */
    template <typename K>
    [[nodiscard]] bool HasKey(const K& key) const
    {
        std::string raw;
        return GetRaw(SerializeKey(key), raw);
    }

    /** One-entry batch through CommitBatch: true, or dbwrapper_error. */
    template <typename K, typename V>
    bool WriteRecord(const K& key, const V& value, bool sync = false);

    /** One-entry batch through CommitBatch: true, or dbwrapper_error. */
    template <typename K>
    bool EraseRecord(const K& key, bool sync = false);

    /**
     * Applies the batch atomically (synced to disk when sync is set). Returns
     * true or throws dbwrapper_error. The batch keeps its entries; callers
     * clear it.
     */
    bool CommitBatch(CDBWriteBatch& batch, bool sync);

    /** A cursor over a consistent view of the database, not filling the block cache. */
    std::unique_ptr<CLevelDBIterator> NewCursor() const;

    /** True when the database holds no key at all. */
    [[nodiscard]] bool IsDatabaseEmpty() const;

    /** LevelDB's approximate on-disk size of the keys in [first, end). */
    template <typename K>
    uint64_t EstimateRangeSize(const K& first, const K& end) const
    {
        const std::string a = SerializeKey(first);
        const std::string b = SerializeKey(end);
        const leveldb::Range range(a, b);
        uint64_t size = 0;
        m_db->GetApproximateSizes(&range, 1, &size);
        return size;
    }

    /** Compacts the stored keys from first to last, both a prefix byte and a hash. */
    void CompactRangeOfHashKeys(const std::pair<char, uint256>& first, const std::pair<char, uint256>& last);

    /** The key XORed into values; all zero when the database is stored in clear. */
    const std::vector<unsigned char>& ObfuscationKey() const { return m_obfuscationKey; }

    /** A fresh random key of OBFUSCATION_KEY_LENGTH bytes. */
    static std::vector<unsigned char> MakeObfuscationKey();

    /** The serialised form of key, as LevelDB stores it. */
    template <typename K>
    static std::string SerializeKey(const K& key)
    {
        CDataStream ss(DBWRAPPER_SER_TYPE, DBWRAPPER_SER_VERSION);
        ss.reserve(DBWRAPPER_KEY_RESERVE);
        ss << key;
        return ss.str();
    }

private:
    friend class CDBWriteBatch;
    friend class CLevelDBIterator;

    // Reads the stored bytes of a serialised key. False when absent; any
    // other failure is logged and thrown.
    bool GetRaw(const std::string& key, std::string& raw) const;

    // Declaration order is the release order, reversed: the database goes
    // first, then the filter policy, the logger, the block cache and last
    // the environment the database ran on.
    std::unique_ptr<leveldb::Env> m_env; // only in in-memory mode
    LevelDBOpenOptions m_open;
    leveldb::ReadOptions m_readOptions;
    leveldb::ReadOptions m_iterOptions;
    leveldb::WriteOptions m_writeOptions;
    leveldb::WriteOptions m_syncOptions;
    std::unique_ptr<leveldb::DB> m_db;
    std::vector<unsigned char> m_obfuscationKey;
};

/**
 * Writes and deletes collected for one atomic CommitBatch, with a running
 * estimate of their size in LevelDB's batch encoding. Values are obfuscated
 * with the parent's key as they are added. Not copyable.
 */
class CDBWriteBatch
{
public:
    explicit CDBWriteBatch(const CLevelDBWrapper& parent)
        : m_parent(parent), m_keyStream(DBWRAPPER_SER_TYPE, DBWRAPPER_SER_VERSION),
          m_valueStream(DBWRAPPER_SER_TYPE, DBWRAPPER_SER_VERSION)
    {
    }
    CDBWriteBatch(const CDBWriteBatch&) = delete;
    CDBWriteBatch& operator=(const CDBWriteBatch&) = delete;
    // The stream buffers hold plain values; their allocator wipes them as
    // they are released.
    ~CDBWriteBatch() = default;

    template <typename K, typename V>
    void Write(const K& key, const V& value)
    {
        m_keyStream.reserve(DBWRAPPER_KEY_RESERVE);
        m_keyStream << key;
        m_valueStream.reserve(DBWRAPPER_VALUE_RESERVE);
        m_valueStream << value;
        m_valueStream.XorWithKey(m_parent.m_obfuscationKey);
        const leveldb::Slice k(m_keyStream.data(), m_keyStream.size());
        const leveldb::Slice v(m_valueStream.data(), m_valueStream.size());
        m_batch.Put(k, v);
        // Tag byte, two varint lengths (a second byte each past 127) and the bytes.
        m_sizeEstimate += 3 + (k.size() > 127) + k.size() + (v.size() > 127) + v.size();
        m_keyStream.clear();
        m_valueStream.clear();
    }

    template <typename K>
    void Erase(const K& key)
    {
        m_keyStream.reserve(DBWRAPPER_KEY_RESERVE);
        m_keyStream << key;
        const leveldb::Slice k(m_keyStream.data(), m_keyStream.size());
        m_batch.Delete(k);
        m_sizeEstimate += 2 + (k.size() > 127) + k.size();
        m_keyStream.clear();
    }

    /** Drops every entry and resets the estimate. */
    void Clear()
    {
        m_batch.Clear();
        m_sizeEstimate = 0;
    }

    size_t SizeEstimate() const { return m_sizeEstimate; }

private:
    friend class CLevelDBWrapper;

    const CLevelDBWrapper& m_parent;
    leveldb::WriteBatch m_batch;
    CDataStream m_keyStream;
    CDataStream m_valueStream;
    size_t m_sizeEstimate = 0;
};

/**
 * A forward cursor over the keys in order. ReadKey, ReadValue and ValueSize
 * require IsValid(). A LevelDB error met while moving ends the scan with
 * dbwrapper_error from IsValid, never with a silent early end.
 */
class CLevelDBIterator
{
public:
    CLevelDBIterator(const CLevelDBWrapper& parent, leveldb::Iterator* iter) : m_parent(parent), m_iter(iter) {}
    CLevelDBIterator(const CLevelDBIterator&) = delete;
    CLevelDBIterator& operator=(const CLevelDBIterator&) = delete;
    ~CLevelDBIterator();

    /** True on an entry; false at the end; throws dbwrapper_error when LevelDB failed. */
    [[nodiscard]] bool IsValid() const;
    void SeekToStart();
    void Advance();

    /** Moves to the first key not below key. */
    template <typename K>
    void SeekToKey(const K& key)
    {
        const std::string k = CLevelDBWrapper::SerializeKey(key);
        m_iter->Seek(k);
    }

    /** Decodes the current key; false when it does not decode. */
    template <typename K>
    [[nodiscard]] bool ReadKey(K& key) const
    {
        assert(m_iter->Valid());
        const leveldb::Slice k = m_iter->key();
        try {
            CDataStream ss(k.data(), k.data() + k.size(), DBWRAPPER_SER_TYPE, DBWRAPPER_SER_VERSION);
            ss >> key;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    /** Decodes the current value after removing the obfuscation; false when it does not decode. */
    template <typename V>
    [[nodiscard]] bool ReadValue(V& value) const
    {
        assert(m_iter->Valid());
        const leveldb::Slice v = m_iter->value();
        try {
            CDataStream ss(v.data(), v.data() + v.size(), DBWRAPPER_SER_TYPE, DBWRAPPER_SER_VERSION);
            ss.XorWithKey(m_parent.m_obfuscationKey);
            ss >> value;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    /** Size of the current stored (obfuscated) value in bytes. */
    size_t ValueSize() const
    {
        assert(m_iter->Valid());
        return m_iter->value().size();
    }

private:
    const CLevelDBWrapper& m_parent;
    std::unique_ptr<leveldb::Iterator> m_iter;
};

template <typename K, typename V>
bool CLevelDBWrapper::WriteRecord(const K& key, const V& value, bool sync)
{
    CDBWriteBatch batch(*this);
    batch.Write(key, value);
    return CommitBatch(batch, sync);
}

template <typename K>
bool CLevelDBWrapper::EraseRecord(const K& key, bool sync)
{
    CDBWriteBatch batch(*this);
    batch.Erase(key);
    return CommitBatch(batch, sync);
}

#endif
