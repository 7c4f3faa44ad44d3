/*
 * Checks compact block relay from both ends: a block is reduced to its header, short ids and
 * prefilled transactions, and then put together again from the memory pool, a ring of extra
 * transactions and a list of the ones still missing. The path is MakeCompactBlock, then
 * InitFromCompactBlock, which fills what it can find, then ReconstructBlock with the missing
 * transactions in block order. The status returned separates malformed input from cases where the
 * whole block should be fetched instead. The closing tests cover the wire form of the messages
 * that ask for and carry missing transactions.
 */
#include <peerlogic/blockencodings.h>

#include <policy/txmempool.h>
#include <primitives/net_messages.h>
#include <primitives/streams.h>
#include <util/hash.h>
#include <util/version.h>

#include "../validation/chain_fixture.h"
#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using chain_test::BlockSpec;
using chain_test::MakeSpend;

constexpr int kVersion = PEER_PROTOCOL_VERSION;

void AddToPool(CMemPool& pool, const CTransactionHandle& tx)
{
    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // goes on.
    ASSERT_TRUE(
        pool.AddEntryCollectingAncestors(tx->GetHash(), CMemPoolEntry(tx, 1000, 0, 1, false, 1, EntryLockPoints())));
}

// A witness-carrying spend: its witness hash differs from its id.
CTransactionHandle WitnessSpend(uint32_t salt)
{
    CMutableTransaction tx(*MakeSpend(salt));
    tx.vin[0].scriptWitness.stack = {{0x01, static_cast<unsigned char>(salt)}};
    return MakeTransactionHandle(tx);
}

// Runs a reader over raw bytes and turns the outcome into text, so that a test can compare the
// exact reason for a refusal. Exceptions other than StreamFailure pass through to the test.
std::string ReadFailure(const std::function<void(CDataStream&)>& read, const std::vector<unsigned char>& bytes)
{
    CDataStream s(bytes, SER_TYPE_NETWORK, kVersion);
    try {
        read(s);
    } catch (const StreamFailure& e) {
        return e.what();
    }
    return "(no error)";
}

class BlockEncodingsTest : public chain_test::ChainFixture
{
protected:
    // A block on the tip holding n spends after the coinbase.
    CBlock BlockWith(uint32_t n, uint32_t salt = 1)
    {
        BlockSpec spec;
        // Salts run upwards from the given one: n = 3 with salt 1 uses 1, 2 and 3, which stand at
        // positions 1 to 3 behind the coinbase at 0.
        for (uint32_t i = 0; i < n; ++i) spec.txs.push_back(MakeSpend(salt + i));
        return MakeBlock(Tip(), spec);
    }

    // GoogleTest builds a new fixture object for each test, so pool entries added by one test
    // cannot fill positions in another.
    CMemPool pool;
    ExtraTxnRing noExtra;
};

