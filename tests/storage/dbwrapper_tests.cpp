/*
 * Tests the LevelDB wrapper from its open options through reads, writes, batches, cursors and
 * compaction to its error and log output. Results are checked through the wrapper itself, through
 * plain LevelDB on the same directory, and through the text of the debug log. LevelDB admits one
 * holder of a directory at a time, so wrappers live in inner scopes that end before the raw
 * helpers or a second wrapper open it. Logging settings and program arguments are process-wide:
 * the fixture restores the former, and a test that overrides an argument sets it back itself.
 */
#include <storage/dbwrapper.h>

#include <util/args.h>
#include <util/logging.h>
#include <util/uint256.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <leveldb/db.h>

#include "common/test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One MiB. A quarter of it, 262144 bytes, becomes the write buffer, a size that
// RangeSizeAndCompaction depends on.
constexpr size_t kCache = 1 << 20;

// Binary mode keeps every byte as stored, which CorruptBlockIsReported needs when it writes a
// table file back. A file that cannot be opened reads as an empty string.
std::string ReadWholeFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every test writes its own debug log (no timestamps) into its own folder.
class DbWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TEST_ResetDebugLog();
        // The globals are saved before they are changed, so that TearDown can put them back for
        // the tests that follow.
        m_savedTimestamps = g_logTimestamps;
        m_savedConsole = g_logToConsole;
        m_savedMask = g_logCategoryMask.load();
        g_logTimestamps = false;
        g_logToConsole = false;
        // With no category enabled, LevelDB's own messages stay out of the log until a test sets
        // the mask.
        g_logCategoryMask = 0;
        g_logAtLineStart = true;
        m_logPath = m_logDir.path() / "debug.log";
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its log file.
        ASSERT_TRUE(OpenDebugLogFile(boost::filesystem::path(m_logPath.string())));
    }
    void TearDown() override
    {
        // Done while m_logDir still exists: the member directories are destroyed with the fixture,
        // after TearDown.
        TEST_ResetDebugLog();
        g_logTimestamps = m_savedTimestamps;
        g_logToConsole = m_savedConsole;
        g_logCategoryMask = m_savedMask;
        g_logAtLineStart = true;
    }

    std::string Log() const { return ReadWholeFile(m_logPath); }
    boost::filesystem::path DbPath(const std::string& name = "db") const
    {
        // The wrapper takes boost paths while the temporary directory uses std::filesystem, hence
        // the trip through a string. The same name gives the same path within a test, which is how
        // a database is reopened.
        return boost::filesystem::path((m_dir.path() / name).string());
    }

    // The raw LevelDB contents, read without the wrapper (which must be closed).
    std::vector<std::pair<std::string, std::string>> RawEntries(const boost::filesystem::path& path) const
    {
        leveldb::DB* db = nullptr;
        // The default options do not create a missing database, so a wrong path fails here instead
        // of yielding an empty list. Values come back as stored, that is, still XORed with the
        // key.
        leveldb::Options opts;
        EXPECT_TRUE(leveldb::DB::Open(opts, path.string(), &db).ok());
        // Declared before the iterator and therefore destroyed after it; LevelDB requires
        // iterators to be deleted before their database.
        std::unique_ptr<leveldb::DB> owned(db);
        std::vector<std::pair<std::string, std::string>> out;
        // EXPECT_TRUE lets the function go on after a failed open, so the null pointer has to be
        // caught here.
        if (!owned) return out;
        std::unique_ptr<leveldb::Iterator> it(owned->NewIterator(leveldb::ReadOptions()));
        for (it->SeekToFirst(); it->Valid(); it->Next()) out.emplace_back(it->key().ToString(), it->value().ToString());
        // An iterator also turns invalid on a read error; the status tells that apart from the
        // real end.
        EXPECT_TRUE(it->status().ok());
        return out;
    }

    // Writes raw entries into a database without the wrapper.
    void WriteRaw(const boost::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        leveldb::DB* db = nullptr;
        leveldb::Options opts;
        opts.create_if_missing = true;
        ASSERT_TRUE(leveldb::DB::Open(opts, path.string(), &db).ok());
        // Closes the database when the helper returns, which frees the lock for the wrapper the
        // test opens next.
        std::unique_ptr<leveldb::DB> owned(db);
        // ASSERT_TRUE returns from this helper alone; the calling test carries on with the failure
        // recorded.
        for (const auto& e : entries) ASSERT_TRUE(owned->Put(leveldb::WriteOptions(), e.first, e.second).ok());
    }

    yelt_test::TempDir m_dir;
    yelt_test::TempDir m_logDir;
    std::filesystem::path m_logPath;

private:
    bool m_savedTimestamps = true;
    bool m_savedConsole = false;
    uint32_t m_savedMask = 0;
};

// The stored key of the obfuscation record: compact size 14, a zero byte, the name.
const std::string kKeyRecordBytes = std::string("\x0e\x00obfuscate_key", 15);

std::string HexOf(const std::string& s)
{
    return yelt_test::ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

} // namespace

