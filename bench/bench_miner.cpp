// Block template assembly over pools of 10k, 50k and 100k entries: package
// selection, the coinbase and the trial connection of the finished block on
// a regtest chain held in memory (the genesis block in a temporary data
// directory). The pool mixes lone transactions with chains of up to four,
// each spending a coin of the tip's view with an anyone-can-spend script.
#include <coins/coins.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <miner/miner.h>
#include <policy/txmempool.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/utiltime.h>
#include <validation/chainstate.h>
#include <validation/flush.h>
#include <validation/loadindex.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds a throwaway regtest chain state and memory pools of a requested size, then times
// CreateNewBlock over them. Chain() constructs the single BenchChain on first use, Pool() fills
// and keeps one pool per size, and BM_TemplateAssembly fetches both before its timed loop.
// AnyoneCanSpend pushes a four-byte tag and drops it again, leaving the OP_1 result; the counter
// behind the tags is shared by the pools, so their outputs all get different scripts. The coins
// that the pools spend live in pcoinsTip, which therefore has to stay in place while templates are
// made.
CScript AnyoneCanSpend(uint32_t tag)
{
    CScript s;
    s << OP_1;
    std::vector<unsigned char> b(4);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(tag >> (8 * i));
    s.PushData(b);
    s << OP_DROP;
    return s;
}

/** The regtest chain at its genesis block, set up once per run and removed at exit. */
class BenchChain
{
public:
    BenchChain()
    {
        SelectChainParams("regtest");
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/yelt-bench-miner-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary directory");
        dir = pattern;
        const std::string arg = "-datadir=" + dir.string();
        const char* argv[] = {"yelt_bench", arg.c_str()};
        g_argStore.ParseCommandLine(2, argv);
        ClearDataDirectoryCache();
        g_logToConsole = false;
        if (!OpenDebugLogFile(boost::filesystem::path((dir / "debug.log").string()))) {
            throw std::runtime_error("no debug log");
        }
        InstallBlockStoreFlushHooks();
        UnloadChainStateGlobals();
        ResetBlockFileRegistry();
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, true, false);
        pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20, true, false);
        // The cache keeps reading through the view below it, so pcoinsdbview must be created first
        // and released last.
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
        const CChainParams& params = GetGlobalChainParams();
        // Pins the clock to one day (86400 seconds) after the genesis block, so results don't
        // depend on the date of the run.
        SetMockedTime(int64_t(params.GenesisBlock().nTime) + 86400);
        if (!LoadGenesisBlock(params)) throw std::runtime_error("no genesis block");
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CBlockIndex* genesis = LookupBlockIndex(params.GetConsensus().hashGenesisBlock);
        // The active tip and the best block of the coins cache must name the same block, or a
        // block built on the tip would not fit the coins view.
        chainActive.AssignTip(genesis);
        pcoinsTip->SetBestBlockHash(genesis->GetBlockHash());
    }
    // Tears down in reverse order of dependence: pools, chain globals, the coins cache before its
    // backing view, and the directory once the databases are closed. The error_code overload keeps
    // a failed removal from throwing out of the destructor.
    ~BenchChain()
    {
        pools.clear();
        UnloadChainStateGlobals();
        pcoinsTip.reset();
        pcoinsdbview.reset();
        pblocktree.reset();
        ResetBlockFileRegistry();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    /** A pool of n entries over fresh coins, built on first use. */
    CMemPool& Pool(size_t n)
    {
        std::unique_ptr<CMemPool>& pool = pools[n];
        if (pool) return *pool;
        pool = std::make_unique<CMemPool>();
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        size_t added = 0;
        // Each pass funds one chain, whose depth cycles through 1, 2, 3 and 4. Four coins thus
        // carry ten transactions, and a pool of 10000 needs 4000 coins. The inner loop also tests
        // added, so the last chain is cut short if n is reached.
        for (uint32_t chain = 0; added < n; ++chain) {
            uint256 fund;
            // Makes an outpoint hash from the chain number in bytes 0 to 3 and the pool size in
            // bytes 4 to 7, low byte first. Chain 258 gives 2, 1, 0, 0. Including n keeps pools of
            // different sizes from funding themselves with the same coin.
            for (int b = 0; b < 4; ++b) fund.begin()[b] = static_cast<unsigned char>(chain >> (8 * b));
            for (int b = 0; b < 4; ++b) fund.begin()[4 + b] = static_cast<unsigned char>(n >> (8 * b));
            fund.begin()[31] = 0xf1;
            COutPoint prev(fund, 0);
            CAmount value = 10000000;
            pcoinsTip->InsertCoin(prev, CUnspentCoin(CTxOut(value, AnyoneCanSpend(++tag)), 0, false), false);
            const size_t depth = 1 + chain % 4;
            for (size_t d = 0; d < depth && added < n; ++d, ++added) {
                // Spreads fees over 100 to 20099 in a repeatable way: for added = 3, 23757 % 20000
                // = 3757, so the fee is 3857. Four such fees take at most 80396 from the 10000000
                // of a coin, so output values stay positive.
                const CAmount fee = 100 + CAmount((added * 7919) % 20000);
                CMutableTransaction m;
                m.nVersion = 2;
                m.vin.emplace_back(prev);
                value -= fee;
                m.vout.emplace_back(value, AnyoneCanSpend(++tag));
                CTransactionHandle tx = MakeTransactionHandle(std::move(m));
                if (!pool->AddEntryCollectingAncestors(
                        tx->GetHash(), CMemPoolEntry(tx, fee, int64_t(added), 1, false, 4, EntryLockPoints()))) {
                    throw std::runtime_error("pool refused a transaction");
                }
                // The next transaction in the chain spends this output. Its parent is already in
                // the pool by then, so its ancestors can be found.
                prev = COutPoint(tx->GetHash(), 0);
            }
        }
        return *pool;
    }

private:
    std::filesystem::path dir;
    std::map<size_t, std::unique_ptr<CMemPool>> pools;
    uint32_t tag = 0;
};

BenchChain& Chain()
{
    // Constructed on the first call and destroyed at normal exit, which is when the temporary
    // directory goes away.
    static BenchChain chain;
    return chain;
}

void BM_TemplateAssembly(benchmark::State& state)
{
    CMemPool& pool = Chain().Pool(size_t(state.range(0)));
    BlockTemplateAssembler assembler(GetGlobalChainParams(), pool, BlockTemplateOptions());
    const CScript payout = AnyoneCanSpend(0);
    size_t txs = 0;
    for (auto _ : state) {
        std::unique_ptr<BlockTemplate> t = assembler.CreateNewBlock(payout, true);
        // Leaves out the coinbase. The counter shows the last template's size, not a sum over
        // passes.
        txs = t->block.vtx.size() - 1;
        benchmark::DoNotOptimize(t);
    }
    state.counters["block_txs"] = double(txs);
}
BENCHMARK(BM_TemplateAssembly)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
