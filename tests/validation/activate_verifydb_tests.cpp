// Database verification: how deep and how thoroughly the newest blocks are
// checked, and that each kind of damage is found at its level.
#include "activate_fixture.h"

#include <storage/blockstore.h>
#include <storage/txdb_coins.h>
#include <validation/activation.h>
#include <util/ui_interface.h>
#include <validation/chainstate.h>
#include <validation/flush.h>
#include <validation/tip.h>
#include <validation/verifydb.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace activate_test;

namespace {

// Each test builds a short chain, may damage a block or undo file on disk, then runs the
// verification and judges it by its result and the log text it added.
class ActivateVerify : public ActivateFixture
{
protected:
    void SetUp() override
    {
        ActivateFixture::SetUp();
        nCoinCacheBudget = 64 << 20; // room for every disconnection (the fixture restores it)
    }
    // Stores n blocks on top of genesis and activates them in one call, so the tip ends at height
    // n. A failed ASSERT here leaves just this helper; the calling test runs on.
    void BuildChain(int n)
    {
        CBlockIndex* e = Genesis();
        for (int i = 0; i < n; ++i) e = Store(e);
        CValidationState state;
        ASSERT_TRUE(ActivateBestChain(state, Params()));
        ASSERT_EQ(H(Tip()), n);
        // Verify() hands the database view to VerifyDB, so the coins must have left the cache
        // above it before a check can match them to the tip.
        FlushChainStateNow();
    }

    /** Runs the verification and returns (result, the log it wrote). */
    std::pair<bool, std::string> Verify(int level, int depth)
    {
        // The log is remembered by length, so the returned text holds just what this call
        // appended.
        const size_t before = Log().size();
        bool ok;
        {
            // The inner scope ends the verifier's life before the log is cut, so anything written
            // by its destructor is included.
            CChainVerifier verifier;
            ok = VerifyDB(verifier, Params(), pcoinsdbview.get(), level, depth);
        }
        return {ok, Log().substr(before)};
    }

