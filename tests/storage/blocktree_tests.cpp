/*
 * Checks the bytes CBlockTreeDB stores and what it gives back when it reads them, with LevelDB
 * itself as the independent witness. The fixture keeps at most one CBlockTreeDB open on the test's
 * data directory; its raw helpers close that object first and then read or plant records directly.
 * Layout tests compare stored bytes with hand-written hex. Load tests build headers whose ids are
 * real hashes, store them, reopen the database and collect the entries in a model map through a
 * callback. Failure tests plant damaged records and check the return value and, for the index
 * load, the exact log text.
 */
#include <storage/txdb_blocktree.h>

#include <primitives/streams.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <util/logging.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/thread/thread.hpp>
#include <leveldb/db.h>

#include "common/node_files.h"
#include "common/test_util.h"
#include "storage_fixture.h"

namespace {

constexpr size_t kCache = 1 << 20;

using RawEntries = std::map<std::string, std::string>;

// Turns raw bytes into hex text, so that a failed comparison prints something readable. The size
// is passed along, so zero bytes inside the string do not end it.
std::string Hex(const std::string& s)
{
    return yelt_test::ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The inverse of Hex, used for keys and values written by hand. Building the string from a range
// keeps embedded zero bytes: "6600000000" becomes five bytes.
std::string Bytes(const std::string& hex)
{
    const std::vector<uint8_t> b = yelt_test::FromHex(hex);
    return std::string(b.begin(), b.end());
}

// The count is in bytes, not characters: Repeat("11", 32) gives 64 hex digits, the text of one
// 32-byte hash.
std::string Repeat(const char* hexByte, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += hexByte;
    return out;
}

// A hash with the same value in all its bytes reads alike in either byte order, so the expected
// hex does not depend on how a uint256 is printed.
uint256 Filled(unsigned char b)
{
    uint256 v;
    std::memset(v.begin(), b, v.size());
    return v;
}

// A file that is missing or empty gives an empty string, not an error. Binary mode keeps line ends
// as they are on disk, which the exact log comparisons rely on.
std::string ReadWholeFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A data directory and a debug log of its own for every test; the database
// sits in <datadir>/blocks/index (the main network has no subdirectory).
class BlockTreeTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its log.
    void SetUp() override
    {
        SelectBaseChainParams("main");
        m_files.UseDataDir();
        ASSERT_TRUE(m_files.OpenLog());
    }
    void TearDown() override
    {
        // The database is closed before the file set-up is undone, so no handle into the index
        // directory is still open at that point.
        m_db.reset();
        m_files.Restore();
    }

    // Reads the whole log again at each call. Tests that want the lines of one operation take the
    // size before it and compare the text from that offset on.
    std::string Log() const { return ReadWholeFile(m_files.LogPath()); }
    std::string IndexPath() const { return (m_files.DataDir() / "blocks" / "index").string(); }

    // Opens the on-disk database, replacing the one that was open; wipe starts it empty. The
    // reference returned is valid until the next Open, Close, Raw or PutRaw, since all of them
    // destroy the object behind it.
    CBlockTreeDB& Open(bool wipe = false)
    {
        // LevelDB locks its directory while open. The assignment below builds the new object
        // before it frees the old one, so without this reset the second open would meet the lock
        // of the first.
        m_db.reset();
        m_db = std::make_unique<CBlockTreeDB>(kCache, false, wipe);
        return *m_db;
    }
    void Close() { m_db.reset(); }

    // Every stored key and value, read with LevelDB alone (closes the database).
    RawEntries Raw()
    {
        Close();
        leveldb::DB* db = nullptr;
        // Default options do not create a missing database, so a wrong path or a write that never
        // reached the disk fails here instead of passing as an empty result.
        EXPECT_TRUE(leveldb::DB::Open(leveldb::Options(), IndexPath(), &db).ok());
        std::unique_ptr<leveldb::DB> owned(db);
        RawEntries out;
        // The failure is already recorded by the expectation above; returning early avoids calling
        // through a null pointer.
        if (!owned) return out;
        // Declared after the database owner, so it is destroyed first: LevelDB requires iterators
        // to be gone before their database is deleted.
        std::unique_ptr<leveldb::Iterator> it(owned->NewIterator(leveldb::ReadOptions()));
        for (it->SeekToFirst(); it->Valid(); it->Next()) out[it->key().ToString()] = it->value().ToString();
        return out;
    }

    // Puts records with LevelDB alone (closes the database).
    void PutRaw(const RawEntries& entries)
    {
        Close();
        // LevelDB creates just the last directory of a path, so the parents have to exist before
        // the open below.
        std::filesystem::create_directories(IndexPath());
        leveldb::DB* db = nullptr;
        leveldb::Options opts;
        opts.create_if_missing = true;
        // A failed ASSERT in a helper leaves the helper and not the test that called it; the test
        // goes on, with the failure recorded. The same holds for the writes below.
        ASSERT_TRUE(leveldb::DB::Open(opts, IndexPath(), &db).ok());
        std::unique_ptr<leveldb::DB> owned(db);
        for (const auto& e : entries) ASSERT_TRUE(owned->Put(leveldb::WriteOptions(), e.first, e.second).ok());
    }

    yelt_test::NodeFiles m_files;
    std::unique_ptr<CBlockTreeDB> m_db;
};

// The block index map as the chain state keeps it: entries owned by the map,
// none for the zero id, a new entry's height word set from the height.
struct IndexModel {
    std::map<uint256, std::unique_ptr<CBlockIndex>> entries;
    // Each request in order, including those for the zero id and for ids already known, so tests
    // can count what the loader asked for.
    std::vector<std::pair<uint256, int32_t>> calls;