TEST_F(DbWrapperTest, OpenOptionsFollowTheCacheBudget)
{
    const leveldb::Options defaults;
    // The budget of 1000 bytes shows that the wrapper sets no lower bound of its own: the write
    // buffer is then 250 bytes.
    for (const size_t budget : {size_t{8} << 20, size_t{1} << 20, size_t{1000}}) {
        SCOPED_TRACE(budget);
        LevelDBOpenOptions o = BuildLevelDBOptions(budget);
        EXPECT_EQ(o.options.write_buffer_size, budget / 4);
        ASSERT_NE(o.options.block_cache, nullptr);
        // The options hold a raw pointer to a cache that the surrounding struct owns, so they may
        // be used only as long as that struct lives.
        EXPECT_EQ(o.options.block_cache, o.blockCache.get());
        EXPECT_EQ(o.options.compression, leveldb::kNoCompression);
        EXPECT_EQ(o.options.max_open_files, 64);
        EXPECT_TRUE(o.options.paranoid_checks);
        EXPECT_TRUE(o.options.create_if_missing);
        // The logger is what carries LevelDB's messages into the debug log; see
        // DatabaseDiagnosticsReachTheLog.
        EXPECT_NE(dynamic_cast<CCorvynLevelDBLogger*>(o.options.info_log), nullptr);
        EXPECT_EQ(o.options.env, leveldb::Env::Default());
        // Everything else stays LevelDB's.
        EXPECT_EQ(o.options.error_if_exists, defaults.error_if_exists);
        EXPECT_EQ(o.options.block_size, defaults.block_size);
        EXPECT_EQ(o.options.block_restart_interval, defaults.block_restart_interval);
        EXPECT_EQ(o.options.max_file_size, defaults.max_file_size);
        EXPECT_EQ(o.options.reuse_logs, defaults.reuse_logs);
        EXPECT_EQ(o.options.comparator, defaults.comparator);

        // A Bloom filter of 10 bits per key: 100 keys take 1000 bits, plus
        // one byte for the probe count (10 * ln 2, rounded down).
        ASSERT_NE(o.options.filter_policy, nullptr);
        EXPECT_STREQ(o.options.filter_policy->Name(), "leveldb.BuiltinBloomFilter2");
        std::vector<std::string> keys;
        for (int i = 0; i < 100; ++i) keys.push_back("key" + std::to_string(i));
        // Slices point into the strings, so they are made after the last push_back; a reallocation
        // of keys could leave them dangling.
        std::vector<leveldb::Slice> slices(keys.begin(), keys.end());
        std::string filter;
        o.options.filter_policy->CreateFilter(slices.data(), static_cast<int>(slices.size()), &filter);
        // 1000 bits are 125 bytes, and the probe count makes 126.
        ASSERT_EQ(filter.size(), 126u);
        // 10 * 0.69 is 6.9, rounded down to 6 probes.
        EXPECT_EQ(filter.back(), 6);
    }
}

TEST_F(DbWrapperTest, BlockCacheHoldsHalfTheBudget)
{
    // Overfill the cache with equal small entries: once every part of it is
    // full, what stays is exactly its capacity.
    for (const size_t budget : {size_t{1} << 20, size_t{4} << 20}) {
        SCOPED_TRACE(budget);
        LevelDBOpenOptions o = BuildLevelDBOptions(budget);
        leveldb::Cache* cache = o.options.block_cache;
        const size_t charge = 128;
        // Three times the capacity. For 1 MiB that is 3 * 524288 / 128 = 12288 entries where 4096
        // fit. LevelDB splits the cache into shards by key hash, and the surplus makes sure that
        // even a shard with few hits fills up.
        const size_t entries = 3 * (budget / 2) / charge;
        for (size_t i = 0; i < entries; ++i) {
            // An entry with an open handle cannot be evicted, so each handle is released at once.
            // The deleter has nothing to free because the value is null.
            cache->Release(
                cache->Insert("k" + std::to_string(i), nullptr, charge, [](const leveldb::Slice&, void*) {}));
        }
        // Exact equality works because the charge of 128 divides the capacity of every shard
        // without remainder.
        EXPECT_EQ(cache->TotalCharge(), budget / 2);
    }
}

