// Importing files of framed blocks: garbage, bad record sizes, children
// before their parents (remembered across files only while reindexing), and
// a file cut off in the middle of a block.
#include "activate_fixture.h"

#include <primitives/streams.h>
#include <storage/blockstore.h>
#include <util/logging.h>
#include <util/serialize.h>
#include <util/version.h>
#include <validation/activation.h>
#include <validation/chainstate.h>
#include <validation/import.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace activate_test;
using Bytes = std::vector<unsigned char>;

namespace {

// Builds block files by hand from framed records: the network's start bytes, a four-byte size,
// then the serialized block. The tests damage or reorder these records and check which blocks end
// up stored.
class ActivateImport : public ActivateFixture
{
protected:
    void SetUp() override
    {
        ActivateFixture::SetUp();
        // The list of waiting blocks outlives a single import, so it is cleared before and after
        // each test; a leftover child could otherwise be stored by another test.
        ClearBlocksAwaitingParent();
        m_mask = g_logCategoryMask.load();
        // Adds the category to those already on, so that its messages reach the log the tests
        // search. TearDown puts the saved mask back.
        g_logCategoryMask = m_mask | static_cast<uint32_t>(LogCategory::Reindex);
        // Three blocks on genesis, none stored.
        m_blocks.push_back(MakeBlock(Genesis()));
        for (int i = 0; i < 2; ++i) {
            const CBlock& prev = m_blocks.back();
            // The parent is not in the block index, so its data is passed by hand. The height is
            // the parent's: i = 0 gives 1, the height of m_blocks[0] on genesis. The reference
            // prev must not be used after the push_back below, which may move the vector's
            // elements.
            chain_test::ParentInfo info{prev.GetHash(), static_cast<int32_t>(i + 1), prev.nTime, prev.nBits};
            m_blocks.push_back(MakeBlockOn(info, {}, [](uint64_t) { return uint256(); }));
        }
    }
    void TearDown() override
    {
        ClearBlocksAwaitingParent();
        g_logCategoryMask = m_mask;
        ActivateFixture::TearDown();
    }