    CBlockIndex* Insert(const uint256& id, int32_t height)
    {
        // Recorded before the early returns, so requests that create nothing are counted too.
        calls.emplace_back(id, height);
        if (id.IsZero()) return nullptr;
        auto it = entries.find(id);
        // A known id gives back the same entry and ignores the height. This lets a record and its
        // children arrive in any order: whichever asks first creates the entry, and the others
        // share it.
        if (it != entries.end()) return it->second.get();
        auto entry = std::make_unique<CBlockIndex>();
        // A negative height is stored as 0, since the cast would turn -1 into 0xffffffff; height 7
        // gives 7.
        entry->nNonce = static_cast<uint32_t>(height < 0 ? 0 : height);
        CBlockIndex* raw = entry.get();
        // The raw pointer was taken before ownership moves into the map. The address of the key
        // stays valid as the map grows, because std::map nodes do not move.
        raw->phashBlock = &entries.emplace(id, std::move(entry)).first->first;
        return raw;
    }
    BlockIndexInserter Inserter()
    {
        // The callable holds a pointer to this model, so the model must outlive it and must not be
        // moved while it is in use.
        return [this](const uint256& id, int32_t height) { return Insert(id, height); };
    }
};

// Index entries with real ids: each header's CryptoNote part is linked to
// its classic fields, so GetHash gives the Keccak id the loader recomputes.
struct TreeBuilder {
    std::map<uint256, std::unique_ptr<CBlockIndex>> entries;

    // Adds one entry below parent, or a genesis entry when parent is null. The salt varies the
    // other fields: salt 2 gives file 2, block position 2008, undo position 1008 and three
    // transactions. Children of one parent need different salts, because equal headers hash to one
    // id and the map keeps one entry per id.
    CBlockIndex* Add(CBlockIndex* parent, uint32_t status, uint32_t salt)
    {
        CBlockHeader h;
        h.nVersion = 0x20000000 + static_cast<int32_t>(salt);
        h.hashPrevBlock = parent ? *parent->phashBlock : uint256();
        h.hashMerkleRoot = Filled(static_cast<unsigned char>(0x10 + salt));
        h.nTime = 1600000000u + 600u * salt;
        h.nBits = 0x1e0fffff;
        // The height word repeats the height that the index entry gets below: 0 for a genesis
        // entry, else the parent's height plus one.
        h.nNonce = parent ? static_cast<uint32_t>(parent->nHeight + 1) : 0;
        h.hashOVC = Filled(static_cast<unsigned char>(0x80 + salt));
        h.cnHeader.major_version = 10;
        h.cnHeader.minor_version = static_cast<uint8_t>(salt);
        h.cnHeader.timestamp = h.nTime;
        // This comes after the classic fields are set because the link is derived from them.
        // Changing one of those fields later would leave a link that no longer matches.
        h.cnHeader.prev_hash = h.GetLinkHash();
        h.cnHeader.nonce = 0x01020304u * salt;
        h.cnHeader.merkle_root = Filled(static_cast<unsigned char>(0xc0 + salt));
        h.cnHeader.num_txes = salt + 1;

        auto e = std::make_unique<CBlockIndex>();
        e->pprev = parent;
        e->nHeight = parent ? parent->nHeight + 1 : 0;
        e->nStatus = status;
        e->nTx = salt + 1;
        e->nFile = static_cast<int32_t>(salt % 3);
        // Set whatever the status says, so an entry without data bits still holds values that must
        // not come back from the database.
        e->nDataPos = 1000 * salt + 8;
        e->nUndoPos = 500 * salt + 8;
        e->nVersion = h.nVersion;
        e->hashMerkleRoot = h.hashMerkleRoot;
        e->nTime = h.nTime;
        e->nBits = h.nBits;
        e->nNonce = h.nNonce;
        e->hashOVC = h.hashOVC;
        e->cnHeader = h.cnHeader;
        CBlockIndex* raw = e.get();
        // The map key is the computed id, and phashBlock points at that key. Node addresses in a
        // std::map are stable, so earlier entries and their children stay linked as more are
        // added.
        raw->phashBlock = &entries.emplace(h.GetHash(), std::move(e)).first->first;
        return raw;
    }

    // The order is that of the ids and not of the heights, so a child may come before its parent.
    // The pointers belong to this builder, which must stay alive while they are used.
    std::vector<const CBlockIndex*> All() const
    {
        std::vector<const CBlockIndex*> out;
        for (const auto& e : entries) out.push_back(e.second.get());
        return out;
    }
};

// Comparing field by field without stopping reports all the differences of a header at once.
void ExpectSameCryptoNote(const CCryptoNoteHeader& a, const CCryptoNoteHeader& b)
{
    EXPECT_EQ(a.major_version, b.major_version);
    EXPECT_EQ(a.minor_version, b.minor_version);
    EXPECT_EQ(a.timestamp, b.timestamp);
    EXPECT_EQ(a.prev_hash, b.prev_hash);
    EXPECT_EQ(a.nonce, b.nonce);
    EXPECT_EQ(a.merkle_root, b.merkle_root);
    EXPECT_EQ(a.num_txes, b.num_txes);
}

// The fixed record of the layout tests: height 300, two transactions, file 1,
// block at 0x12345, undo at 200.
CBlockIndex LayoutEntry(const uint256* id, CBlockIndex* parent, uint32_t status)
{
    CBlockIndex e;
    e.phashBlock = id;
    e.pprev = parent;
    e.nHeight = 300;
    e.nStatus = status;
    e.nTx = 2;
    e.nFile = 1;
    e.nDataPos = 0x12345;
    e.nUndoPos = 200;
    e.nVersion = 0x20000000;
    e.hashMerkleRoot = Filled(0x22);
    e.nTime = 1600000000;
    e.nBits = 0x1d00ffff;
    e.nNonce = 300;
    e.hashOVC = Filled(0x33);
    e.cnHeader.major_version = 12;
    e.cnHeader.minor_version = 0;
    e.cnHeader.timestamp = 1600000000;
    e.cnHeader.prev_hash = Filled(0x44);
    e.cnHeader.nonce = 0xdeadbeef;
    e.cnHeader.merkle_root = Filled(0x55);
    e.cnHeader.num_txes = 2;
    return e;
}

// The bytes after the VarInt part of a LayoutEntry record whose parent id is
// all 0x11: the classic fields little-endian, hashOVC, then the CryptoNote
// blob of 76 bytes with its length (CryptoNote varints: 12, 0, 1600000000 as
// 80 a0 f8 fa 05, and 2).
const std::string kLayoutTail = "00000020" + Repeat("11", 32) + Repeat("22", 32) + "00105e5f" + "ffff001d" +
                                "2c010000" + Repeat("33", 32) + "4c" + "0c" + "00" + "80a0f8fa05" +
                                Repeat("44", 32) + "efbeadde" + Repeat("55", 32) + "02";

} // namespace

