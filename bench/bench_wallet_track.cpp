// Wallet money and tracking: the trusted balance of a wallet of 10k
// confirmed transactions with its cached amounts filled (what the GUI's
// polling costs) and cleared (the first query after a change), and a chain
// rescan in blocks per second over a regtest chain of 500 stored blocks of
// 20 transactions, one of which pays the wallet.
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <primitives/merkle.h>
#include <primitives/pow_hooks.h>
#include <script/key.h>
#include <script/standard.h>
#include <storage/blockstore.h>
#include <util/hash.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <validation/flush.h>
#include <wallet/wallet.h>

#include "bench_chain.h"
#include "bench_keys.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Times a balance query and a chain rescan against a KeyedWallet, whose script Payment pays.
// InstallBenchPow is handed to BenchChainState and puts a cheap hash in place of CryptoNight, so
// that blocks can be mined during setup. The balance benchmark loads its payments straight into
// the wallet, while RescanChain mines and stores blocks that the scan has to read back. Where both
// locks are held here, cs_main is taken before cs_walletState.
void InstallBenchPow()
{
    // The variant is hashed as one extra byte after the data, so the same data gives different
    // hashes under different variants. The last two parameters are ignored.
    SetCryptoNightHashHook([](const void* data, size_t length, unsigned char* out32, int variant, int, uint64_t) {
        const auto* p = static_cast<const unsigned char*>(data);
        const unsigned char v = static_cast<unsigned char>(variant);
        const uint256 h = Hash(p, p + length, &v, &v + 1);
        std::copy(h.begin(), h.end(), out32);
    });
    InstallChainSeedLookup();
    InstallBlockStoreFlushHooks();
}

/** A storage-less wallet holding one new key, and that key's script. */
struct KeyedWallet {
    CWallet wallet;
    CScript script;
    KeyedWallet()
    {
        EnsureKeyContexts();
        CKey key;
        key.GenerateRandom(true);
        // A constructor has no benchmark state to report an error to, so failure ends the process.
        if (!wallet.AddKeyPubKey(key, key.DerivePubKey())) std::abort();
        script = BuildDestinationScript(key.DerivePubKey().GetKeyId());
    }
};

// The salt becomes the index of the spent output, so payments with equal outputs still get
// different ids. The second output goes to a bare OP_1 script, not to the wallet: a value of 1007
// also makes an output of 503, which must not count in the balance.
CTransactionHandle Payment(uint32_t salt, const CScript& to, CAmount value)
{
    CMutableTransaction m;
    m.nVersion = 2;
    m.vin.emplace_back(COutPoint(uint256S("5a"), salt));
    m.vout.emplace_back(value, to);
    m.vout.emplace_back(value / 2, CScript() << OP_1);
    return MakeTransactionHandle(std::move(m));
}