TEST_F(BlockEncodingsTest, CompactFormOfABlock)
{
    BlockSpec spec;
    spec.txs = {MakeSpend(1), WitnessSpend(2)};
    const CBlock block = MakeBlock(Tip(), spec);

    for (bool witness : {false, true}) {
        const CBlockHeaderAndShortTxIDs cb = MakeCompactBlock(block, witness);
        EXPECT_EQ(cb.header.GetHash(), block.GetHash());
        ASSERT_EQ(cb.prefilledTxs.size(), 1u);
        EXPECT_EQ(cb.prefilledTxs[0].index, 0);
        EXPECT_EQ(cb.prefilledTxs[0].tx, block.vtx[0]);
        ASSERT_EQ(cb.shortTxIds.size(), 2u);
        // One prefilled coinbase and two short ids make three.
        EXPECT_EQ(CompactTxCount(cb), 3u);

        // Keys from the header and the nonce, independent of this record.
        CBlockHeaderAndShortTxIDs keys;
        keys.header = cb.header;
        keys.nonce = cb.nonce;
        keys.FillShortIdKeys();
        for (size_t i = 0; i < 2; ++i) {
            const CTransaction& tx = *block.vtx[i + 1];
            const uint256 hash = witness ? tx.WitnessHash() : tx.GetHash();
            // The mask keeps the low 48 bits of the SipHash value, so a short id fits in six
            // bytes. The hash fed in is the witness hash or the plain id, depending on the form
            // asked for.
            EXPECT_EQ(cb.shortTxIds[i], SipHash24Uint256(keys.shortIdKey0, keys.shortIdKey1, hash) & 0xffffffffffffULL);
        }
        // The second spend carries a witness: its id differs by form.
        EXPECT_NE(CompactShortId(cb, block.vtx[2]->GetHash()), CompactShortId(cb, block.vtx[2]->WitnessHash()));

        // The size counter agrees with the bytes written.
        CDataStream s(SER_TYPE_NETWORK, kVersion);
        s << cb;
        EXPECT_EQ(CompactBlockComputeSize(cb, kVersion), s.size());
        // The same record under the no-witness flag: the counter has to honour the flag in its
        // version argument just as the stream does, or the two sizes would part.
        CDataStream plain(SER_TYPE_NETWORK, kVersion | TX_NO_WITNESS_FLAG);
        plain << cb;
        EXPECT_EQ(CompactBlockComputeSize(cb, kVersion | TX_NO_WITNESS_FLAG), plain.size());
    }
    // A fresh nonce each time.
    EXPECT_NE(MakeCompactBlock(block, true).nonce, MakeCompactBlock(block, true).nonce);
}

TEST_F(BlockEncodingsTest, CoinbaseOnlyBlockNeedsNothing)
{
    const CBlock block = BlockWith(0);
    const CBlockHeaderAndShortTxIDs cb = MakeCompactBlock(block, true);
    // An unrelated pool entry, to show that a block without short ids takes nothing from the pool.
    AddToPool(pool, MakeSpend(50));
    PartiallyDownloadedBlock partial(&pool);
    ASSERT_EQ(partial.InitFromCompactBlock(cb, noExtra), RECONSTRUCT_OK);
    EXPECT_EQ(partial.TxCount(), 1u);
    EXPECT_TRUE(partial.HasTxAt(0));
    EXPECT_EQ(partial.nPrefilled, 1u);
    EXPECT_EQ(partial.nFromPool, 0u);
    CBlock rebuilt;
    ASSERT_EQ(partial.ReconstructBlock(rebuilt, {}), RECONSTRUCT_OK);
    EXPECT_EQ(rebuilt.GetHash(), block.GetHash());
    // A successful rebuild uses the object up: it goes back to the uninitialised state and has no
    // positions left.
    EXPECT_FALSE(partial.IsInitialised());
    EXPECT_EQ(partial.TxCount(), 0u);
}

TEST_F(BlockEncodingsTest, WholePoolPresentRebuildsWithoutRequest)
{
    const CBlock block = BlockWith(20);
    // Starts at 1 because the coinbase travels prefilled. That is why nFromPool is 20 below
    // although the block has 21 transactions.
    for (size_t i = 1; i < block.vtx.size(); ++i) AddToPool(pool, block.vtx[i]);
    for (uint32_t i = 0; i < 30; ++i) AddToPool(pool, MakeSpend(1000 + i)); // not in the block

    // The compact block as it comes off the wire.
    CDataStream s(SER_TYPE_NETWORK, kVersion);
    // The pool matches further down work only if the record read back yields the same short-id
    // keys that the sender used.
    s << MakeCompactBlock(block, true);
    CBlockHeaderAndShortTxIDs cb;
    cb.ReadFromStream(s);

    PartiallyDownloadedBlock partial(&pool);
    ASSERT_EQ(partial.InitFromCompactBlock(cb, noExtra), RECONSTRUCT_OK);
    for (size_t i = 0; i < block.vtx.size(); ++i) EXPECT_TRUE(partial.HasTxAt(i)) << i;
    EXPECT_EQ(partial.nFromPool, 20u);
    CBlock rebuilt;
    ASSERT_EQ(partial.ReconstructBlock(rebuilt, {}), RECONSTRUCT_OK);
    ASSERT_EQ(rebuilt.vtx.size(), block.vtx.size());
    for (size_t i = 0; i < block.vtx.size(); ++i) EXPECT_EQ(rebuilt.vtx[i]->GetHash(), block.vtx[i]->GetHash());
    EXPECT_EQ(rebuilt.GetHash(), block.GetHash());
}