    // Changes the lowest bit of one byte, offset bytes after pos. The file keeps its length, and a
    // second call with the same arguments would undo the first.
    void FlipByte(const CBlockDiskPos& pos, const char* prefix, uint32_t offset)
    {
        const std::string path = BlockFilePath(pos, prefix).string();
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(f.good()) << path;
        f.seekg(pos.nPos + offset);
        char c = 0;
        f.get(c);
        // Reading moved the shared file position on by one, and a file stream needs a seek between
        // reading and writing.
        f.seekp(pos.nPos + offset);
        f.put(static_cast<char>(c ^ 0x01));
    }
};

TEST_F(ActivateVerify, DepthAndLevelTable)
{
    BuildChain(100);
    struct Case {
        int level, depth;
        std::string first, last;
    };
    // Levels are clamped to 0..4, and a depth of zero, below zero or above the height means the
    // whole chain. Levels under 3 disconnect nothing, hence 0 blocks. Depth 6 counts 7 blocks, but
    // the whole chain counts 100, as genesis is left out. Each block holds one transaction, its
    // coinbase.
    const Case cases[] = {
        {3, 6, "Verifying last 6 blocks at level 3", "No coin database inconsistencies in last 7 blocks (7 transactions)"},
        {4, 6, "Verifying last 6 blocks at level 4", "No coin database inconsistencies in last 7 blocks (7 transactions)"},
        {7, 6, "Verifying last 6 blocks at level 4", "No coin database inconsistencies in last 7 blocks (7 transactions)"},
        {2, 6, "Verifying last 6 blocks at level 2", "No coin database inconsistencies in last 0 blocks (0 transactions)"},
        {-1, 6, "Verifying last 6 blocks at level 0", "No coin database inconsistencies in last 0 blocks (0 transactions)"},
        {3, 0, "Verifying last 100 blocks at level 3", "in last 100 blocks (100 transactions)"},
        {3, -5, "Verifying last 100 blocks at level 3", "in last 100 blocks (100 transactions)"},
        {3, 1000, "Verifying last 100 blocks at level 3", "in last 100 blocks (100 transactions)"},
    };
    for (const Case& c : cases) {
        const auto [ok, log] = Verify(c.level, c.depth);
        EXPECT_TRUE(ok) << log;
        EXPECT_NE(log.find(c.first), std::string::npos) << log;
        EXPECT_NE(log.find(c.last), std::string::npos) << log;
    }
    // Entry 94 of 100 at depth 6 computes to 100 %, shown as 99.
    EXPECT_NE(Verify(3, 6).second.find("[0%]...[16%]...[33%]...[50%]...[66%]...[83%]...[99%]...[DONE].\n"), std::string::npos);

    // Nothing was written back.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_EQ(pcoinsdbview->GetBestBlock(), Tip()->GetBlockHash());
}

TEST_F(ActivateVerify, CacheOverItsBudgetDisconnectsNothing)
{
    BuildChain(10);
    const int64_t saved = nCoinCacheBudget;
    // With no budget at all the level 3 disconnection stops before its first block, which is still
    // a pass.
    nCoinCacheBudget = 0;
    const auto [ok, log] = Verify(3, 5);
    nCoinCacheBudget = saved;
    EXPECT_TRUE(ok);
    EXPECT_NE(log.find("No coin database inconsistencies in last 0 blocks (0 transactions)"), std::string::npos) << log;
}

TEST_F(ActivateVerify, GenesisOnlyChainPassesSilently)
{
    // No chain is built, so the tip is genesis. Even the deepest level over the whole chain then
    // succeeds without its opening log line.
    const auto [ok, log] = Verify(4, 0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(log.empty()) << log;
}

TEST_F(ActivateVerify, DamageIsFoundAtItsLevel)
{
    struct Case {
        const char* what;
        // For "undo" the value 2 means that levels 0 and 1 pass while 2, 3 and 4 fail.
        int passesBelow; // the lowest level that finds it
        std::string error;
    };
    const Case cases[] = {
        {"header", 0, "VerifyDB(): *** ReadBlockFromDisk failed at 8"},
        {"transaction", 1, "VerifyDB: *** found bad block at 8"},
        {"undo", 2, "VerifyDB(): *** found bad undo data at 8"},
    };
    BuildChain(10);
    for (const Case& c : cases) {
        Sync(); // queued notifications point into the index about to be unloaded
        ResetChain();
        BuildChain(10);
        CBlockIndex* victim;
        CBlockDiskPos data, undo;
        uint32_t blockSize;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            victim = chainActive.AtHeight(8);
            data = CBlockDiskPos(victim->nFile, victim->nDataPos);
            undo = CBlockDiskPos(victim->nFile, victim->nUndoPos);
        }
        // The size must be taken while the block on disk is still intact, since the read fails
        // once the header is damaged.
        blockSize = static_cast<uint32_t>(GetSerializedSize(Read(victim), CLIENT_VERSION_NUMBER));
        // A changed first header byte already makes the plain read of level 0 fail.
        if (std::string(c.what) == "header") FlipByte(data, "blk", 0);
        // The header stays as it was, so the block still reads at level 0; the changed transaction
        // shows up in the block check of level 1.
        if (std::string(c.what) == "transaction") FlipByte(data, "blk", blockSize - 1); // the coinbase's lock time
        if (std::string(c.what) == "undo") FlipByte(undo, "rev", 0);

        // Depth 5 from tip 10 reaches block 8. The levels add up, so a deeper one reports the same
        // error as the level that first finds it.
        for (int level = 0; level <= 4; ++level) {
            const auto [ok, log] = Verify(level, 5);
            EXPECT_EQ(ok, level < c.passesBelow) << c.what << " level " << level << "\n" << log;
            if (level >= c.passesBelow) {
                EXPECT_NE(log.find(c.error), std::string::npos) << c.what << "\n" << log;
            }
        }
    }
}

} // namespace