void WalletTrustedBalance10k(benchmark::State& state)
{
    const bool warm = state.range(0) != 0;
    BenchChainState chain("wallet-balance", InstallBenchPow);
    KeyedWallet keyed;
    CWallet& wallet = keyed.wallet;
    const CBlockIndex* tip;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        tip = chainActive.Tip();
    }
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
        for (uint32_t i = 0; i < 10000; ++i) {
            CWalletTx wtx(nullptr, Payment(i, keyed.script, 1000 + i));
            // This only records a position: all 10,000 transactions claim index 1 of the tip
            // block, which is enough for them to count as confirmed.
            wtx.SetContainingBlock(tip, 1);
            wtx.nOrderPosition = i;
            (void)wallet.LoadWalletTx(wtx);
        }
    }
    // Sums the first outputs alone: 10,000 * 1000 plus 0 + 1 + ... + 9999 = 49,995,000 makes
    // 59,995,000.
    CAmount expected = 0;
    for (uint32_t i = 0; i < 10000; ++i) expected += 1000 + i;
    for (auto _ : state) {
        // Clearing is part of the measured time. The cached case never clears, so whatever its
        // first query has to fill is timed as well.
        if (!warm) wallet.InvalidateTxCaches();
        const CAmount balance = wallet.GetTrustedBalance();
        if (balance != expected) state.SkipWithError("wrong balance");
        benchmark::DoNotOptimize(balance);
    }
}
BENCHMARK(WalletTrustedBalance10k)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// 500 stored blocks of 20 transactions on genesis, made the active chain
// without connecting them (the scan only reads blocks of the active chain).
class RescanChain : public BenchChainState
{
public:
    // Holds cs_main for the whole build. Each round makes a block on parent, mines it, stores it
    // and moves parent to the new index entry; a block that is not accepted aborts the process.
    explicit RescanChain(const CScript& walletScript) : BenchChainState("wallet-rescan", InstallBenchPow)
    {
        const CChainParams& params = GetGlobalChainParams();
        const Consensus::Params& consensus = params.GetConsensus();
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CBlockIndex* parent = chainActive.Tip();
        // Runs on across blocks, so the 500 * 19 = 9500 payments all differ.
        uint32_t salt = 0;
        for (int b = 0; b < kBlocks; ++b) {
            CMutableTransaction coinbase;
            coinbase.vin.resize(1);
            // The height makes each coinbase unique. The second push keeps the script at two bytes
            // or more, the least Bitcoin's rules allow, even at heights 1 to 16, where the height
            // is a single opcode.
            coinbase.vin[0].scriptSig.PushInt64(parent->nHeight + 1);
            coinbase.vin[0].scriptSig.PushInt64(b);
            coinbase.vout.emplace_back(50 * COIN, CScript() << OP_1);
            CBlock block;
            block.nVersion = 0x20000000;
            block.hashPrevBlock = parent->GetBlockHash();
            block.nTime = parent->nTime + 120;
            block.nBits = GetNextTargetBits(parent, nullptr, consensus);
            block.nNonce = static_cast<uint32_t>(parent->nHeight + 1);
            block.vtx.push_back(MakeTransactionHandle(std::move(coinbase)));
            for (int t = 1; t < kTxPerBlock; ++t) {
                // Transaction 0 is the coinbase; of the other 19 only the first pays the wallet,
                // so a full scan finds one payment per block.
                block.vtx.push_back(Payment(++salt, t == 1 ? walletScript : CScript() << OP_2, COIN));
            }
            block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
            block.cnHeader.major_version = 10;
            block.cnHeader.timestamp = block.nTime;
            block.cnHeader.num_txes = 1;
            // Taken once the version, parent, time, bits, nonce and merkle root are set. The
            // search below then changes nothing but cnHeader.nonce.
            block.cnHeader.prev_hash = block.GetLinkHash();
            // The loop has no limit of its own and relies on an easy target, as regtest has, to
            // end after a few tries.
            for (uint32_t nonce = 0;; ++nonce) {
                block.cnHeader.nonce = nonce;
                if (HashMeetsTarget(block.GetPoWHash(), block.nBits, consensus)) break;
            }
            CValidationState state;
            CBlockIndex* entry = nullptr;
            if (!AcceptBlock(g_chainstate, std::make_shared<const CBlock>(block), state, params, &entry, true, nullptr,
                             nullptr)) {
                std::abort();
            }
            parent = entry;
        }
        // Done once, after the loop: until then each block is built from the parent pointer, not
        // from the active chain.
        chainActive.AssignTip(parent);
        m_genesis = chainActive.Genesis();
    }

    static constexpr int kBlocks = 500;
    static constexpr int kTxPerBlock = 20;
    const CBlockIndex* m_genesis = nullptr;
};

void WalletRescanBlocks(benchmark::State& state)
{
    // The wallet comes first because the chain's blocks pay its script.
    KeyedWallet keyed;
    RescanChain chain(keyed.script);
    int64_t blocks = 0;
    CWallet& wallet = keyed.wallet;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // Nothing found yet: every block's payment is stored anew.
            std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
            // The three maps are emptied together under one lock, so neither index is left naming
            // a transaction that mapWallet has dropped.
            wallet.mapOrderedItems.clear();
            wallet.mapWallet.clear();
            wallet.mapOutpointSpenders.clear();
        }
        state.ResumeTiming();
        WalletRescanReservation reserver(wallet);
        if (!reserver.reserve()) state.SkipWithError("reserved");
        if (wallet.ScanChainForWalletTxs(chain.m_genesis, nullptr, reserver, true) != nullptr)
            state.SkipWithError("a block could not be read");
        // The scan starts at genesis, so it covers 501 blocks, one more than were mined.
        blocks += RescanChain::kBlocks + 1;
    }
    // The maps are cleared at the start of an iteration, not at its end, so the last scan's 500
    // payments are still there to be counted.
    if (keyed.wallet.mapWallet.size() != RescanChain::kBlocks) state.SkipWithError("payments not found");
    state.SetItemsProcessed(blocks);
}
BENCHMARK(WalletRescanBlocks)->Unit(benchmark::kMillisecond);

} // namespace