TEST_F(BlockEncodingsTest, MissingTransactionsAreFilledInOrder)
{
    const CBlock block = BlockWith(6);
    // Pool holds positions 1, 3 and 5; the ring holds 2.
    for (size_t i : {1, 3, 5}) AddToPool(pool, block.vtx[i]);
    ExtraTxnRing ring(4);
    // Keyed by the witness hash because the compact block below is made in its witness form; under
    // another key the short id would not match. The other three slots stay empty and have to be
    // passed over.
    ring[1] = {block.vtx[2]->WitnessHash(), block.vtx[2]};
    const CBlockHeaderAndShortTxIDs cb = MakeCompactBlock(block, true);

    auto init = [&](PartiallyDownloadedBlock& partial) {
        ASSERT_EQ(partial.InitFromCompactBlock(cb, ring), RECONSTRUCT_OK);
    };
    {
        PartiallyDownloadedBlock partial(&pool);
        init(partial);
        std::vector<size_t> missing;
        for (size_t i = 0; i < partial.TxCount(); ++i) {
            if (!partial.HasTxAt(i)) missing.push_back(i);
        }
        EXPECT_EQ(missing, (std::vector<size_t>{4, 6}));
        // Ring hits are included in nFromPool: three from the pool and one from the ring give 4,
        // and nFromExtra tells how many of those came from the ring.
        EXPECT_EQ(partial.nFromPool, 4u);
        EXPECT_EQ(partial.nFromExtra, 1u);
        CBlock rebuilt;
        // The list carries no positions, so its order decides: the first entry goes to the first
        // gap, 4, and the second to the next gap, 6.
        ASSERT_EQ(partial.ReconstructBlock(rebuilt, {block.vtx[4], block.vtx[6]}), RECONSTRUCT_OK);
        EXPECT_EQ(rebuilt.GetHash(), block.GetHash());
    }

    // Each row is a wrong answer to the same two gaps, 4 and 6.
    struct Case {
        const char* name;
        std::vector<CTransactionHandle> missing;
        ReconstructStatus want;
    };
    const Case cases[] = {
        {"one too few", {block.vtx[4]}, RECONSTRUCT_INVALID},
        {"one too many", {block.vtx[4], block.vtx[6], block.vtx[1]}, RECONSTRUCT_INVALID},
        // A wrong transaction gives a wrong merkle root: possibly a short-id
        // clash, so the whole block is fetched rather than blaming the peer.
        {"swapped", {block.vtx[6], block.vtx[4]}, RECONSTRUCT_FALLBACK},
        {"null", {block.vtx[4], nullptr}, RECONSTRUCT_INVALID},
    };
    for (const Case& c : cases) {
        // Every case starts from a newly initialised object, so one attempt leaves nothing behind
        // for the next.
        PartiallyDownloadedBlock partial(&pool);
        init(partial);
        CBlock rebuilt;
        EXPECT_EQ(partial.ReconstructBlock(rebuilt, c.missing), c.want) << c.name;
    }
}