// Record keys and values byte for byte, as LevelDB holds them. The VarInts
// are the MSB-first form with every group but the last stored minus one:
// 160800 = 88 e7 20, 300 = 81 2c, 0x12345 = 83 c5 45, 200 = 80 48.
TEST_F(BlockTreeTest, IndexRecordLayoutFollowsTheStatusBits)
{
    struct Case {
        const char* name;
        uint32_t status;
        const char* positions; // hex of the optional VarInt fields
    };
    const Case cases[] = {
        {"no data", BLOCK_VALID_LINKED, ""},
        {"data only", BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA, "01" "83c545"},
        {"undo only", BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_UNDO_DATA, "01" "8048"},
        {"data and undo", BLOCK_VALID_CONNECTED | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA, "01" "83c545" "8048"},
    };
    const uint256 parentId = Filled(0x11);
    const uint256 id = Filled(0x66);
    CBlockIndex parent;
    parent.phashBlock = &parentId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CBlockIndex e = LayoutEntry(&id, &parent, c.status);
        // All cases write under the same key, so each starts from a wiped database and cannot pass
        // on the record of the case before it.
        ASSERT_TRUE(Open(true).WriteIndexBatch({}, 0, {&e}));
        const RawEntries raw = Raw();
        // An index key is the byte 62, the letter b, followed by the 32 id bytes.
        const std::string key = Bytes("62" + Repeat("66", 32));
        ASSERT_EQ(raw.count(key), 1u);
        std::ostringstream status;
        status << std::hex;
        // Two padded hex digits equal the VarInt form as long as the status is below 128, where a
        // VarInt is its single byte. A case with a larger status would need the real encoding
        // here.
        status.width(2);
        status.fill('0');
        status << c.status;
        EXPECT_EQ(Hex(raw.at(key)), "88e720" "812c" + status.str() + "02" + c.positions + kLayoutTail);
    }
}

