// Compact blocks: building the compact form, and rebuilding a block of
// 5,000 transactions from a pool of 100,000.
#include <consensus/chainparams.h>
#include <consensus/pow.h>
#include <peerlogic/blockencodings.h>
#include <policy/txmempool.h>
#include <primitives/merkle.h>
#include <primitives/pow_hooks.h>
#include <util/hash.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Times the making of a compact block and its rebuilding against one large shared pool. The first
// benchmark to call Shared pays for the fixture, outside its timed loop: the pool is filled, a
// block of pool transactions is assembled and solved, and its compact form is kept. The two
// rebuilding benchmarks match that form against the pool and abort on anything but full success,
// so a failed rebuild is not timed as a fast one.
constexpr size_t POOL_TXS = 100000;
constexpr size_t BLOCK_TXS = 5000;

CTransactionHandle Spend(uint32_t salt)
{
    CMutableTransaction m;
    uint256 prev;
    // The salt fills the first four bytes, lowest first, so each transaction spends a different
    // output and none conflict in the pool. Salt 258 gives bytes 02 01 00 00, index 0 and value
    // 1258.
    for (int i = 0; i < 4; ++i) prev.begin()[i] = static_cast<unsigned char>(salt >> (8 * i));
    prev.begin()[31] = 0xb7;
    m.vin.emplace_back(COutPoint(prev, salt % 3));
    m.vout.emplace_back(1000 + salt, CScript() << OP_1);
    return MakeTransactionHandle(std::move(m));
}

// The pool and a block of every 20th pool transaction, built once.
struct Fixture {
    CMemPool pool;
    CBlock block;
    CBlockHeaderAndShortTxIDs compact;
    std::vector<CTransactionHandle> missing; // filled for the partial case

    Fixture()
    {
        SelectChainParams("regtest");
        // A plain Hash stands in for CryptoNight to keep the solving loop below cheap, so it has
        // to be installed before GetPoWHash is called. The variant byte is hashed too, which keeps
        // variants apart.
        SetCryptoNightHashHook([](const void* data, size_t length, unsigned char* out32, int variant, int, uint64_t) {
            const auto* p = static_cast<const unsigned char*>(data);
            const unsigned char v = static_cast<unsigned char>(variant);
            const uint256 h = Hash(p, p + length, &v, &v + 1);
            std::copy(h.begin(), h.end(), out32);
        });
        const Consensus::Params& consensus = GetGlobalChainParams().GetConsensus();

        std::vector<CTransactionHandle> txs;
        txs.reserve(POOL_TXS);
        for (uint32_t i = 0; i < POOL_TXS; ++i) {
            txs.push_back(Spend(i));
            pool.AddEntryCollectingAncestors(txs.back()->GetHash(),
                                             CMemPoolEntry(txs.back(), 1000, i, 1, false, 4, EntryLockPoints()));
        }

        CMutableTransaction coinbase;
        coinbase.vin.resize(1);
        coinbase.vin[0].scriptSig.PushInt64(1);
        coinbase.vin[0].scriptSig.PushInt64(4242);
        coinbase.vout.emplace_back(50 * COIN, CScript() << OP_1);
        block.nVersion = 0x20000000;
        block.nTime = 1700000000;
        block.nBits = 0x207fffff;
        block.nNonce = 1;
        block.vtx.push_back(MakeTransactionHandle(std::move(coinbase)));
        // The stride is 100000 / 5000 = 20, so the block takes transactions 0, 20 and so on up to
        // 99980. They follow the coinbase, which is not in the pool.
        for (size_t i = 0; i < BLOCK_TXS; ++i) block.vtx.push_back(txs[i * (POOL_TXS / BLOCK_TXS)]);
        block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
        block.cnHeader.major_version = 10;
        block.cnHeader.timestamp = block.nTime;
        block.cnHeader.num_txes = 1;
        block.cnHeader.prev_hash = block.GetLinkHash();
        for (uint32_t nonce = 0;; ++nonce) {
            block.cnHeader.nonce = nonce;
            if (HashMeetsTarget(block.GetPoWHash(), block.nBits, consensus)) break;
        }
        compact = MakeCompactBlock(block, true);
    }
};

Fixture& Shared()
{
    static Fixture* fixture = new Fixture(); // lives to the end of the run
    return *fixture;
}

void BM_MakeCompactBlock(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(MakeCompactBlock(f.block, true));
    state.SetItemsProcessed(state.iterations() * BLOCK_TXS);
}
BENCHMARK(BM_MakeCompactBlock)->Unit(benchmark::kMicrosecond);

void BM_CompactBlockInit(benchmark::State& state)
{
    Fixture& f = Shared();
    const ExtraTxnRing ring;
    for (auto _ : state) {
        // Each pass needs a new object, as it holds the state of one block being rebuilt.
        PartiallyDownloadedBlock partial(&f.pool);
        if (partial.InitFromCompactBlock(f.compact, ring) != RECONSTRUCT_OK) std::abort();
        benchmark::DoNotOptimize(partial.nFromPool);
    }
    state.SetItemsProcessed(state.iterations() * BLOCK_TXS);
}
BENCHMARK(BM_CompactBlockInit)->Unit(benchmark::kMillisecond);

// Initialisation, then the rebuild with its block check.
void BM_CompactBlockReconstruct(benchmark::State& state)
{
    Fixture& f = Shared();
    const ExtraTxnRing ring;
    for (auto _ : state) {
        PartiallyDownloadedBlock partial(&f.pool);
        if (partial.InitFromCompactBlock(f.compact, ring) != RECONSTRUCT_OK) std::abort();
        CBlock rebuilt;
        // The list of missing transactions is empty: the pool holds all but the coinbase, which
        // the compact form carries itself. The timing includes initialisation, so compare it with
        // BM_CompactBlockInit to see what the rebuild adds.
        if (partial.ReconstructBlock(rebuilt, {}) != RECONSTRUCT_OK) std::abort();
        benchmark::DoNotOptimize(rebuilt.vtx.size());
    }
    state.SetItemsProcessed(state.iterations() * BLOCK_TXS);
}
BENCHMARK(BM_CompactBlockReconstruct)->Unit(benchmark::kMillisecond);

} // namespace