TEST_F(BlockEncodingsTest, RebuiltBlockFailingTheCheck)
{
    // Two coinbases: the merkle root is right, the block is not.
    BlockSpec spec;
    // With n = 0 the salt has no effect; this block is made just to supply a second coinbase,
    // which ends up at position 2 of the block under test.
    CBlock other = BlockWith(0, 77);
    spec.txs = {MakeSpend(1), other.vtx[0]};
    const CBlock block = MakeBlock(Tip(), spec);
    PartiallyDownloadedBlock partial(&pool);
    ASSERT_EQ(partial.InitFromCompactBlock(MakeCompactBlock(block, true), noExtra), RECONSTRUCT_OK);
    CBlock rebuilt;
    // Both missing transactions are the right ones, so the merkle root matches and the failure
    // comes from the block check itself, which has a status of its own.
    EXPECT_EQ(partial.ReconstructBlock(rebuilt, {block.vtx[1], block.vtx[2]}), RECONSTRUCT_CHECK_FAILED);
}

TEST_F(BlockEncodingsTest, InitialisationRefusals)
{
    const CBlock block = BlockWith(2);
    const CBlockHeaderAndShortTxIDs base = MakeCompactBlock(block, true);
    const CTransactionHandle empty = MakeTransactionHandle(CMutableTransaction());

    struct Case {
        const char* name;
        // A plain function pointer: the lambdas capture nothing and so convert to it, and the
        // empty transaction reaches them as an argument.
        void (*edit)(CBlockHeaderAndShortTxIDs&, const CTransactionHandle&);
        // Malformed records are INVALID. Equal short ids are FALLBACK, since two different
        // transactions can share a 48-bit id by chance and the sender need not be at fault.
        ReconstructStatus want;
    };
    const Case cases[] = {
        {"null header", [](CBlockHeaderAndShortTxIDs& cb, const CTransactionHandle&) { cb.header.nBits = 0; },
         RECONSTRUCT_INVALID},
        {"nothing at all",
         [](CBlockHeaderAndShortTxIDs& cb, const CTransactionHandle&) {
             cb.shortTxIds.clear();
             cb.prefilledTxs.clear();
         },
         RECONSTRUCT_INVALID},
        {"over 150000 transactions",
         [](CBlockHeaderAndShortTxIDs& cb, const CTransactionHandle&) {
             // With the two short ids and the one prefilled entry already there, this makes 150003
             // transactions.
             for (uint64_t i = 0; i < 150000; ++i) cb.shortTxIds.push_back(i + 10);
         },
         RECONSTRUCT_INVALID},
        {"prefilled transaction without inputs and outputs",
         [](CBlockHeaderAndShortTxIDs& cb, const CTransactionHandle& e) { cb.prefilledTxs.push_back({0, e}); },
         RECONSTRUCT_INVALID},
        {"prefilled position past the end",
         [](CBlockHeaderAndShortTxIDs& cb, const CTransactionHandle&) {
             // Two short ids and two prefilled: positions 0..3; 0 + 1 + 3 is 4.
             cb.prefilledTxs.push_back({3, cb.prefilledTxs[0].tx});
         },
         RECONSTRUCT_INVALID},
        {"prefilled position above 65535",
         [](CBlockHeaderAndShortTxIDs& cb, const CTransactionHandle&) {
             // The extra ids keep the end of the block out of reach: 70002 short ids and three
             // prefilled entries make 70005 positions. The second entry lands on 0 + 1 + 65535 =
             // 65536, which is inside the block but does not fit in 16 bits, so that limit alone
             // is what it breaks.
             for (uint64_t i = 0; i < 70000; ++i) cb.shortTxIds.push_back(i + 10);
             cb.prefilledTxs.push_back({65535, cb.prefilledTxs[0].tx});
             cb.prefilledTxs.push_back({0, cb.prefilledTxs[0].tx});
         },
         RECONSTRUCT_INVALID},
        {"two equal short ids",
         [](CBlockHeaderAndShortTxIDs& cb, const CTransactionHandle&) { cb.shortTxIds[1] = cb.shortTxIds[0]; },
         RECONSTRUCT_FALLBACK},
    };
    for (const Case& c : cases) {
        // Edits go to a copy, so base stays valid and the cases do not add up.
        CBlockHeaderAndShortTxIDs cb = base;
        c.edit(cb, empty);
        PartiallyDownloadedBlock partial(&pool);
        EXPECT_EQ(partial.InitFromCompactBlock(cb, noExtra), c.want) << c.name;
    }
}