    static Bytes Serialized(const CBlock& block)
    {
        Bytes out;
        CByteVectorWriter w(SER_TYPE_DISK, CLIENT_VERSION_NUMBER, out, 0);
        w << block;
        return out;
    }
    Bytes Header(uint32_t size) const
    {
        Bytes out(Params().MessageStart().begin(), Params().MessageStart().end());
        // Writes the size with its lowest byte first: 6000001 is 0x5b8d81 and becomes 81 8d 5b 00.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(size >> (8 * i)));
        return out;
    }
    Bytes Record(const CBlock& block) const
    {
        // The size counts the block's bytes alone, without the start bytes and the size field
        // itself.
        Bytes out = Header(static_cast<uint32_t>(Serialized(block).size()));
        const Bytes body = Serialized(block);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    static void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

    /** Writes bytes to path and imports them. */
    bool Import(const std::filesystem::path& path, const Bytes& content, CBlockDiskPos* pos = nullptr)
    {
        {
            // The inner scope closes the stream, so all bytes are in the file before it is opened
            // for reading.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        }
        FILE* file = std::fopen(path.string().c_str(), "rb");
        EXPECT_NE(file, nullptr);
        // A null pos means a loose file; a position marks one of the node's own block files being
        // reindexed, where children without a parent are remembered.
        return LoadExternalBlockFile(Params(), file, pos);
    }
    std::filesystem::path Loose() const { return m_files.DataDir() / "bootstrap.dat"; }
    std::filesystem::path BlockFile(int n) const
    {
        char name[16];
        // File 1 becomes blk00001.dat, 12 characters and the terminator, which fits the buffer.
        std::snprintf(name, sizeof(name), "blk%05d.dat", n);
        return NetDir() / "blocks" / name;
    }

    bool Stored(const CBlock& block)
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        const CBlockIndex* e = LookupBlockIndex(block.GetHash());
        // An index entry alone is not enough, since an entry can exist without its block data.
        return e != nullptr && (e->nStatus & BLOCK_HAVE_DATA);
    }

    std::vector<CBlock> m_blocks;
    uint32_t m_mask = 0;
};

TEST_F(ActivateImport, FileOfZerosLoadsNothingQuietly)
{
    const size_t before = Log().size();
    EXPECT_FALSE(Import(Loose(), Bytes(100000, 0)));
    EXPECT_EQ(Log().size(), before);
}

TEST_F(ActivateImport, RecordWithABadSizeIsSkippedAndTheSearchResumesInsideIt)
{
    // Jumping ahead by the bad size would land inside the good record for 79 and beyond the end of
    // the file for 6000001, so either way the block would be missed.
    for (const uint32_t size : {79u, 6000001u}) {
        // Queued callbacks are handed block index pointers, so they are delivered before the
        // reset. Without the reset the block stored in the first round would satisfy the second.
        Sync();
        ResetChain();
        Bytes content = {0x00, 0x17};
        Append(content, Header(size));
        Append(content, Record(m_blocks[0])); // starts right after the bad record's size
        EXPECT_TRUE(Import(Loose(), content)) << size;
        EXPECT_TRUE(Stored(m_blocks[0])) << size;
        EXPECT_NE(Log().find("Loaded 1 blocks from external file"), std::string::npos);
    }
}

TEST_F(ActivateImport, GarbageAndUndecodableRecordsAreSkipped)
{
    Bytes content(300, 0xee);
    content[7] = Params().MessageStart()[0]; // a false start
    // The size matches the 200 bytes that follow, so the framing holds and only decoding the block
    // can fail.
    Bytes junk = Header(200);
    junk.resize(junk.size() + 200, 0xff); // a framed record that is no block
    Append(content, junk);
    Append(content, Record(m_blocks[0]));
    Append(content, Bytes(50, 0x00));
    EXPECT_TRUE(Import(Loose(), content));
    EXPECT_TRUE(Stored(m_blocks[0]));
    EXPECT_NE(Log().find("LoadExternalBlockFile: Deserialize or I/O error - "), std::string::npos);
}

TEST_F(ActivateImport, TruncatedTailKeepsTheBlocksBeforeIt)
{
    Bytes content = Record(m_blocks[0]);
    Bytes cut = Record(m_blocks[1]);
    // The start bytes and size survive, but the size now promises more bytes than the file has
    // left.
    cut.resize(cut.size() / 2);
    Append(content, cut);
    EXPECT_TRUE(Import(Loose(), content));
    EXPECT_TRUE(Stored(m_blocks[0]));
    EXPECT_FALSE(Stored(m_blocks[1]));
}

TEST_F(ActivateImport, ChildBeforeParentInALoadedFileIsNotKept)
{
    // No position is passed, so the child is dropped although its parent follows in the same file.
    Bytes content = Record(m_blocks[1]);
    Append(content, Record(m_blocks[0]));
    EXPECT_TRUE(Import(Loose(), content));
    EXPECT_TRUE(Stored(m_blocks[0]));
    EXPECT_FALSE(Stored(m_blocks[1]));
    EXPECT_NE(Log().find("LoadExternalBlockFile: Out of order block " + m_blocks[1].GetHash().HexText()),
              std::string::npos);
}

TEST_F(ActivateImport, ReindexedChildrenWaitForTheirParentAcrossFiles)
{
    // File 1 holds the grandchild and the child; their parent comes in file 2.
    Bytes first = Record(m_blocks[2]);
    Append(first, Record(m_blocks[1]));
    CBlockDiskPos pos1(1, 0);
    // Neither block has a known parent yet, so nothing is loaded and the result is false.
    EXPECT_FALSE(Import(BlockFile(1), first, &pos1));
    EXPECT_FALSE(Stored(m_blocks[1]));

    CBlockDiskPos pos2(2, 0);
    // Storing the parent releases the child, and the child releases the grandchild. The count of 3
    // logged for this file therefore includes two blocks that lie in file 1.
    EXPECT_TRUE(Import(BlockFile(2), Record(m_blocks[0]), &pos2));
    for (const CBlock& b : m_blocks) EXPECT_TRUE(Stored(b));
    const std::string log = Log();
    EXPECT_NE(log.find("Processing out of order child " + m_blocks[1].GetHash().HexText()), std::string::npos);
    EXPECT_NE(log.find("Processing out of order child " + m_blocks[2].GetHash().HexText()), std::string::npos);
    EXPECT_NE(log.find("Loaded 3 blocks from external file"), std::string::npos);

    // Indexed where they lie; the activation afterwards connects them.
    CValidationState state;
    EXPECT_TRUE(ActivateBestChain(state, Params()));
    EXPECT_EQ(Tip()->GetBlockHash(), m_blocks[2].GetHash());
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // The grandchild was read from file 1 while file 2 was being imported, so this shows that its
    // own position was kept.
    EXPECT_EQ(Tip()->nFile, 1);
}

} // namespace
