#include <storage/blockstore.h>

#include <consensus/chainparams.h>
#include <primitives/pow_hooks.h>
#include <storage/txdb_blocktree.h>
#include <storage/undo.h>
#include <util/version.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage_fixture.h"

using namespace storage_test;

namespace {

// A block of the regression-test network: its genesis with another time,
// re-linked so that the id follows from the header.
CBlock TestBlock(uint32_t salt)
{
    CBlock block = GetGlobalChainParams().GenesisBlock();
    block.nTime += salt;
    block.cnHeader.timestamp += salt;
    block.cnHeader.prev_hash = block.GetLinkHash();
    return block;
}

std::string Serialized(const CBlock& block)
{
    CDataStream ss(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << block;
    return ss.str();
}

std::string MessageStartHex()
{
    const MessageStartBytes& m = GetGlobalChainParams().MessageStart();
    return yelt_test::ToHex(m.data(), m.size());
}

std::string LittleEndian32(uint32_t v)
{
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return Hex(out);
}

void FlipByte(const std::filesystem::path& file, uint64_t offset)
{
    std::FILE* f = std::fopen(file.string().c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, static_cast<long>(offset), SEEK_SET), 0);
    const int c = std::fgetc(f);
    ASSERT_NE(c, EOF);
    ASSERT_EQ(std::fseek(f, static_cast<long>(offset), SEEK_SET), 0);
    std::fputc(c ^ 0x01, f);
    std::fclose(f);
}

class BlockStoreTest : public StorageTest
{
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        BlockStoreHooks hooks;
        hooks.ensureDiskSpace = [this](uint64_t n) {
            m_diskAsks.push_back(n);
            return m_diskOk;
        };
        hooks.haltNode = [this](const std::string& msg, const std::string&) { m_halts.push_back(msg); };
        SetBlockStoreHooks(hooks);
        // A proof-of-work hash that meets any target, counting its calls.
        SetCryptoNightHashHook([this](const void*, size_t, unsigned char* out32, int, int, uint64_t) {
            ++m_powCalls;
            std::memset(out32, m_powPasses ? 0x00 : 0xff, 32);
        });
    }
    void TearDown() override
    {
        SetCryptoNightHashHook(nullptr);
        StorageTest::TearDown();
    }

    // An index entry for a stored block.
    struct Entry {
        uint256 id;
        CBlockIndex index;
    };
    static void Describe(Entry& e, const CBlock& block, const CBlockDiskPos& pos)
    {
        e.id = block.GetHash();
        e.index = CBlockIndex(block);
        e.index.phashBlock = &e.id;
        e.index.nStatus = BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA;
        e.index.nFile = pos.nFile;
        e.index.nDataPos = pos.nPos;
    }

    std::vector<uint64_t> m_diskAsks;
    bool m_diskOk = true;
    std::vector<std::string> m_halts;
    std::atomic<int> m_powCalls{0};
    bool m_powPasses = true;
};

} // namespace

TEST_F(BlockStoreTest, FileNames)
{
    struct Case {
        int32_t file;
        const char* prefix;
        const char* name;
    };
    const Case cases[] = {
        {0, "blk", "blk00000.dat"}, {7, "blk", "blk00007.dat"},   {7, "rev", "rev00007.dat"},
        {99999, "rev", "rev99999.dat"}, {100000, "blk", "blk100000.dat"}, {123456, "blk", "blk123456.dat"},
    };
    for (const Case& c : cases) {
        const boost::filesystem::path p = BlockFilePath(CBlockDiskPos(c.file, 99), c.prefix);
        EXPECT_EQ(p.filename().string(), c.name);
        EXPECT_EQ(std::filesystem::path(p.parent_path().string()), BlocksDir());
    }
    EXPECT_EQ(OpenBlockFile(CBlockDiskPos()), nullptr);
}