// Ids aimed at one hash bucket: twelve may share it, thirteen make the
// reconstruction give up.
TEST_F(BlockEncodingsTest, CrowdedShortIdBucket)
{
    const CBlockHeaderAndShortTxIDs base = MakeCompactBlock(BlockWith(0), true);
    for (uint64_t n : {12u, 13u}) {
        // The bucket count the reconstruction's table has for n ids.
        std::unordered_map<uint64_t, uint32_t, std::hash<uint64_t>> probe;
        probe.max_load_factor(1.0);
        probe.reserve(n);
        const uint64_t buckets = probe.bucket_count();
        CBlockHeaderAndShortTxIDs cb = base;
        // Multiples of the bucket count leave remainder 0. Where std::hash returns an integer
        // unchanged and the bucket is the remainder, as in libstdc++, all of them land in bucket
        // 0; with 13 buckets the ids would be 13, 26, 39 and so on. A library that picks buckets
        // in another way would not crowd them like this.
        for (uint64_t k = 1; k <= n; ++k) cb.shortTxIds.push_back(k * buckets);
        PartiallyDownloadedBlock partial(&pool);
        EXPECT_EQ(partial.InitFromCompactBlock(cb, noExtra), n == 12 ? RECONSTRUCT_OK : RECONSTRUCT_FALLBACK) << n;
    }
}

// Prefilled entries 0 and 0 are positions 0 and 1.
TEST_F(BlockEncodingsTest, DifferentialPrefilledPositions)
{
    const CBlock block = BlockWith(3);
    CBlockHeaderAndShortTxIDs cb = MakeCompactBlock(block, true);
    cb.prefilledTxs.push_back({0, block.vtx[1]});
    // The transaction at position 1 now travels prefilled, so its short id has to go; the two that
    // remain stand for positions 2 and 3. Leaving it in would make five transactions out of four.
    cb.shortTxIds.erase(cb.shortTxIds.begin());
    // A null pool is accepted, and positions are then filled from the prefilled entries and the
    // ring.
    PartiallyDownloadedBlock partial(nullptr);
    ASSERT_EQ(partial.InitFromCompactBlock(cb, noExtra), RECONSTRUCT_OK);
    EXPECT_TRUE(partial.HasTxAt(0));
    EXPECT_TRUE(partial.HasTxAt(1));
    EXPECT_FALSE(partial.HasTxAt(2));
    EXPECT_FALSE(partial.HasTxAt(3));
    CBlock rebuilt;
    ASSERT_EQ(partial.ReconstructBlock(rebuilt, {block.vtx[2], block.vtx[3]}), RECONSTRUCT_OK);
    EXPECT_EQ(rebuilt.GetHash(), block.GetHash());

    // With no short ids, a second entry skipping one position points past the end.
    CBlockHeaderAndShortTxIDs bad = MakeCompactBlock(BlockWith(0), true);
    // The new entry lands on 0 + 1 + 1 = 2, while two entries in all give just positions 0 and 1.
    bad.prefilledTxs.push_back({1, block.vtx[1]});
    PartiallyDownloadedBlock refused(nullptr);
    EXPECT_EQ(refused.InitFromCompactBlock(bad, noExtra), RECONSTRUCT_INVALID);
}