TEST_F(DbWrapperTest, FailedStatusesGiveFixedMessages)
{
    struct Case {
        leveldb::Status status;
        const char* message;
    };
    // Corruption, I/O error and a missing entry have their own messages; the last two rows share
    // the general one. The details, such as "bad block", are not part of the exception text.
    const Case cases[] = {
        {leveldb::Status::Corruption("bad block", "x.ldb"), "Database corrupted"},
        {leveldb::Status::IOError("disk gone"), "Database I/O error"},
        {leveldb::Status::NotFound("no such"), "Database entry missing"},
        {leveldb::Status::NotSupported("nope"), "Unknown database error"},
        {leveldb::Status::InvalidArgument("odd"), "Unknown database error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            CheckLevelDBStatus(c.status);
            // Reached only if the check returned normally, since a failed status has to throw.
            ADD_FAILURE() << "no exception";
        } catch (const dbwrapper_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // LevelDB's own text goes to the log on its own line.
        EXPECT_NE(Log().find(c.status.ToString() + "\n"), std::string::npos);
    }
    EXPECT_NO_THROW(CheckLevelDBStatus(leveldb::Status::OK()));
}

TEST_F(DbWrapperTest, ObfuscationKeyOnOpen)
{
    struct Case {
        const char* name;
        bool firstObfuscate;  // first open
        bool writeOnFirst;    // a record written during the first open
        bool secondObfuscate; // reopen
        bool expectKey;       // a non-zero key in use after reopening
    };
    const Case cases[] = {
        {"new obfuscated database", true, false, true, true},
        {"stored key wins over obfuscate off", true, true, false, true},
        {"clear database stays clear", false, true, true, false},
        {"empty clear database gets a key later", false, false, true, true},
        {"block index style, never obfuscated", false, true, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory of its own for each case, so that no key or record carries over from the one
        // before.
        const boost::filesystem::path path = DbPath("db" + std::to_string(n++));
        Bytes firstKey;
        {
            CLevelDBWrapper db(path, kCache, false, false, c.firstObfuscate);
            firstKey = db.ObfuscationKey();
            ASSERT_EQ(firstKey.size(), 8u);
            if (c.writeOnFirst) {
                ASSERT_TRUE(db.WriteRecord(std::string("k"), std::string("v")));
            }
        }
        Bytes key;
        {
            // The first wrapper has been closed by the end of its scope; otherwise LevelDB's lock
            // would refuse this open.
            CLevelDBWrapper db(path, kCache, false, false, c.secondObfuscate);
            key = db.ObfuscationKey();
            std::string v;
            if (c.writeOnFirst) {
                // Reading back the old record shows that the key in use now is the one it was
                // written with.
                ASSERT_TRUE(db.ReadRecord(std::string("k"), v));
                EXPECT_EQ(v, "v");
            }
        }
        ASSERT_EQ(key.size(), 8u);
        const bool nonZero = key != Bytes(8, 0);
        EXPECT_EQ(nonZero, c.expectKey);
        // The fourth row is left out of this comparison, because its key appears only on the
        // second open.
        if (c.firstObfuscate) {
            EXPECT_EQ(key, firstKey);
        }

        const std::string hex = yelt_test::ToHex(key);
        EXPECT_NE(Log().find("Using obfuscation key for " + path.string() + ": " + hex + "\n"), std::string::npos);

        // The record, when present, holds the key in clear.
        const auto raw = RawEntries(path);
        bool found = false;
        for (const auto& e : raw) {
            if (e.first != kKeyRecordBytes) continue;
            found = true;
            // The leading 08 is the length prefix of the eight-byte vector. Had the record been
            // XORed with the key it holds, it could not be read without already knowing that key.
            EXPECT_EQ(HexOf(e.second), "08" + hex);
        }
        EXPECT_EQ(found, c.expectKey);
        if (c.expectKey) {
            // The log covers both opens, so this line may come from either: from the first in rows
            // one and two, from the second in row four.
            EXPECT_NE(Log().find("Wrote new obfuscate key for " + path.string() + ": " + hex + "\n"),
                      std::string::npos);
        } else {
            EXPECT_NE(Log().find("Using obfuscation key for " + path.string() + ": 0000000000000000\n"),
                      std::string::npos);
            EXPECT_EQ(Log().find("Wrote new obfuscate key for " + path.string() + ": "), std::string::npos);
        }
    }
}

TEST_F(DbWrapperTest, NewKeysDiffer)
{
    const Bytes a = CLevelDBWrapper::MakeObfuscationKey();
    const Bytes b = CLevelDBWrapper::MakeObfuscationKey();
    EXPECT_EQ(a.size(), 8u);
    // Two keys of eight uniformly random bytes would coincide by chance once in 2^64 runs.
    EXPECT_NE(a, b);
}

TEST_F(DbWrapperTest, ValuesAreStoredXoredWithTheKey)
{
    // Plain serialisations of the values, written out by hand; lengths that
    // are and are not multiples of the key length.
    struct Case {
        std::string value;
        std::string plain;
    };
    // With the length byte included, the stored sizes are 1, 8, 11 and 21 bytes, so the eight-byte
    // key is used in part, exactly once, and with a wrap-around.
    const Case cases[] = {
        {"", std::string("\x00", 1)},
        {"abcdefg", "\x07" "abcdefg"},
        {"0123456789", "\x0a" "0123456789"},
        {std::string(20, 'z'), "\x14" + std::string(20, 'z')},
    };
    const boost::filesystem::path path = DbPath();
    Bytes key;
    {
        CLevelDBWrapper db(path, kCache, false, false, true);
        key = db.ObfuscationKey();
        for (size_t i = 0; i < std::size(cases); ++i) {
            ASSERT_TRUE(db.WriteRecord(std::make_pair('v', static_cast<int32_t>(i)), cases[i].value));
        }
    }
    ASSERT_NE(key, Bytes(8, 0));
    const auto raw = RawEntries(path);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Keys: the prefix byte and the signed 32-bit little-endian number, never obfuscated.
        const std::string storedKey = std::string("v") + char(i) + std::string(3, '\0');
        bool found = false;
        for (const auto& e : raw) {
            // RawEntries also returns the key record, so the wanted entry is picked out by its
            // exact key bytes.
            if (e.first != storedKey) continue;
            found = true;
            const std::string& plain = cases[i].plain;
            ASSERT_EQ(e.second.size(), plain.size());
            for (size_t j = 0; j < plain.size(); ++j) {
                // The key restarts every eight bytes, counted from the length prefix. For
                // "0123456789", byte 8 is '7' and is XORed with key[0] again.
                EXPECT_EQ(static_cast<unsigned char>(e.second[j]),
                          static_cast<unsigned char>(plain[j]) ^ key[j % key.size()])
                    << "byte " << j;
            }
        }
        EXPECT_TRUE(found);
    }
    // Opened anew, so the values can be decoded only with the key loaded from its record.
    CLevelDBWrapper db(path, kCache);
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string v;
        ASSERT_TRUE(db.ReadRecord(std::make_pair('v', static_cast<int32_t>(i)), v));
        EXPECT_EQ(v, cases[i].value);
    }
}