// Every VarInt field of an index record at the encoding's boundaries,
// against the model of the encoding written in the test fixture.
TEST(BlockIndexRecordForm, VarIntFieldsAtTheirBoundaries)
{
    // The length changes between neighbours: 127 is the last one-byte value, 16511 the last of two
    // bytes and 2113663 the last of three. The groups are stored minus one, so two bytes reach
    // (127 + 1) * 128 + 127 = 16511. The largest edge still fits the signed height and file
    // fields.
    const uint32_t edges[] = {0, 127, 128, 16511, 16512, 2113663, 2113664, 0x7fffffff};
    const uint256 parentId = Filled(0x11);
    const uint256 id = Filled(0x66);
    CBlockIndex parent;
    parent.phashBlock = &parentId;
    for (uint32_t a : edges) {
        SCOPED_TRACE(a);
        // Both data bits are forced on so that the file number and the two positions are written
        // at all. The status under test is therefore the edge with these bits added, and the
        // expected string adds them in the same way.
        CBlockIndex e = LayoutEntry(&id, &parent, a | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA);
        e.nHeight = static_cast<int32_t>(a);
        e.nTx = a;
        e.nFile = static_cast<int32_t>(a);
        e.nDataPos = a;
        e.nUndoPos = a;
        CDataStream ss(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        ss << CBlockIndexRecord(e);
        const std::string v = storage_test::ModelVarInt(a);
        // The order is client version, height, status, transaction count, file, block position,
        // undo position, then the fixed tail. The stream is compared before it is read back,
        // because reading consumes it.
        EXPECT_EQ(Hex(ss.str()), storage_test::ModelVarInt(CLIENT_VERSION_NUMBER) + v +
                                     storage_test::ModelVarInt(a | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA) + v + v + v +
                                     v + kLayoutTail);
        CBlockIndexRecord back;
        ss >> back;
        // Nothing may be left over, which shows that reader and writer agree on the length as well
        // as on the values.
        EXPECT_TRUE(ss.empty());
        EXPECT_EQ(back.nHeight, e.nHeight);
        EXPECT_EQ(back.nTx, a);
        EXPECT_EQ(back.nFile, e.nFile);
        EXPECT_EQ(back.nDataPos, a);
        EXPECT_EQ(back.nUndoPos, a);
        EXPECT_TRUE(back.fCryptoNoteWhole);
    }
}

TEST_F(BlockTreeTest, GenesisRecordHasAZeroParentId)
{
    const uint256 id = Filled(0x66);
    const CBlockIndex e = LayoutEntry(&id, nullptr, BLOCK_VALID_LINKED);
    ASSERT_TRUE(Open().WriteIndexBatch({}, 0, {&e}));
    // Raw closes the database, which also makes sure that the value comes from disk and not from
    // an object still in memory.
    const std::string value = Raw().at(Bytes("62" + Repeat("66", 32)));
    // Version (3 bytes), height (2), status, count, nVersion, then the parent id.
    EXPECT_EQ(Hex(value.substr(7 + 4, 32)), Repeat("00", 32));
}

TEST_F(BlockTreeTest, HashingModeLeavesOutTheClientVersion)
{
    const uint256 parentId = Filled(0x11);
    const uint256 id = Filled(0x66);
    CBlockIndex parent;
    parent.phashBlock = &parentId;
    const CBlockIndexRecord record(LayoutEntry(&id, &parent, BLOCK_VALID_LINKED));
    // The two streams differ in their type alone and carry the same version number, so the type
    // decides whether the leading 88 e7 20 is written.
    CDataStream disk(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    disk << record;
    CDataStream hashing(SER_TYPE_HASH, CLIENT_VERSION_NUMBER);
    hashing << record;
    EXPECT_EQ(Hex(disk.str()), "88e720" "812c" "02" "02" + kLayoutTail);
    EXPECT_EQ(Hex(hashing.str()), "812c" "02" "02" + kLayoutTail);
}

// Every other record kind, and nothing else in the database: no obfuscation
// key is created.
TEST_F(BlockTreeTest, OtherRecordLayouts)
{
    CBlockTreeDB& db = Open();
    CBlockFileInfo info;
    info.nBlockCount = 2;
    info.nBlkBytes = 0x12345;
    info.nRevBytes = 200;
    // 127 and 128 lie on the two sides of the step from one to two VarInt bytes.
    info.nFirstHeight = 127;
    info.nLastHeight = 128;
    info.nFirstTime = 1600000000;
    // One more than 32 bits can hold, so a time field narrowed on its way to the record would be
    // stored as 0.
    info.nLastTime = 0x100000000ull;
    // File numbers in keys are four bytes, little-endian: 3 becomes 03000000 and 0x01020304
    // becomes 04030201. The second value is a default file record, seven VarInts of zero.
    ASSERT_TRUE(db.WriteIndexBatch({{3, info}, {0x01020304, CBlockFileInfo()}}, 7, {}));
    ASSERT_TRUE(db.SetReindexingFlag(true));
    ASSERT_TRUE(db.WriteNamedFlag("txindex", true));
    ASSERT_TRUE(db.WriteNamedFlag("prunedblockfiles", false));
    ASSERT_TRUE(db.WriteTxPositions({{Filled(0xab), CTxDiskPos(CBlockDiskPos(5, 300), 128)}}));

    // VarInts: 127 = 7f, 128 = 80 00, 1600000000 = 84 f9 f7 9f 00,
    // 2^32 = 8e fe fe ff 00.
    const RawEntries expected = {
        {Bytes("66" "03000000"), Bytes("02" "83c545" "8048" "7f" "8000" "84f9f79f00" "8efefeff00")},
        {Bytes("66" "04030201"), Bytes("00000000000000")},
        {Bytes("6c"), Bytes("07000000")},
        {Bytes("52"), Bytes("31")},
        {Bytes("46" "07") + "txindex", Bytes("31")},
        {Bytes("46" "10") + "prunedblockfiles", Bytes("30")},
        {Bytes("74" + Repeat("ab", 32)), Bytes("05" "812c" "8000")},
    };
    const RawEntries raw = Raw();
    // Together with the lookups below, the equal count rules out extra records.
    EXPECT_EQ(raw.size(), expected.size());
    for (const auto& e : expected) {
        SCOPED_TRACE(Hex(e.first));
        ASSERT_EQ(raw.count(e.first), 1u);
        EXPECT_EQ(Hex(raw.at(e.first)), Hex(e.second));
    }
}

// A tree with a fork and every status combination survives a restart: the
// entries come back under their computed ids, linked to their parents, with
// the fields that were stored; positions without their status bits are 0.
TEST_F(BlockTreeTest, LoadRebuildsLinkedEntries)
{
    TreeBuilder tree;
    // The tree is genesis, a1, then two branches from a1: a2 with one child, and b2 with one
    // child. The last argument is the salt, different for each entry.
    CBlockIndex* genesis = tree.Add(nullptr, BLOCK_VALID_CONNECTED | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA, 0);
    CBlockIndex* a1 = tree.Add(genesis, BLOCK_VALID_CONNECTED | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA, 1);
    CBlockIndex* a2 = tree.Add(a1, BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA | BLOCK_WITNESS_VALIDATED, 2);
    tree.Add(a2, BLOCK_VALID_LINKED, 3);
    CBlockIndex* b2 = tree.Add(a1, BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_UNDO_DATA | BLOCK_FAILED_VALID, 4);
    tree.Add(b2, BLOCK_VALID_LINKED | BLOCK_FAILED_ANCESTOR, 5);

    CBlockFileInfo info;
    info.nBlockCount = 6;
    // The entries are handed over in id order. Reopening below then reads them from disk, with no
    // pointer of the builder involved in the result.
    ASSERT_TRUE(Open().WriteIndexBatch({{0, info}}, 0, tree.All()));
    Close();

    IndexModel model;
    ASSERT_TRUE(Open().LoadBlockIndexGuts(Consensus::Params(), model.Inserter()));
    ASSERT_EQ(model.entries.size(), tree.entries.size());
    // Looking up by the builder's id also checks that the loader files each entry under the hash
    // of its header.
    for (const auto& [id, want] : tree.entries) {
        SCOPED_TRACE(id.HexText());
        ASSERT_EQ(model.entries.count(id), 1u);
        const CBlockIndex& got = *model.entries.at(id);
        if (want->pprev == nullptr) {
            EXPECT_EQ(got.pprev, nullptr);
        } else {
            ASSERT_NE(got.pprev, nullptr);
            EXPECT_EQ(*got.pprev->phashBlock, *want->pprev->phashBlock);
        }
        EXPECT_EQ(got.nHeight, want->nHeight);
        EXPECT_EQ(got.nStatus, want->nStatus);
        EXPECT_EQ(got.nTx, want->nTx);
        const bool anyData = want->nStatus & (BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA);
        // The file number is stored if either bit is set, the positions each under their own bit.
        // The entry with salt 5 has neither: it held file 2 and positions 5008 and 2508, and all
        // three come back as 0.
        EXPECT_EQ(got.nFile, anyData ? want->nFile : 0);
        EXPECT_EQ(got.nDataPos, (want->nStatus & BLOCK_HAVE_DATA) ? want->nDataPos : 0u);
        EXPECT_EQ(got.nUndoPos, (want->nStatus & BLOCK_HAVE_UNDO_DATA) ? want->nUndoPos : 0u);
        EXPECT_EQ(got.nVersion, want->nVersion);
        EXPECT_EQ(got.hashMerkleRoot, want->hashMerkleRoot);
        EXPECT_EQ(got.nTime, want->nTime);
        EXPECT_EQ(got.nBits, want->nBits);
        EXPECT_EQ(got.nNonce, want->nNonce);
        EXPECT_EQ(got.hashOVC, want->hashOVC);
        ExpectSameCryptoNote(got.cnHeader, want->cnHeader);
    }
    // The genesis parent is asked for with the zero id at height -1.
    EXPECT_EQ(std::count(model.calls.begin(), model.calls.end(), std::make_pair(uint256(), -1)), 1);
    // Each record asks for two entries, its own and its parent's, so the six records make twelve
    // requests.
    EXPECT_EQ(model.calls.size(), 2 * tree.entries.size());
}

TEST_F(BlockTreeTest, EmptyIndexRangeLoadsNothing)
{
    struct Case {
        const char* name;
        RawEntries records;
    };
    const Case cases[] = {
        {"empty database", {}},
        // Keys on both sides of the 'b' range.
        {"other records only",
         {{Bytes("46" "07") + "txindex", Bytes("31")},
          {Bytes("52"), Bytes("31")},
          {Bytes("66" "00000000"), Bytes("00000000000000")},
          {Bytes("6c"), Bytes("00000000")},
          {Bytes("74" + Repeat("ab", 32)), Bytes("000000")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes what the previous case left. PutRaw closes this database again before it writes.
        Open(true);
        PutRaw(c.records);
        IndexModel model;
        EXPECT_TRUE(Open().LoadBlockIndexGuts(Consensus::Params(), model.Inserter()));
        EXPECT_TRUE(model.calls.empty());
    }
    // One check after the loop covers both cases, since they share the log of this test.
    EXPECT_EQ(Log().find("ERROR"), std::string::npos);
}

// The scan ends at the first key of another prefix, even with good records
// right behind it.
TEST_F(BlockTreeTest, LoadStopsAtTheEndOfTheIndexRange)
{
    TreeBuilder tree;
    const CBlockIndex* genesis = tree.Add(nullptr, BLOCK_VALID_LINKED, 0);
    CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    value << CBlockIndexRecord(*genesis);
    const std::string idHex = Hex(std::string(genesis->phashBlock->begin(), genesis->phashBlock->end()));
    // The first key has the prefix 62 and the second 63, so in LevelDB's byte order the second
    // follows directly after the index range.
    PutRaw({{Bytes("62" + idHex), value.str()}, {Bytes("63" + Repeat("00", 32)), value.str()}});
    IndexModel model;
    ASSERT_TRUE(Open().LoadBlockIndexGuts(Consensus::Params(), model.Inserter()));
    // One request is for the genesis id and one for its zero parent. A scan running on into the 63
    // record would fail on its key or ask for more.
    EXPECT_EQ(model.calls.size(), 2u);
}

// A record that cannot be trusted fails the load, so that start-up offers a
// reindex, instead of indexing a block under a wrong id: its key must be the
// id its header hashes to, and its CryptoNote part must parse to the end.
TEST_F(BlockTreeTest, CorruptIndexRecordFailsTheLoad)
{
    TreeBuilder tree;
    const CBlockIndex* genesis = tree.Add(nullptr, BLOCK_VALID_LINKED, 0);
    // At this point the map holds the genesis entry alone, so begin() is that entry, here as the
    // non-const pointer Add takes.
    const CBlockIndex* child = tree.Add(tree.entries.begin()->second.get(), BLOCK_VALID_LINKED, 1);
    const std::string genesisKey = "62" + Hex(std::string(genesis->phashBlock->begin(), genesis->phashBlock->end()));
    const std::string childKey = "62" + Hex(std::string(child->phashBlock->begin(), child->phashBlock->end()));
    CDataStream good(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    good << CBlockIndexRecord(*genesis);
    const std::string goodHex = Hex(good.str());
    CDataStream childValue(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    childValue << CBlockIndexRecord(*child);
    const std::string childHex = Hex(childValue.str());
    // The child's record ends in its 76-byte blob, after the length 4c.
    const size_t blobAt = childHex.size() - 2 * 76;
    ASSERT_EQ(childHex.substr(blobAt - 2, 2), "4c");
    const std::string childFixed = childHex.substr(0, blobAt - 2);
    const std::string childBlob = childHex.substr(blobAt);
    // Major and minor version, the 5-byte timestamp and prev_hash: 39 bytes.
    const std::string cutBlob = childBlob.substr(0, 2 * 39);

    struct Case {
        const char* name;
        std::string keyHex;
        std::string valueHex;
        std::string error;
    };
    const std::string other = "62" + Repeat("f1", 32);
    // The blob lengths are adjusted with the contents: 27 is 39 for the cut blob and 4d is 77 for
    // the extended one. The outer record therefore decodes in full, and the fault is found in the
    // CryptoNote parse rather than as a short read.
    const Case cases[] = {
        {"CryptoNote part cut after prev_hash", childKey, childFixed + "27" + cutBlob,
         "ERROR: LoadBlockIndexGuts: malformed CryptoNote header in record " + child->phashBlock->HexText() + "\n"},
        {"CryptoNote part with a byte left over", childKey, childFixed + "4d" + childBlob + "00",
         "ERROR: LoadBlockIndexGuts: malformed CryptoNote header in record " + child->phashBlock->HexText() + "\n"},
        {"key differs from the id", other, childHex,
         "ERROR: LoadBlockIndexGuts: record " + uint256S(Repeat("f1", 32)).HexText() + " holds block " +
             child->phashBlock->HexText() + "\n"},
        {"key one byte short", "62" + Repeat("f2", 31), childHex, "ERROR: LoadBlockIndexGuts: undecodable index key\n"},
        {"key one byte long", other + "00", childHex, "ERROR: LoadBlockIndexGuts: undecodable index key\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(true);
        PutRaw({{Bytes(genesisKey), good.str()}, {Bytes(c.keyHex), Bytes(c.valueHex)}});
        CBlockTreeDB& db = Open();
        // Taken after the open, so lines logged by opening the database stay out of the
        // comparison. The text from here on must equal the error exactly, which also rules out a
        // second message.
        const size_t logBefore = Log().size();
        IndexModel model;
        EXPECT_FALSE(db.LoadBlockIndexGuts(Consensus::Params(), model.Inserter()));
        // Whatever the key order made of the genesis record, the child must not have been entered
        // under its computed id.
        EXPECT_EQ(model.entries.count(*child->phashBlock), 0u);
        EXPECT_EQ(Log().substr(logBefore), c.error);
    }
    // The same two records, well formed, load.
    Open(true);
    PutRaw({{Bytes(genesisKey), good.str()}, {Bytes(childKey), childValue.str()}});
    IndexModel model;
    EXPECT_TRUE(Open().LoadBlockIndexGuts(Consensus::Params(), model.Inserter()));
    EXPECT_EQ(model.entries.size(), 2u);
}

// Where the field-by-field parse stops, and that the fields from there on
// keep what they held.
TEST(CryptoNoteFieldParse, StopsAtTheFirstBadField)
{
    const std::string whole = "0c" "01" "80a0f8fa05" + Repeat("44", 32) + "efbeadde" + Repeat("55", 32) + "02";
    struct Case {
        const char* name;
        std::string hex;
        int fields;
    };
    // The varints here have the low group first. 80 02 is 2 * 128 = 256, one too many for 8 bits,
    // and 80 00 spells 0 in two bytes where one would do. Nine ff bytes fill 63 bits, so a
    // following 02 needs a 65th. A last byte with its high bit set, as 81, is cut off because
    // another must follow.
    const Case cases[] = {
        {"empty", "", 0},
        {"major over 8 bits", "8002", 0},
        {"major not shortest", "8000", 0},
        {"minor cut off", "0c" "81", 1},
        {"timestamp cut off", "0c" "01" "80a0f8", 2},
        {"timestamp over 64 bits", "0c" "01" + Repeat("ff", 9) + "02", 2},
        {"prev_hash short", "0c" "01" "80a0f8fa05" + Repeat("44", 31), 3},
        {"ends after prev_hash", "0c" "01" "80a0f8fa05" + Repeat("44", 32), 4},
        {"nonce short", "0c" "01" "80a0f8fa05" + Repeat("44", 32) + "efbead", 4},
        {"merkle root short", "0c" "01" "80a0f8fa05" + Repeat("44", 32) + "efbeadde" + Repeat("55", 31), 5},
        {"count missing", "0c" "01" "80a0f8fa05" + Repeat("44", 32) + "efbeadde" + Repeat("55", 32), 6},
        {"whole", whole, 7},
        {"trailing bytes ignored", whole + "ffff", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = yelt_test::FromHex(c.hex);
        CCryptoNoteHeader cn;
        // These starting values differ from those in the test data, so a field that was not
        // reached can be told from one that was parsed.
        cn.major_version = 0xa1;
        cn.minor_version = 0xa2;
        cn.timestamp = 0xa3;
        cn.prev_hash = Filled(0xa4);
        cn.nonce = 0xa5;
        cn.merkle_root = Filled(0xa6);
        cn.num_txes = 0xa7;
        EXPECT_EQ(ParseCryptoNoteFieldsUntilBad(data.data(), data.size(), cn), c.fields);
        // The count is also the index of the first field not filled: with 4, the versions, the
        // timestamp and prev_hash are new, while the nonce, the merkle root and the transaction
        // count keep their starting values.
        EXPECT_EQ(cn.major_version, c.fields > 0 ? 12 : 0xa1);
        EXPECT_EQ(cn.minor_version, c.fields > 1 ? 1 : 0xa2);
        EXPECT_EQ(cn.timestamp, c.fields > 2 ? 1600000000u : 0xa3u);
        EXPECT_EQ(cn.prev_hash, c.fields > 3 ? Filled(0x44) : Filled(0xa4));
        EXPECT_EQ(cn.nonce, c.fields > 4 ? 0xdeadbeefu : 0xa5u);
        EXPECT_EQ(cn.merkle_root, c.fields > 5 ? Filled(0x55) : Filled(0xa6));
        EXPECT_EQ(cn.num_txes, c.fields > 6 ? 2u : 0xa7u);
    }
}

// A record that does not decode ends the load with false and the error line;
// the records before it are loaded.
TEST_F(BlockTreeTest, UndecodableRecordFailsTheLoad)
{
    TreeBuilder tree;
    const CBlockIndex* genesis = tree.Add(nullptr, BLOCK_VALID_LINKED, 0);
    CDataStream good(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    good << CBlockIndexRecord(*genesis);
    const std::string goodHex = Hex(good.str());
    struct Case {
        const char* name;
        std::string hex;
    };
    // The genesis record has 6 bytes of VarInts (version 3, height, status and count 1 each) and
    // 112 of classic fields, so the blob length stands at byte 118. Character 8 is the first after
    // the version and height, which lets the height be swapped for 2^32, 8e fe fe ff 00. In the
    // short record, status 08 announces a data block, but nothing follows the count.
    const Case cases[] = {
        {"empty value", ""},
        {"cut in the classic fields", goodHex.substr(0, 2 * 40)},
        {"cut in the CryptoNote blob", goodHex.substr(0, goodHex.size() - 2)},
        {"height beyond 32 bits", "88e720" "8efefeff00" + goodHex.substr(8)},
        {"position of a data block missing", "88e720" "00" "08" "00"},
        {"blob length far beyond the data", goodHex.substr(0, 2 * 118) + "fe00000002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(true);
        const std::string goodKey = "62" + Hex(std::string(genesis->phashBlock->begin(), genesis->phashBlock->end()));
        // A key of ff bytes sorts last, so the good record is read first and the test can expect
        // it in the model although the load fails.
        PutRaw({{Bytes(goodKey), good.str()}, {Bytes("62" + Repeat("ff", 32)), Bytes(c.hex)}});
        CBlockTreeDB& db = Open();
        // The offset excludes what the opening itself may have logged.
        const size_t logBefore = Log().size();
        IndexModel model;
        EXPECT_FALSE(db.LoadBlockIndexGuts(Consensus::Params(), model.Inserter()));
        EXPECT_EQ(model.entries.count(*genesis->phashBlock), 1u);
        EXPECT_EQ(Log().substr(logBefore), "ERROR: LoadBlockIndexGuts: failed to read value\n");
    }
}

TEST_F(BlockTreeTest, LoadIsAnInterruptionPoint)
{
    TreeBuilder tree;
    const CBlockIndex* genesis = tree.Add(nullptr, BLOCK_VALID_LINKED, 0);
    ASSERT_TRUE(Open().WriteIndexBatch({}, 0, {genesis}));

    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    bool interrupted = false;
    size_t calls = 0;
    // The thread uses the database through the fixture, and the test does not touch it until the
    // join.
    boost::thread worker([&] {
        started.wait(); // not an interruption point: the request stays pending
        IndexModel model;
        try {
            (void)m_db->LoadBlockIndexGuts(Consensus::Params(), model.Inserter());
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
        calls = model.calls.size();
    });
    // The request is made while the thread can do no more than wait on the future, so it is
    // already pending when the load begins. Releasing the thread first would let a short load
    // finish before the request arrives.
    worker.interrupt();
    go.set_value();
    // The results are plain variables written by the worker; the join makes reading them here well
    // defined.
    worker.join();
    EXPECT_TRUE(interrupted);
    // No request was made, so the interruption is noticed before the first record reaches the
    // callback.
    EXPECT_EQ(calls, 0u);
}

TEST_F(BlockTreeTest, FileStatisticsAndLastFile)
{
    CBlockTreeDB& db = Open();
    CBlockFileInfo out;
    // Not a value that is stored in this test, so the check below shows that a failed read leaves
    // the argument alone.
    int32_t last = -5;
    EXPECT_FALSE(db.ReadFileInfo(0, out));
    EXPECT_FALSE(db.ReadLastBlockFile(last));
    EXPECT_EQ(last, -5);

    std::vector<std::pair<int32_t, CBlockFileInfo>> files;
    for (int32_t n : {0, 1, 9}) {
        CBlockFileInfo info;
        info.nBlockCount = 10 + n;
        // These values lie at the top of their ranges: for file 9 the block bytes are 0x80000008,
        // which a signed 32-bit field could not hold, and the last time is 9 below the 64-bit
        // maximum.
        info.nBlkBytes = 0x7fffffffu + n;
        info.nRevBytes = 0xffffffffu - n;
        info.nFirstHeight = 1000u * n;
        info.nLastHeight = 1000u * n + 999;
        info.nFirstTime = 1600000000ull + n;
        info.nLastTime = 0xffffffffffffffffull - n;
        files.emplace_back(n, info);
    }
    ASSERT_TRUE(db.WriteIndexBatch(files, 9, {}));
    // A later batch replaces the last-file number.
    ASSERT_TRUE(db.WriteIndexBatch({}, 10, {}));
    Close();

    CBlockTreeDB& reopened = Open();
    for (const auto& [n, want] : files) {
        SCOPED_TRACE(n);
        CBlockFileInfo got;
        ASSERT_TRUE(reopened.ReadFileInfo(n, got));
        EXPECT_EQ(got.nBlockCount, want.nBlockCount);
        EXPECT_EQ(got.nBlkBytes, want.nBlkBytes);
        EXPECT_EQ(got.nRevBytes, want.nRevBytes);
        EXPECT_EQ(got.nFirstHeight, want.nFirstHeight);
        EXPECT_EQ(got.nLastHeight, want.nLastHeight);
        EXPECT_EQ(got.nFirstTime, want.nFirstTime);
        EXPECT_EQ(got.nLastTime, want.nLastTime);
    }
    // The files written are 0, 1 and 9, so a gap reads as absent even though the last-file number
    // is beyond it.
    EXPECT_FALSE(reopened.ReadFileInfo(2, out));
    ASSERT_TRUE(reopened.ReadLastBlockFile(last));
    EXPECT_EQ(last, 10);
}

TEST_F(BlockTreeTest, ReindexingFlagSurvivesARestart)
{
    // Starts as true to show that an absent flag is a successful read that sets false. Named flags
    // differ: there an absent flag fails the read and leaves the value alone.
    bool reindexing = true;
    EXPECT_TRUE(Open().ReadReindexingFlag(reindexing));
    EXPECT_FALSE(reindexing);
    for (const bool value : {true, false, true, false}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(Open().SetReindexingFlag(value));
        Close();
        // Set to the opposite of the expected result, so a read that succeeds without assigning is
        // caught.
        reindexing = !value;
        EXPECT_TRUE(Open().ReadReindexingFlag(reindexing));
        EXPECT_EQ(reindexing, value);
    }
    // Clearing a flag that is not set is no error.
    EXPECT_TRUE(Open().SetReindexingFlag(false));
}

TEST_F(BlockTreeTest, NamedFlags)
{
    CBlockTreeDB& db = Open();
    // Never written: false, and the value is left as it was.
    for (const bool before : {true, false}) {
        bool value = before;
        EXPECT_FALSE(db.ReadNamedFlag("txindex", value));
        EXPECT_EQ(value, before);
    }
    ASSERT_TRUE(db.WriteNamedFlag("txindex", true));
    ASSERT_TRUE(db.WriteNamedFlag("prunedblockfiles", false));
    Close();

    CBlockTreeDB& reopened = Open();
    bool value = false;
    ASSERT_TRUE(reopened.ReadNamedFlag("txindex", value));
    EXPECT_TRUE(value);
    // Starts as true so that the stored false has to be assigned; a stored false is a successful
    // read, unlike a flag that is absent.
    value = true;
    ASSERT_TRUE(reopened.ReadNamedFlag("prunedblockfiles", value));
    EXPECT_FALSE(value);
    // Names are exact.
    EXPECT_FALSE(reopened.ReadNamedFlag("txinde", value));
    // The two misses cover a shorter name and a different case.
    EXPECT_FALSE(reopened.ReadNamedFlag("TXINDEX", value));
    ASSERT_TRUE(reopened.WriteNamedFlag("txindex", false));
    value = true;
    ASSERT_TRUE(reopened.ReadNamedFlag("txindex", value));
    EXPECT_FALSE(value);
}

TEST_F(BlockTreeTest, TransactionPositions)
{
    CBlockTreeDB& db = Open();
    // The first two share a block and differ in the offset inside it; the third has the largest
    // file number and positions, so that no part is narrowed on the way.
    const std::vector<std::pair<uint256, CTxDiskPos>> positions = {
        {Filled(0x01), CTxDiskPos(CBlockDiskPos(0, 8), 1)},
        {Filled(0x02), CTxDiskPos(CBlockDiskPos(0, 8), 250)},
        {Filled(0x03), CTxDiskPos(CBlockDiskPos(0x7fffffff, 0xffffffffu), 0xffffffffu)},
    };
    ASSERT_TRUE(db.WriteTxPositions(positions));
    Close();
    CBlockTreeDB& reopened = Open();
    for (const auto& [txid, want] : positions) {
        CTxDiskPos got;
        ASSERT_TRUE(reopened.FindTxPosition(txid, got));
        EXPECT_EQ(got, want);
    }
    CTxDiskPos untouched(CBlockDiskPos(4, 4), 4);
    EXPECT_FALSE(reopened.FindTxPosition(Filled(0x04), untouched));
}

// Values that do not decode read as absent, never as a default.
TEST_F(BlockTreeTest, UndecodableValuesReadAsAbsent)
{
    // Each value stops early: a file record has two of its seven numbers, the last-file number two
    // of its four bytes, the transaction position ends in a VarInt byte that needs a successor,
    // and the flag has no byte at all.
    PutRaw({
        {Bytes("66" "00000000"), Bytes("0102")},
        {Bytes("6c"), Bytes("0100")},
        {Bytes("74" + Repeat("ab", 32)), Bytes("05" "80")},
        {Bytes("46" "07") + "txindex", ""},
    });
    CBlockTreeDB& db = Open();
    CBlockFileInfo info;
    EXPECT_FALSE(db.ReadFileInfo(0, info));
    int32_t last = 0;
    EXPECT_FALSE(db.ReadLastBlockFile(last));
    CTxDiskPos pos;
    EXPECT_FALSE(db.FindTxPosition(Filled(0xab), pos));
    bool flag = true;
    EXPECT_FALSE(db.ReadNamedFlag("txindex", flag));
    // The failed read must not have changed the value the caller passed in.
    EXPECT_TRUE(flag);
}

TEST_F(BlockTreeTest, WipeAndMemoryModes)
{
    ASSERT_TRUE(Open().WriteNamedFlag("txindex", true));
    Close();
    EXPECT_TRUE(std::filesystem::is_directory(IndexPath()));
    bool value = false;
    EXPECT_TRUE(Open().ReadNamedFlag("txindex", value));
    // The same flag was readable on the line above, so its absence comes from the wipe and not
    // from a write that was lost.
    EXPECT_FALSE(Open(true).ReadNamedFlag("txindex", value));
    Close();

    // In memory: nothing reaches the disk and nothing outlives the object.
    std::filesystem::remove_all(IndexPath());
    {
        CBlockTreeDB mem(kCache, true, false);
        ASSERT_TRUE(mem.WriteNamedFlag("txindex", true));
        EXPECT_TRUE(mem.ReadNamedFlag("txindex", value));
    }
    // The object has been destroyed by now, so this also excludes files written while closing.
    EXPECT_FALSE(std::filesystem::exists(IndexPath()));
    // A second in-memory database with the same arguments starts empty, so the two objects share
    // no storage.
    CBlockTreeDB mem(kCache, true, false);
    EXPECT_FALSE(mem.ReadNamedFlag("txindex", value));
}