// message start | N little-endian | the block; the position is that of the
// block itself; statistics count the prefix.
TEST_F(BlockStoreTest, BlockRecordFramingAndStatistics)
{
    const CBlock a = TestBlock(1);
    const CBlock b = TestBlock(2);
    const std::string sa = Serialized(a);
    const std::string sb = Serialized(b);
    const CBlockDiskPos pa = SaveBlockToDisk(a, 0, GetGlobalChainParams(), nullptr);
    const CBlockDiskPos pb = SaveBlockToDisk(b, 5, GetGlobalChainParams(), nullptr);
    EXPECT_EQ(pa, CBlockDiskPos(0, 8));
    EXPECT_EQ(pb, CBlockDiskPos(0, static_cast<uint32_t>(8 + sa.size() + 8)));

    const std::string file = ReadFileBytes(BlocksDir() / "blk00000.dat");
    const std::string want = MessageStartHex() + LittleEndian32(static_cast<uint32_t>(sa.size())) + Hex(sa) +
                             MessageStartHex() + LittleEndian32(static_cast<uint32_t>(sb.size())) + Hex(sb);
    // The file is preallocated to one chunk; the records lead it.
    EXPECT_EQ(file.size(), BLOCKFILE_CHUNK_BYTES);
    EXPECT_EQ(Hex(file.substr(0, want.size() / 2)), want);
    EXPECT_NE(Log().find("Pre-allocating up to position 0x1000000 in blk00000.dat\n"), std::string::npos);
    EXPECT_EQ(m_diskAsks, std::vector<uint64_t>{BLOCKFILE_CHUNK_BYTES});

    const CBlockFileInfo info = GetBlockFileStats(0);
    EXPECT_EQ(info.nBlockCount, 2u);
    EXPECT_EQ(info.nBlkBytes, sa.size() + sb.size() + 16);
    EXPECT_EQ(info.nFirstHeight, 0u);
    EXPECT_EQ(info.nLastHeight, 5u);
    EXPECT_EQ(info.nFirstTime, a.nTime);
    EXPECT_EQ(info.nLastTime, b.nTime);
    EXPECT_EQ(GetBlockFilesDiskUsage(), info.nBlkBytes);
    EXPECT_EQ(setDirtyFileNumbers, std::set<int32_t>{0});
    EXPECT_THROW(GetBlockFileStats(1), std::out_of_range);

    CBlock back;
    ASSERT_TRUE(ReadBlockFromDisk(back, pb, GetGlobalChainParams().GetConsensus()));
    EXPECT_EQ(Serialized(back), sb);
}