TEST_F(DbWrapperTest, EmptyStoredKeyLeavesValuesUnchanged)
{
    const boost::filesystem::path path = DbPath();
    // A key record holding an empty byte vector, and one value in clear.
    WriteRaw(path, {{kKeyRecordBytes, std::string("\x00", 1)}, {"\x01" "a", "\x03" "old"}});
    {
        CLevelDBWrapper db(path, kCache, false, false, true);
        EXPECT_TRUE(db.ObfuscationKey().empty());
        std::string v;
        ASSERT_TRUE(db.ReadRecord(std::string("a"), v));
        EXPECT_EQ(v, "old");
        // Writing, ReadRecord and the cursor's ReadValue must each cope with a key of length zero,
        // where taking an index modulo the length would divide by zero. That is why the new record
        // is read back through the cursor.
        ASSERT_TRUE(db.WriteRecord(std::string("b"), std::string("new")));
        std::unique_ptr<CLevelDBIterator> it = db.NewCursor();
        it->SeekToKey(std::string("b"));
        ASSERT_TRUE(it->IsValid());
        ASSERT_TRUE(it->ReadValue(v));
        EXPECT_EQ(v, "new");
    }
    bool found = false;
    for (const auto& e : RawEntries(path)) {
        if (e.first != "\x01" "b") continue;
        found = true;
        // One length byte and the three characters, stored as they are.
        EXPECT_EQ(e.second, "\x03" "new");
    }
    EXPECT_TRUE(found);
}

TEST_F(DbWrapperTest, UnreadableStoredKeyIsCorruption)
{
    const boost::filesystem::path path = DbPath();
    // The record claims eight key bytes but holds two.
    WriteRaw(path, {{kKeyRecordBytes, std::string("\x08\x01\x02", 3)}, {"\x01" "a", "\x01" "x"}});
    try {
        // The open has to fail here. Going on with a fresh key would turn every value written
        // under the old one into garbage.
        CLevelDBWrapper db(path, kCache, false, false, true);
        ADD_FAILURE() << "opened";
    } catch (const dbwrapper_error& e) {
        EXPECT_STREQ(e.what(), "Database corrupted");
    }
}

TEST_F(DbWrapperTest, ReadExistsErase)
{
    CLevelDBWrapper db(DbPath(), kCache, true, false, true);
    const auto key = std::make_pair('c', uint256());
    uint64_t out = 7;
    EXPECT_FALSE(db.HasKey(key));
    // Absence is an ordinary result reported as false; exceptions are kept for database errors.
    EXPECT_NO_THROW(EXPECT_FALSE(db.ReadRecord(key, out)));

    ASSERT_TRUE(db.WriteRecord(key, uint64_t{0x0102030405060708}, true));
    EXPECT_TRUE(db.HasKey(key));
    ASSERT_TRUE(db.ReadRecord(key, out));
    EXPECT_EQ(out, 0x0102030405060708u);

    // A stored value too short for the type asked for does not decode.
    ASSERT_TRUE(db.WriteRecord(std::string("short"), uint16_t{5}));
    EXPECT_TRUE(db.HasKey(std::string("short")));
    // Two bytes are stored where a uint64_t needs eight. HasKey above is true all the same, so a
    // false from ReadRecord does not prove that the key is absent.
    EXPECT_FALSE(db.ReadRecord(std::string("short"), out));

    ASSERT_TRUE(db.EraseRecord(key));
    EXPECT_FALSE(db.HasKey(key));
    EXPECT_FALSE(db.ReadRecord(key, out));
    // Erasing what is absent is no error.
    EXPECT_TRUE(db.EraseRecord(key, true));
}