// A short id that two candidates claim is left empty, and a third claimant
// does not fill it again. The ring's keys are taken as given, so it can
// stand for transactions whose short ids collide.
TEST_F(BlockEncodingsTest, SharedShortIdLeavesThePositionEmpty)
{
    const CBlock block = BlockWith(3);
    const CBlockHeaderAndShortTxIDs cb = MakeCompactBlock(block, false);
    // The compact block was made without witness hashes, so GetHash is the key under which a
    // candidate matches position 2.
    const uint256 target = block.vtx[2]->GetHash();

    ExtraTxnRing ring;
    ring.emplace_back(target, MakeSpend(900));
    ring.emplace_back(target, MakeSpend(901));
    // The third claimant is the right transaction, and it still must not be taken: once two
    // candidates have clashed, the position stays open and has to be requested.
    ring.emplace_back(target, block.vtx[2]);
    PartiallyDownloadedBlock partial(&pool);
    ASSERT_EQ(partial.InitFromCompactBlock(cb, ring), RECONSTRUCT_OK);
    EXPECT_FALSE(partial.HasTxAt(2));
    // A position that was given up does not count as found, so both counters end at 0.
    EXPECT_EQ(partial.nFromPool, 0u);
    EXPECT_EQ(partial.nFromExtra, 0u);

    // Two pool entries under one hash: the same rule in the pool scan.
    AddToPool(pool, block.vtx[1]);
    AddToPool(pool, MakeSpend(902));
    {
        std::lock_guard<std::recursive_mutex> lock(pool.poolLock);
        // Relies on MakeSpend giving the same transaction for the same salt; otherwise the lookup
        // would miss the entry just added.
        auto second = pool.mapTx.find(MakeSpend(902)->GetHash());
        // Ties the hash of the block's first spend to the pool entry of another transaction,
        // twice, so that several entries claim position 1. The list is edited directly, hence the
        // lock.
        pool.witnessHashes.emplace_back(block.vtx[1]->GetHash(), second);
        pool.witnessHashes.emplace_back(block.vtx[1]->GetHash(), second);
    }
    PartiallyDownloadedBlock fromPool(&pool);
    ASSERT_EQ(fromPool.InitFromCompactBlock(cb, noExtra), RECONSTRUCT_OK);
    EXPECT_FALSE(fromPool.HasTxAt(1));
    EXPECT_EQ(fromPool.nFromPool, 0u);
    {
        std::lock_guard<std::recursive_mutex> lock(pool.poolLock);
        // Takes the two forged entries off again, so that the list agrees with the pool's map
        // before the pool is destroyed.
        pool.witnessHashes.pop_back();
        pool.witnessHashes.pop_back();
    }
}

TEST_F(BlockEncodingsTest, SameTransactionInPoolAndRingCountsOnce)
{
    const CBlock block = BlockWith(2);
    AddToPool(pool, block.vtx[1]);
    ExtraTxnRing ring;
    ring.emplace_back(block.vtx[1]->WitnessHash(), block.vtx[1]);
    ring.emplace_back(uint256(), nullptr); // an empty slot
    PartiallyDownloadedBlock partial(&pool);
    ASSERT_EQ(partial.InitFromCompactBlock(MakeCompactBlock(block, true), ring), RECONSTRUCT_OK);
    EXPECT_TRUE(partial.HasTxAt(1));
    EXPECT_FALSE(partial.HasTxAt(2));
    // Unlike two different transactions under one short id, the same transaction met twice is no
    // clash: the position stays filled and is credited to the pool, where it was found first.
    EXPECT_EQ(partial.nFromPool, 1u);
    EXPECT_EQ(partial.nFromExtra, 0u);
}

// Writes the request by hand from raw gaps, so that a test can send values such as 65536 that do
// not fit a 16-bit index.
std::vector<unsigned char> GetBlockTxnBytes(const std::vector<uint64_t>& gaps)
{
    CDataStream s(SER_TYPE_NETWORK, kVersion);
    s << uint256S("77");
    WriteCompactSize(s, gaps.size());
    for (uint64_t g : gaps) WriteCompactSize(s, g);
    return s.Bytes();
}