// A record that would make the file reach 128 MiB goes to the next file; one
// that ends a byte below stays. The file left behind is cut to its used size.
TEST_F(BlockStoreTest, FilesRollOverAtTheirSize)
{
    const CBlock block = TestBlock(3);
    const uint32_t record = static_cast<uint32_t>(Serialized(block).size()) + 8;
    struct Case {
        const char* name;
        uint32_t used;
        int32_t file;
    };
    const Case cases[] = {
        {"reaches the limit exactly", MAX_BLOCKFILE_BYTES - record, 1},
        {"ends one byte below", MAX_BLOCKFILE_BYTES - record - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetBlockFileRegistry();
        std::filesystem::remove_all(BlocksDir());
        blockFileInfos.resize(1);
        blockFileInfos[0].nBlkBytes = c.used;
        blockFileInfos[0].nBlockCount = 1;
        // The start of file 0 exists, like a file the node wrote before.
        std::FILE* f = OpenBlockFile(CBlockDiskPos(0, 0));
        ASSERT_NE(f, nullptr);
        std::fputs("x", f);
        std::fclose(f);

        const CBlockDiskPos pos = SaveBlockToDisk(block, 1, GetGlobalChainParams(), nullptr);
        ASSERT_FALSE(pos.IsNull());
        EXPECT_EQ(pos.nFile, c.file);
        EXPECT_EQ(nCurrentBlockFile, c.file);
        if (c.file == 1) {
            EXPECT_EQ(pos.nPos, 8u);
            EXPECT_EQ(std::filesystem::file_size(BlocksDir() / "blk00000.dat"), c.used);
            EXPECT_NE(Log().find("Leaving block file 0: CBlockFileInfo(blocks=1, size=" + std::to_string(c.used)),
                      std::string::npos);
            EXPECT_EQ(blockFileInfos[1].nBlkBytes, record);
        } else {
            EXPECT_EQ(pos.nPos, c.used + 8);
            EXPECT_EQ(blockFileInfos[0].nBlkBytes, MAX_BLOCKFILE_BYTES - 1);
        }
        CBlock back;
        ASSERT_TRUE(ReadBlockFromDisk(back, pos, GetGlobalChainParams().GetConsensus()));
        EXPECT_EQ(back.GetHash(), block.GetHash());
    }
}

// Positions and statistics survive a restart through the block-tree
// database: a block stored after it goes behind the earlier ones, which
// still read back.
TEST_F(BlockStoreTest, PositionsSurviveARestart)
{
    std::vector<CBlock> blocks{TestBlock(10), TestBlock(11), TestBlock(12)};
    std::vector<CBlockDiskPos> positions;
    for (int i = 0; i < 2; ++i) positions.push_back(SaveBlockToDisk(blocks[i], i, GetGlobalChainParams(), nullptr));
    {
        CBlockTreeDB db(1 << 20);
        std::vector<std::pair<int32_t, CBlockFileInfo>> infos{{0, blockFileInfos[0]}};
        ASSERT_TRUE(db.WriteIndexBatch(infos, nCurrentBlockFile, {}));
    }
    SyncBlockFiles(/*finalize=*/false);
    ResetBlockFileRegistry();
    {
        CBlockTreeDB db(1 << 20);
        int32_t last = -1;
        ASSERT_TRUE(db.ReadLastBlockFile(last));
        blockFileInfos.resize(static_cast<size_t>(last) + 1);
        ASSERT_TRUE(db.ReadFileInfo(0, blockFileInfos[0]));
        nCurrentBlockFile = last;
    }
    positions.push_back(SaveBlockToDisk(blocks[2], 2, GetGlobalChainParams(), nullptr));
    EXPECT_EQ(positions[2].nPos, positions[1].nPos + Serialized(blocks[1]).size() + 8);
    for (size_t i = 0; i < blocks.size(); ++i) {
        CBlock back;
        ASSERT_TRUE(ReadBlockFromDisk(back, positions[i], GetGlobalChainParams().GetConsensus()));
        EXPECT_EQ(back.GetHash(), blocks[i].GetHash());
    }
    EXPECT_EQ(GetBlockFileStats(0).nBlockCount, 3u);
}

// Re-indexing a block at a known position never writes and never
// preallocates: it only widens the used size to cover the record.
TEST_F(BlockStoreTest, KnownPositionOnlyBooksTheRecord)
{
    const CBlock block = TestBlock(4);
    const uint32_t size = static_cast<uint32_t>(Serialized(block).size());
    const CBlockDiskPos known(2, 5000);
    const CBlockDiskPos pos = SaveBlockToDisk(block, 9, GetGlobalChainParams(), &known);
    EXPECT_EQ(pos, known);
    EXPECT_FALSE(std::filesystem::exists(BlocksDir() / "blk00002.dat"));
    EXPECT_TRUE(m_diskAsks.empty());
    EXPECT_EQ(Log().find("Pre-allocating"), std::string::npos);
    EXPECT_EQ(blockFileInfos[2].nBlkBytes, 5000 + size + 8);
    EXPECT_EQ(nCurrentBlockFile, 2);
    // An earlier position leaves the used size as it is.
    const CBlockDiskPos earlier(2, 100);
    EXPECT_EQ(SaveBlockToDisk(block, 9, GetGlobalChainParams(), &earlier), earlier);
    EXPECT_EQ(blockFileInfos[2].nBlkBytes, 5000 + size + 8);
    EXPECT_EQ(blockFileInfos[2].nBlockCount, 2u);
}

TEST_F(BlockStoreTest, LowDiskSpaceRefusesANewChunk)
{
    m_diskOk = false;
    const CBlockDiskPos pos = SaveBlockToDisk(TestBlock(5), 0, GetGlobalChainParams(), nullptr);
    EXPECT_TRUE(pos.IsNull());
    EXPECT_NE(Log().find("ERROR: out of disk space\nERROR: SaveBlockToDisk: FindBlockPos failed\n"),
              std::string::npos);

    CValidationState state;
    CBlockDiskPos undoPos;
    EXPECT_FALSE(FindUndoPos(state, 0, undoPos, 100));
    EXPECT_TRUE(state.IsError());
    EXPECT_EQ(state.GetRejectReason(), "out of disk space");
    EXPECT_EQ(blockFileInfos[0].nRevBytes, 100u); // counted even when refused
}

// Reading by position checks the proof of work again; reading for an index
// entry, whose header passed it on acceptance, does not, but still checks
// the stored bytes against the entry's id.
TEST_F(BlockStoreTest, ProofOfWorkIsCheckedOnlyForUnindexedReads)
{
    const CBlock block = TestBlock(6);
    const CBlockDiskPos pos = SaveBlockToDisk(block, 0, GetGlobalChainParams(), nullptr);
    Entry e;
    Describe(e, block, pos);
    const Consensus::Params& params = GetGlobalChainParams().GetConsensus();

    m_powPasses = false;
    m_powCalls = 0;
    CBlock back;
    EXPECT_FALSE(ReadBlockFromDisk(back, pos, params));
    EXPECT_NE(Log().find("ERROR: ReadBlockFromDisk: Errors in block header at CBlockDiskPos(nFile=0, nPos=8)\n"),
              std::string::npos);
    EXPECT_GT(m_powCalls.load(), 0);

    m_powCalls = 0;
    EXPECT_TRUE(ReadBlockFromDisk(back, &e.index, params));
    EXPECT_EQ(m_powCalls.load(), 0);
    EXPECT_EQ(back.GetHash(), e.id);

    // A flipped byte of the stored header is caught by the id check.
    FlipByte(BlocksDir() / "blk00000.dat", pos.nPos + 40);
    EXPECT_FALSE(ReadBlockFromDisk(back, &e.index, params));
    EXPECT_NE(Log().find("ERROR: ReadBlockFromDisk(CBlock&, CBlockIndex*): GetHash() doesn't match index for "
                         "CBlockIndex(nHeight=0, hashBlock=" +
                         e.id.HexText() + ") at CBlockDiskPos(nFile=0, nPos=8)\n"),
              std::string::npos);

    // An entry without data, and a position past the data.
    e.index.nStatus = BLOCK_VALID_TRANSACTIONS;
    EXPECT_FALSE(ReadBlockFromDisk(back, &e.index, params));
    EXPECT_FALSE(ReadBlockFromDisk(back, CBlockDiskPos(0, BLOCKFILE_CHUNK_BYTES + 5), params));
    EXPECT_NE(Log().find("ERROR: ReadBlockFromDisk: Deserialize or I/O error - CAutoFile::read: end of file at "
                         "CBlockDiskPos(nFile=0, nPos=16777221)\n"),
              std::string::npos);
}

namespace {

CBlockUndo SampleUndo()
{
    CBlockUndo undo;
    CTxUndo tx;
    CScript p2pkh;
    p2pkh.push_back(0x76);
    p2pkh.push_back(0xa9);
    p2pkh.push_back(20);
    for (int i = 0; i < 20; ++i) p2pkh.push_back(static_cast<unsigned char>(i));
    p2pkh.push_back(0x88);
    p2pkh.push_back(0xac);
    tx.vprevout.emplace_back(CTxOut(50 * COIN, p2pkh), 7, true);
    CScript raw;
    raw.push_back(0x51);
    tx.vprevout.emplace_back(CTxOut(1234, raw), 0, false);
    undo.vtxundo.push_back(tx);
    CYeltUndo absent;
    absent.nameSpace = {1, 2};
    absent.key = {'k'};
    undo.vyeltundo.push_back(absent);
    CYeltUndo present;
    present.nameSpace = {1, 2};
    present.key = {'k'};
    present.fWasAbsent = false;
    present.previous.value = {'v', 'v'};
    present.previous.nHeight = 300;
    present.previous.outpoint = COutPoint(uint256S(Repeat("ab", 32)), 3);
    present.previous.script = raw;
    undo.vyeltundo.push_back(present);
    return undo;
}

std::string UndoBytes(const CBlockUndo& undo)
{
    CDataStream ss(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << undo;
    return ss.str();
}

} // namespace

// message start | N | the undo bytes | double SHA-256 of parent id and bytes.
TEST_F(BlockStoreTest, UndoRecordsAreFramedAndChecksummed)
{
    const CBlockUndo undo = SampleUndo();
    const std::string bytes = UndoBytes(undo);
    const uint256 parent = uint256S(Repeat("5a", 31) + "01");

    // Undo data of a block in file 3 goes to rev00003.dat even while file 4 is current.
    nCurrentBlockFile = 4;
    CValidationState state;
    CBlockDiskPos pos;
    ASSERT_TRUE(FindUndoPos(state, 3, pos, static_cast<uint32_t>(bytes.size()) + UNDO_RECORD_OVERHEAD_BYTES));
    EXPECT_EQ(pos, CBlockDiskPos(3, 0));
    EXPECT_EQ(m_diskAsks, std::vector<uint64_t>{UNDOFILE_CHUNK_BYTES});
    EXPECT_NE(Log().find("Pre-allocating up to position 0x100000 in rev00003.dat\n"), std::string::npos);
    ASSERT_TRUE(UndoWriteToDisk(undo, pos, parent, GetGlobalChainParams().MessageStart()));
    EXPECT_EQ(pos, CBlockDiskPos(3, 8));
    EXPECT_EQ(blockFileInfos[3].nRevBytes, bytes.size() + 40);

    const std::string checksummed = std::string(parent.begin(), parent.end()) + bytes;
    CHashingStream hasher(SER_TYPE_HASH, 0);
    hasher.write(checksummed.data(), checksummed.size());
    const uint256 sum = hasher.GetHash();
    const std::string file = ReadFileBytes(BlocksDir() / "rev00003.dat");
    const std::string want = MessageStartHex() + LittleEndian32(static_cast<uint32_t>(bytes.size())) + Hex(bytes) +
                             Hex(std::string(sum.begin(), sum.end()));
    EXPECT_EQ(Hex(file.substr(0, want.size() / 2)), want);

    uint256 entryId = uint256S(Repeat("77", 32));
    CBlockIndex parentEntry;
    parentEntry.phashBlock = &parent;
    CBlockIndex entry;
    entry.phashBlock = &entryId;
    entry.pprev = &parentEntry;
    entry.nFile = 3;
    entry.nUndoPos = pos.nPos;
    entry.nStatus = BLOCK_HAVE_UNDO_DATA;
    CBlockUndo back;
    ASSERT_TRUE(UndoReadFromDisk(back, &entry));
    EXPECT_EQ(UndoBytes(back), bytes);

    struct Case {
        const char* name;
        std::function<void()> damage;
        std::function<void()> repair;
        std::string error;
    };
    const uint256 otherParent = uint256S(Repeat("5a", 32));
    const Case cases[] = {
        {"parent id differs", [&] { parentEntry.phashBlock = &otherParent; },
         [&] { parentEntry.phashBlock = &parent; }, "ERROR: UndoReadFromDisk: Checksum mismatch\n"},
        {"flipped byte in the undo data", [&] { FlipByte(BlocksDir() / "rev00003.dat", 8 + bytes.size() - 3); },
         [&] { FlipByte(BlocksDir() / "rev00003.dat", 8 + bytes.size() - 3); },
         "ERROR: UndoReadFromDisk: Checksum mismatch\n"},
        {"flipped byte in the checksum", [&] { FlipByte(BlocksDir() / "rev00003.dat", 8 + bytes.size() + 31); },
         [&] { FlipByte(BlocksDir() / "rev00003.dat", 8 + bytes.size() + 31); },
         "ERROR: UndoReadFromDisk: Checksum mismatch\n"},
        {"no undo data", [&] { entry.nStatus = BLOCK_HAVE_DATA; }, [&] { entry.nStatus = BLOCK_HAVE_UNDO_DATA; },
         "ERROR: UndoReadFromDisk: no undo data available\n"},
        {"file missing", [&] { entry.nFile = 9; }, [&] { entry.nFile = 3; },
         "Unable to open file " + (BlocksDir() / "rev00009.dat").string() +
             "\nERROR: UndoReadFromDisk: OpenUndoFile failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        const size_t before = Log().size();
        EXPECT_FALSE(UndoReadFromDisk(back, &entry));
        EXPECT_EQ(Log().substr(before), c.error);
        c.repair();
        ASSERT_TRUE(UndoReadFromDisk(back, &entry));
    }
}

// A file whose length fields are damaged: a huge length is refused before
// anything is allocated, a large one allocates at most one step ahead of the
// data actually there.
TEST_F(BlockStoreTest, ChunkedReadsBoundTheirAllocation)
{
    struct Case {
        const char* name;
        std::string hex;
        std::string error;
        size_t maxCapacity;
    };
    const Case cases[] = {
        {"length 4000000000", "fe00286bee" + Repeat("00", 16), "ReadCompactSize(): size too large", 28},
        {"length 30000000", "fe80c3c901" + Repeat("00", 16), "CAutoFile::read: end of file", MAX_VECTOR_BATCH_BYTES},
    };
    const std::filesystem::path path = m_files.DataDir() / "damaged.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::FILE* f = std::fopen(path.string().c_str(), "wb");
            const std::string b = Bytes(c.hex);
            std::fwrite(b.data(), 1, b.size(), f);
            std::fclose(f);
        }
        CScript script;
        {
            CAutoFile file(std::fopen(path.string().c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
            try {
                ReadScriptFromAutoFile(file, script);
                ADD_FAILURE() << "read succeeded";
            } catch (const StreamFailure& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
            EXPECT_LE(script.capacity(), c.maxCapacity);
        }
        {
            CBufferedFile file(std::fopen(path.string().c_str(), "rb"), 1 << 16, 8, SER_TYPE_DISK,
                               CLIENT_VERSION_NUMBER);
            CScript s2;
            EXPECT_THROW(ReadScriptFromBufferedFile(file, s2), StreamFailure);
            EXPECT_LE(s2.capacity(), c.maxCapacity);
        }
        {
            CAutoFile file(std::fopen(path.string().c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
            CUndoChecksumReader verifier(file, uint256());
            std::vector<unsigned char> bytes;
            EXPECT_THROW(ReadBytesThroughVerifier(verifier, bytes), StreamFailure);
            EXPECT_LE(bytes.capacity(), c.maxCapacity == 28 ? 0 : c.maxCapacity);
        }
    }
}

// The writers and readers agree, and the verifier hashes what it reads.
TEST_F(BlockStoreTest, ByteStringWritersAndReaders)
{
    const std::filesystem::path path = m_files.DataDir() / "strings.dat";
    const std::vector<unsigned char> bytes(300, 0x42);
    CScript script;
    script.push_back(0x51);
    {
        CAutoFile file(std::fopen(path.string().c_str(), "wb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        WriteBytesToAutoFile(file, bytes);
        WriteScriptToAutoFile(file, script);
    }
    EXPECT_EQ(Hex(ReadFileBytes(path)), "fd2c01" + Repeat("42", 300) + "0151");
    CAutoFile file(std::fopen(path.string().c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    const uint256 parent = uint256S(Repeat("01", 32));
    CUndoChecksumReader verifier(file, parent);
    std::vector<unsigned char> back;
    ReadBytesThroughVerifier(verifier, back);
    EXPECT_EQ(back, bytes);
    CScript scriptBack;
    ReadScriptFromAutoFile(file, scriptBack);
    EXPECT_EQ(scriptBack, script);
    CHashingStream expected(SER_TYPE_HASH, 0);
    expected.write(reinterpret_cast<const char*>(parent.begin()), 32);
    WriteBytesToHashWriter(expected, bytes);
    EXPECT_EQ(verifier.GetHash(), expected.GetHash());
}

TEST(BlockFileInfo, AddBlockTextAndStoredForm)
{
    CBlockFileInfo info;
    info.AddBlock(10, 1600000000);
    info.AddBlock(4, 1700000000);
    info.AddBlock(12, 1500000000);
    EXPECT_EQ(info.nBlockCount, 3u);
    EXPECT_EQ(info.nFirstHeight, 4u);
    EXPECT_EQ(info.nLastHeight, 12u);
    EXPECT_EQ(info.nFirstTime, 1500000000u);
    EXPECT_EQ(info.nLastTime, 1700000000u);
    info.nBlkBytes = 99;
    EXPECT_EQ(info.ToString(), "CBlockFileInfo(blocks=3, size=99, heights=4...12, time=2017-07-14...2023-11-14)");

    // Each field at the VarInt boundaries, against the model.
    const uint64_t edges32[] = {0, 127, 128, 16511, 16512, 2113663, 2113664, 0xffffffffu};
    const uint64_t edges64[] = {0, 127, 128, 16511, 16512, 0xffffffffu, 0x0102040810204080ull, UINT64_MAX};
    for (uint64_t a : edges32) {
        for (uint64_t t : edges64) {
            CBlockFileInfo f;
            f.nBlockCount = static_cast<uint32_t>(a);
            f.nBlkBytes = 1;
            f.nRevBytes = static_cast<uint32_t>(a);
            f.nFirstHeight = 2;
            f.nLastHeight = static_cast<uint32_t>(a);
            f.nFirstTime = t;
            f.nLastTime = 3;
            CDataStream ss(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
            ss << f;
            EXPECT_EQ(Hex(ss.str()), ModelVarInt(a) + "01" + ModelVarInt(a) + "02" + ModelVarInt(a) + ModelVarInt(t) +
                                         "03");
            CBlockFileInfo back;
            ss >> back;
            EXPECT_EQ(back, f);
        }
    }
    // The model itself, against the published examples.
    EXPECT_EQ(ModelVarInt(0), "00");
    EXPECT_EQ(ModelVarInt(127), "7f");
    EXPECT_EQ(ModelVarInt(128), "8000");
    EXPECT_EQ(ModelVarInt(16511), "ff7f");
    EXPECT_EQ(ModelVarInt(16512), "808000");
}

TEST(TxDiskPosition, StoredFormAtVarIntBoundaries)
{
    const uint64_t edges[] = {0, 127, 128, 16511, 16512, 0x7fffffff};
    for (uint64_t a : edges) {
        CTxDiskPos pos(CBlockDiskPos(static_cast<int32_t>(a), static_cast<uint32_t>(a) * 2 + 1),
                       static_cast<uint32_t>(a));
        CDataStream ss(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        ss << pos;
        EXPECT_EQ(Hex(ss.str()), ModelVarInt(a) + ModelVarInt(a * 2 + 1) + ModelVarInt(a));
        CTxDiskPos back;
        ss >> back;
        EXPECT_EQ(back, pos);
    }
}