TEST_F(DbWrapperTest, BatchSizeEstimate)
{
    // Serialised lengths: a byte vector of n bytes (n < 253) takes n + 1.
    struct Case {
        size_t keyBytes;   // serialised key length
        size_t valueBytes; // serialised value length, 0 for an erase
        size_t expected;
    };
    // A write counts one tag byte, two length bytes, the key and the value; an erase counts one
    // tag byte, one length byte and the key. A length above 127 needs a second byte, so {128, 200}
    // gives 3 + 1 + 128 + 1 + 200 = 333.
    const Case cases[] = {
        {1, 1, 5},                // 3 + 1 + 1
        {127, 127, 257},          // both lengths still fit one byte
        {128, 1, 3 + 1 + 128 + 1},
        {1, 128, 3 + 1 + 1 + 128},
        {128, 200, 3 + 1 + 128 + 1 + 200},
        {1, 0, 3},                // erase: 2 + 1
        {127, 0, 129},
        {128, 0, 2 + 1 + 128},
    };
    CLevelDBWrapper db(DbPath(), kCache, true, false, true);
    // Collects the same operations without being cleared, to show that the estimate of a batch is
    // the plain sum of its entries.
    CDBWriteBatch all(db);
    size_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyBytes << "/" << c.valueBytes);
        CDBWriteBatch batch(db);
        // One element fewer than the wanted length, because the vector's own length prefix takes a
        // byte. A length of 1 therefore means an empty vector.
        const Bytes key(c.keyBytes - 1, 'k');
        if (c.valueBytes == 0) {
            batch.Erase(key);
            all.Erase(key);
        } else {
            const Bytes value(c.valueBytes - 1, 'v');
            batch.Write(key, value);
            all.Write(key, value);
        }
        EXPECT_EQ(batch.SizeEstimate(), c.expected);
        total += c.expected;
        // After the last row the total is 1124.
        EXPECT_EQ(all.SizeEstimate(), total);
        batch.Clear();
        // LevelDB's batch keeps a fixed header even when empty; the estimate leaves it out and
        // starts again from zero.
        EXPECT_EQ(batch.SizeEstimate(), 0u);
    }
}