TEST(GetBlockTxnTest, DifferentialIndexes)
{
    struct Case {
        // Gaps as sent. A later gap is added to the position before it plus one: {5, 0, 10} gives
        // 5, then 5 + 1 + 0 = 6, then 6 + 1 + 10 = 17.
        std::vector<uint64_t> wire;
        std::vector<uint16_t> positions;
        // Null where the read succeeds. The two texts tell a single value above 65535 from a sum
        // that passes it, as in 65534 + 1 + 1 = 65536.
        const char* error;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 2}, nullptr},
        {{5, 0, 10}, {5, 6, 17}, nullptr},
        {{65534, 0}, {65534, 65535}, nullptr},
        {{65534, 1}, {}, "indexes overflowed 16 bits"},
        {{65535, 0}, {65535, 0}, nullptr},
        {{65536}, {}, "index overflowed 16 bits"},
        {{}, {}, nullptr},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> bytes = GetBlockTxnBytes(c.wire);
        GetBlockTxnRequest req;
        const std::string err = ReadFailure([&](CDataStream& s) { ReadGetBlockTxnRequest(s, req); }, bytes);
        if (c.error) {
            EXPECT_EQ(err, c.error);
            continue;
        }
        EXPECT_EQ(err, "(no error)");
        EXPECT_EQ(req.blockhash, uint256S("77"));
        EXPECT_EQ(req.indexes, c.positions);
    }

    // What the message maker writes reads back.
    GetBlockTxnRequest req;
    req.blockhash = uint256S("99");
    // Covers both ends of the 16-bit range and a pair of neighbours; the gaps between these are 0,
    // 2, 0, 995 and 64534.
    req.indexes = {0, 3, 4, 1000, 65535};
    const COutgoingNetMessage msg = MakeGetBlockTxnMessage(CNetMessageMaker(kVersion), req);
    CDataStream s(msg.payload, SER_TYPE_NETWORK, kVersion);
    GetBlockTxnRequest back;
    ReadGetBlockTxnRequest(s, back);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(back.indexes, req.indexes);
}

TEST(GetBlockTxnTest, ForgedCountsCostNoMemory)
{
    // Ten million claimed entries followed by a few bytes.
    CDataStream s(SER_TYPE_NETWORK, kVersion);
    s << uint256S("77");
    WriteCompactSize(s, 10000000);
    // Both messages begin with a block hash and a count, so one buffer serves both readers, which
    // must run out of data rather than trust the count.
    s << uint8_t{1} << uint8_t{2};
    EXPECT_EQ(ReadFailure([](CDataStream& in) {
                  GetBlockTxnRequest req;
                  ReadGetBlockTxnRequest(in, req);
              },
                          s.Bytes()),
              "CDataStream::read(): end of data");
    EXPECT_EQ(ReadFailure([](CDataStream& in) {
                  BlockTxnResponse resp;
                  resp.ReadFromStream(in);
              },
                          s.Bytes()),
              "CDataStream::read(): end of data");
}

TEST(BlockTxnTest, RoundTripWithAndWithoutWitness)
{
    BlockTxnResponse resp;
    resp.blockhash = uint256S("abcd");
    resp.txs = {MakeSpend(1), WitnessSpend(2)};
    for (int flags : {0, TX_NO_WITNESS_FLAG}) {
        // The flag sits in the stream's version, so writing and reading through the same stream
        // agree on the form.
        CDataStream s(SER_TYPE_NETWORK, kVersion | flags);
        s << resp;
        BlockTxnResponse back;
        back.ReadFromStream(s);
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(back.blockhash, resp.blockhash);
        ASSERT_EQ(back.txs.size(), 2u);
        // The id does not cover the witness, so it is the same in both forms even where the
        // witness was left out.
        EXPECT_EQ(back.txs[1]->GetHash(), resp.txs[1]->GetHash());
        EXPECT_EQ(back.txs[1]->HasWitness(), flags == 0);
    }
}

} // namespace