TEST_F(DbWrapperTest, BatchCommitAppliesInOrderAndStaysIntact)
{
    CLevelDBWrapper db(DbPath(), kCache, true, false, true);
    CDBWriteBatch batch(db);
    batch.Write(std::string("a"), int32_t{1});
    batch.Write(std::string("b"), int32_t{2});
    // Entries take effect in the order they were added, so this erase undoes the write of "b"
    // before it. The other way round, "b" would survive.
    batch.Erase(std::string("b"));
    batch.Write(std::string("c"), int32_t{3});
    // Nothing of the batch has been committed yet, so the entry that makes the database non-empty
    // is not one of these.
    EXPECT_FALSE(db.IsDatabaseEmpty()); // the key record is there
    ASSERT_TRUE(db.CommitBatch(batch, false));

    int32_t v = 0;
    EXPECT_TRUE(db.ReadRecord(std::string("a"), v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(db.HasKey(std::string("b")));
    EXPECT_TRUE(db.ReadRecord(std::string("c"), v));
    EXPECT_EQ(v, 3);

    // Committing again replays the same entries: the batch was not emptied.
    ASSERT_TRUE(db.EraseRecord(std::string("a")));
    // "a" was erased in between, so its return can only come from this second commit.
    ASSERT_TRUE(db.CommitBatch(batch, true));
    EXPECT_TRUE(db.ReadRecord(std::string("a"), v));
    EXPECT_EQ(v, 1);

    // A cleared batch commits nothing.
    batch.Clear();
    // Removes the "a" that the second commit brought back; if Clear had left entries behind, the
    // next commit would restore it.
    ASSERT_TRUE(db.EraseRecord(std::string("a")));
    ASSERT_TRUE(db.CommitBatch(batch, false));
    EXPECT_FALSE(db.HasKey(std::string("a")));
}

TEST_F(DbWrapperTest, CursorSeeksAndDecodesTypedKeys)
{
    for (const bool obfuscate : {false, true}) {
        SCOPED_TRACE(obfuscate);
        CLevelDBWrapper db(DbPath(obfuscate ? "o" : "c"), kCache, true, false, obfuscate);
        EXPECT_EQ(db.IsDatabaseEmpty(), !obfuscate); // a new key is a record of its own
        // LevelDB orders keys bytewise and the number is stored low byte first, so key order
        // matches number order only while the numbers fit one byte. 256 is stored as 00 01 00 00
        // and would come before 1, stored as 01 00 00 00.
        for (int32_t i = 0; i < 5; ++i) {
            ASSERT_TRUE(db.WriteRecord(std::make_pair('a', i), std::string(i, 'a')));
            ASSERT_TRUE(db.WriteRecord(std::make_pair('b', i), std::string(i, 'b')));
        }
        // Serialised as 02 01 7a, so it sorts before the 'a' and 'b' records and stays out of
        // their scans.
        ASSERT_TRUE(db.WriteRecord(std::string("\x01" "z", 2), std::string("odd")));

        struct Seek {
            char prefix;
            int32_t from;
            std::vector<int32_t> expected; // numbers read while the prefix matches
        };
        // {'b', 5} lies past the last key, so the cursor is invalid at once. {'0', 0} lands on the
        // first 'a' record, the next key in order, and the prefix check ends the loop.
        const Seek seeks[] = {
            {'a', 0, {0, 1, 2, 3, 4}},
            {'b', 2, {2, 3, 4}},
            {'b', 5, {}},
            {'0', 0, {}}, // no key has this prefix
        };
        for (const Seek& s : seeks) {
            SCOPED_TRACE(s.prefix);
            std::unique_ptr<CLevelDBIterator> it = db.NewCursor();
            it->SeekToKey(std::make_pair(s.prefix, s.from));
            std::vector<int32_t> got;
            for (; it->IsValid(); it->Advance()) {
                std::pair<char, int32_t> k;
                // A seek sets only the starting point. The scan from {'a', 0} would run on into
                // the 'b' records if the prefix were not compared.
                if (!it->ReadKey(k) || k.first != s.prefix) break;
                std::string v;
                ASSERT_TRUE(it->ReadValue(v));
                EXPECT_EQ(v, std::string(k.second, s.prefix));
                // Serialised string: one length byte and the characters.
                EXPECT_EQ(it->ValueSize(), 1u + k.second);
                got.push_back(k.second);
            }
            EXPECT_EQ(got, s.expected);
        }

        // Keys and values that do not fit the types asked for.
        std::unique_ptr<CLevelDBIterator> it = db.NewCursor();
        it->SeekToKey(std::string("\x01" "z", 2));
        ASSERT_TRUE(it->IsValid());
        std::pair<char, uint256> wideKey;
        // The key has three bytes, while a char and a uint256 need 33.
        EXPECT_FALSE(it->ReadKey(wideKey));
        uint64_t wideValue = 0;
        // The stored value is four bytes, a length and "odd", too few for a uint64_t. The cursor
        // keeps its place after a failed decode, so the read as a string that follows succeeds.
        EXPECT_FALSE(it->ReadValue(wideValue));
        std::string v;
        EXPECT_TRUE(it->ReadValue(v));
        EXPECT_EQ(v, "odd");

        // Past the last key.
        it->SeekToKey(std::make_pair('\xff', int32_t{0}));
        // Keys compare as unsigned bytes, so 0xff comes after 'b' and nothing is left to land on.
        EXPECT_FALSE(it->IsValid());
    }
}

TEST_F(DbWrapperTest, EmptyDatabaseHasNoEntries)
{
    CLevelDBWrapper db(DbPath(), kCache, true, false, false);
    EXPECT_TRUE(db.IsDatabaseEmpty());
    std::unique_ptr<CLevelDBIterator> it = db.NewCursor();
    it->SeekToStart();
    EXPECT_FALSE(it->IsValid());
    ASSERT_TRUE(db.WriteRecord('x', 'y'));
    EXPECT_FALSE(db.IsDatabaseEmpty());
    ASSERT_TRUE(db.EraseRecord('x'));
    // Emptiness is judged by live entries: a record written and then erased does not count.
    EXPECT_TRUE(db.IsDatabaseEmpty());
}

TEST_F(DbWrapperTest, InMemoryModeTouchesNoDisk)
{
    const boost::filesystem::path path = DbPath("mem");
    {
        // Wiping is requested as well, and in memory it must neither touch the path nor log a
        // wipe.
        CLevelDBWrapper db(path, kCache, true, true, true);
        ASSERT_TRUE(db.WriteRecord(std::string("k"), std::string("v")));
        std::string v;
        ASSERT_TRUE(db.ReadRecord(std::string("k"), v));
        EXPECT_EQ(v, "v");
    }
    EXPECT_FALSE(std::filesystem::exists(path.string()));
    // Taken before the second wrapper opens, so the checks below concern the first one.
    const std::string log = Log();
    EXPECT_EQ(log.find("Opening LevelDB"), std::string::npos);
    EXPECT_EQ(log.find("Wiping LevelDB"), std::string::npos);
    EXPECT_NE(log.find("Opened LevelDB successfully\n"), std::string::npos);

    // Nothing outlives the wrapper.
    CLevelDBWrapper again(path, kCache, true, false, false);
    EXPECT_TRUE(again.IsDatabaseEmpty());
}

TEST_F(DbWrapperTest, OnDiskOpenWipeAndLock)
{
    // Neither "nested" nor "dir" exists yet; opening the wrapper has to create the parent
    // directories.
    const boost::filesystem::path path = DbPath("nested/dir/db");
    {
        CLevelDBWrapper db(path, kCache);
        ASSERT_TRUE(db.WriteRecord(std::string("k"), std::string("v"), true));
        // A second holder of the same database is refused by LevelDB's lock.
        try {
            // The lock also holds within a single process, and LevelDB reports the refusal as an
            // I/O error.
            CLevelDBWrapper second(path, kCache);
            ADD_FAILURE() << "opened twice";
        } catch (const dbwrapper_error& e) {
            EXPECT_STREQ(e.what(), "Database I/O error");
        }
    }
    EXPECT_NE(Log().find("Opening LevelDB in " + path.string() + "\n"), std::string::npos);
    {
        CLevelDBWrapper db(path, kCache);
        // The refused second open above has left the record intact.
        EXPECT_TRUE(db.HasKey(std::string("k")));
    }
    {
        CLevelDBWrapper db(path, kCache, false, true);
        EXPECT_FALSE(db.HasKey(std::string("k")));
        EXPECT_TRUE(db.IsDatabaseEmpty());
    }
    EXPECT_NE(Log().find("Wiping LevelDB in " + path.string() + "\n"), std::string::npos);
}

TEST_F(DbWrapperTest, ForcedCompactionOnOpen)
{
    const boost::filesystem::path path = DbPath();
    g_argStore.OverrideArg("-forcecompactdb", "1");
    // The override is global, so it is undone on the exception path too; otherwise each later test
    // would compact its databases on opening.
    try {
        CLevelDBWrapper db(path, kCache);
    } catch (...) {
        g_argStore.OverrideArg("-forcecompactdb", "0");
        throw;
    }
    g_argStore.OverrideArg("-forcecompactdb", "0");
    const std::string log = Log();
    const size_t start = log.find("Starting database compaction of " + path.string() + "\n");
    const size_t end = log.find("Finished database compaction of " + path.string() + "\n");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(start, end);

    CLevelDBWrapper db(DbPath("other"), kCache);
    // The option is off again by now, so opening this database must not mention a compaction of
    // it.
    EXPECT_EQ(Log().find("compaction of " + DbPath("other").string()), std::string::npos);
}

TEST_F(DbWrapperTest, RangeSizeAndCompaction)
{
    CLevelDBWrapper db(DbPath(), kCache, false, false, true);
    uint256 lo;
    uint256 hi;
    // All bits set, while lo is zero: together they bound the records under the prefix 'h'.
    hi.SetHexString(std::string(64, 'f'));
    // 100 records of a little over 1000 bytes come to roughly 104 kB, below the 262144-byte write
    // buffer, so no table file is written before the compaction.
    for (int i = 0; i < 100; ++i) {
        uint256 h;
        // The decimal digits are read as hexadecimal, which does no harm: the ids "1000" to "1099"
        // are still distinct.
        h.SetHexString(std::to_string(1000 + i));
        ASSERT_TRUE(db.WriteRecord(std::make_pair('h', h), Bytes(1000, static_cast<unsigned char>(i))));
    }
    // Still in the write buffer: nothing on disk yet.
    EXPECT_EQ(db.EstimateRangeSize(std::make_pair('h', lo), std::make_pair('h', hi)), 0u);
    // Compacting first moves the write buffer into table files, and LevelDB's size estimate covers
    // only data in files.
    db.CompactRangeOfHashKeys(std::make_pair('h', lo), std::make_pair('h', hi));
    // Values are stored uncompressed: at least the 100 kB written.
    EXPECT_GE(db.EstimateRangeSize(std::make_pair('h', lo), std::make_pair('h', hi)), 100000u);
    EXPECT_EQ(db.EstimateRangeSize(std::make_pair('x', lo), std::make_pair('y', lo)), 0u);
    Bytes v;
    uint256 h;
    // The record written for i = 42, whose value is 1000 bytes of 42. Reading it shows that
    // compaction kept the data.
    h.SetHexChars("1042");
    ASSERT_TRUE(db.ReadRecord(std::make_pair('h', h), v));
    EXPECT_EQ(v, Bytes(1000, 42));
}

TEST_F(DbWrapperTest, CorruptBlockIsReported)
{
    const boost::filesystem::path path = DbPath();
    const std::string marker(4000, 'M');
    {
        CLevelDBWrapper db(path, kCache, false, false, false);
        ASSERT_TRUE(db.WriteRecord(std::string("victim"), marker, true));
        // The range from 0x00 to 0xff takes in the victim's key and moves the value out of the
        // write-ahead log into a table file.
        db.CompactRangeOfHashKeys(std::make_pair('\0', uint256()), std::make_pair('\xff', uint256()));
    }
    // Flip one byte of the value inside the table file (stored in clear and
    // uncompressed, so the marker is there as written).
    bool flipped = false;
    for (const auto& entry : std::filesystem::directory_iterator(path.string())) {
        if (entry.path().extension() != ".ldb") continue;
        std::string bytes = ReadWholeFile(entry.path());
        const size_t at = bytes.find(marker);
        if (at == std::string::npos) continue;
        // Offset 100 is well inside the value, so the block's structure stays whole and its
        // checksum is what no longer matches.
        bytes[at + 100] ^= 0x01;
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << bytes;
        flipped = true;
    }
    // Without this check a marker that was not found would leave the file undamaged and the rest
    // of the test without meaning.
    ASSERT_TRUE(flipped);

    // Opening succeeds, since the damaged data block is read only when a record in it is asked
    // for.
    CLevelDBWrapper db(path, kCache, false, false, false);
    std::string v;
    try {
        (void)db.ReadRecord(std::string("victim"), v);
        // A plain false would pass the damaged record off as absent, so ReadRecord has to throw.
        ADD_FAILURE() << "read succeeded";
    } catch (const dbwrapper_error& e) {
        EXPECT_STREQ(e.what(), "Database corrupted");
    }
    EXPECT_NE(Log().find("LevelDB read failure: Corruption"), std::string::npos);

    // A scan meets the same block and must not look like the end of the data.
    std::unique_ptr<CLevelDBIterator> it = db.NewCursor();
    try {
        it->SeekToStart();
        while (it->IsValid()) it->Advance();
        // The iterator becomes invalid at the bad block just as it does after the last key. The
        // wrapper must therefore look at the status, or a caller would take a partial scan for a
        // complete one.
        ADD_FAILURE() << "scan ended quietly";
    } catch (const dbwrapper_error& e) {
        EXPECT_STREQ(e.what(), "Database corrupted");
    }
}

namespace {
// Logv takes a va_list, which can only be built inside a variadic function; this one plays the
// part of LevelDB's own logging call.
void CallLogger(leveldb::Logger& logger, const char* format, ...)
{
    std::va_list ap;
    va_start(ap, format);
    logger.Logv(format, ap);
    va_end(ap);
}
} // namespace

TEST_F(DbWrapperTest, LoggerForwardsLines)
{
    struct Case {
        std::string text;
        std::string logged; // after "leveldb: "
    };
    // A newline is added only where the text has none. The longest text that keeps it is 29998
    // characters, which makes 29999 with the newline.
    const Case cases[] = {
        {"", "\n"},
        {"compacted", "compacted\n"},
        {"ends\n", "ends\n"},
        {std::string(498, 'a'), std::string(498, 'a') + "\n"},
        {std::string(499, 'b'), std::string(499, 'b') + "\n"},
        {std::string(600, 'c'), std::string(600, 'c') + "\n"},
        {std::string(29998, 'd'), std::string(29998, 'd') + "\n"},
        // Cut to 29999 characters; the terminating byte takes the newline's place.
        {std::string(29999, 'e'), std::string(29999, 'e')},
        {std::string(40000, 'f'), std::string(29999, 'f')},
    };
    CCorvynLevelDBLogger logger;
    g_logCategoryMask = static_cast<uint32_t>(LogCategory::LevelDb);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        // The log is reopened and emptied for every case, so that the whole file can be compared
        // with the one line expected.
        TEST_ResetDebugLog();
        // The two longest cases end without a newline, so the line state is set by hand instead of
        // being carried into the next case.
        g_logAtLineStart = true;
        ASSERT_TRUE(OpenDebugLogFile(boost::filesystem::path(m_logPath.string())));
        std::filesystem::resize_file(m_logPath, 0);
        // Passed as an argument to "%s", so that the text itself is not read as a format.
        CallLogger(logger, "%s", c.text.c_str());
        EXPECT_EQ(Log(), "leveldb: " + c.logged);
    }

    // printf-style arguments are formatted.
    TEST_ResetDebugLog();
    ASSERT_TRUE(OpenDebugLogFile(boost::filesystem::path(m_logPath.string())));
    std::filesystem::resize_file(m_logPath, 0);
    CallLogger(logger, "Level-%d table #%llu: %s", 0, 12ULL, "started");
    EXPECT_EQ(Log(), "leveldb: Level-0 table #12: started\n");

    // With the category off nothing is written (other categories on).
    g_logCategoryMask = static_cast<uint32_t>(LogCategory::All) & ~static_cast<uint32_t>(LogCategory::LevelDb);
    std::filesystem::resize_file(m_logPath, 0);
    CallLogger(logger, "%s", "hidden");
    // The file was emptied just before, so one stray character would show.
    EXPECT_EQ(Log(), "");
}

TEST_F(DbWrapperTest, DatabaseDiagnosticsReachTheLog)
{
    const boost::filesystem::path path = DbPath();
    {
        CLevelDBWrapper db(path, kCache);
        ASSERT_TRUE(db.WriteRecord(std::string("k"), std::string("v")));
    }
    // Creating the database with the category off must leave no trace of LevelDB's messages.
    EXPECT_EQ(Log().find("leveldb: "), std::string::npos);
    // Reopening recovers the write-ahead log, which LevelDB reports.
    g_logCategoryMask = static_cast<uint32_t>(LogCategory::LevelDb);
    {
        CLevelDBWrapper db(path, kCache);
        // The record was still in the write-ahead log when the first wrapper closed, so finding it
        // shows that the recovery took place.
        EXPECT_TRUE(db.HasKey(std::string("k")));
    }
    g_logCategoryMask = 0;
    EXPECT_NE(Log().find("leveldb: "), std::string::npos);
    // The diagnostics go to the debug log, not to a LOG file of LevelDB's own.
    EXPECT_FALSE(std::filesystem::exists((m_dir.path() / "db" / "LOG").string()));
}
