// What the chain benchmarks share: a regtest chain state of the benchmark's
// own (a data directory, in-memory databases, genesis as the tip), torn down
// again at the end.
#ifndef YELT_BENCH_BENCH_CHAIN_H
#define YELT_BENCH_BENCH_CHAIN_H

#include <coins/coins.h>
#include <primitives/block.h>
#include <primitives/merkle.h>
#include <primitives/transaction.h>
#include <consensus/chainparams.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/scheduler.h>
#include <util/utiltime.h>
#include <validation/chainstate.h>
#include <validation/loadindex.h>
#include <validation/validationinterface.h>

#include "bench_keys.h"

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class BenchChainState
{
public:
    // name tags the temporary data directory; installHooks runs before the
    // chain state is built (proof-of-work stand-ins and the like).
    explicit BenchChainState(const std::string& name, const std::function<void()>& installHooks = {})
    {
        std::string tmpl = "/tmp/yelt-bench-" + name + "-XXXXXX";
        const char* made = mkdtemp(tmpl.data());
        m_path = made != nullptr ? made : "/tmp/yelt-bench-" + name;
        SelectChainParams("regtest");
        const std::string arg = "-datadir=" + m_path;
        const char* argv[] = {"yelt_bench", arg.c_str()};
        g_argStore.ParseCommandLine(2, argv);
        ClearDataDirectoryCache();
        m_logToFile = g_logToFile;
        g_logToFile = false;
        if (installHooks) installHooks();
        AccessMainSignals().AttachScheduler(m_scheduler);
        UnloadChainStateGlobals();
        ResetBlockFileRegistry();
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, true, false);
        pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 22, true, false);
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
        const CChainParams& params = GetGlobalChainParams();
        SetMockedTime(static_cast<int64_t>(params.GenesisBlock().nTime) + 400 * 86400);
        if (!LoadGenesisBlock(params)) std::abort();
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CBlockIndex* genesis = LookupBlockIndex(params.GetConsensus().hashGenesisBlock);
        chainActive.AssignTip(genesis);
        pcoinsTip->SetBestBlockHash(genesis->GetBlockHash());
        g_chainstate.setBlockIndexCandidates.insert(genesis);
    }
    ~BenchChainState()
    {
        AccessMainSignals().DrainCallbackQueue();
        AccessMainSignals().DetachScheduler();
        UnloadChainStateGlobals();
        pcoinsTip.reset();
        pcoinsdbview.reset();
        pblocktree.reset();
        ResetBlockFileRegistry();
        SetMockedTime(0);
        g_logToFile = m_logToFile;
        const char* argv[] = {"yelt_bench"};
        g_argStore.ParseCommandLine(1, argv);
        ClearDataDirectoryCache();
        boost::system::error_code ec;
        boost::filesystem::remove_all(m_path, ec);
    }
    BenchChainState(const BenchChainState&) = delete;
    BenchChainState& operator=(const BenchChainState&) = delete;

private:
    CScheduler m_scheduler; // the hub's queue; never serviced, drained at the end
    std::string m_path;
    bool m_logToFile = true;
};

/** Regtest, with RandomX from height 1 when asked: the header benchmarks' chain. */
class HeaderBenchParams : public CChainParams
{
public:
    explicit HeaderBenchParams(bool randomX)
    {
        const std::unique_ptr<CChainParams> base = CreateChainParams("regtest");
        networkId = base->NetworkId();
        consensus = base->GetConsensus();
        if (randomX) consensus.nRandomXHeight = 1;
        messageStart = base->MessageStart();
        genesis = base->GenesisBlock();
        checkpoints = base->Checkpoints();
    }
    int DefaultYeltDbCheckInterval() const override { return 0; }
};

/**
 * A block of one made-up coinbase on prev, with the CryptoNote part linked
 * but not solved (nonce 0): the header the header benchmarks then solve.
 */
inline CBlock MakeUnsolvedHeaderBlock(const uint256& prev, uint32_t time, int height, uint32_t bits,
                                      uint8_t majorVersion)
{
    CBlock b;
    b.nVersion = 0x20000000;
    b.hashPrevBlock = prev;
    b.nTime = time;
    b.nBits = bits;
    b.nNonce = static_cast<uint32_t>(height);
    CMutableTransaction cb;
    cb.vin.resize(1);
    cb.vin[0].scriptSig.PushInt64(height);
    cb.vin[0].scriptSig.PushInt64(height);
    cb.vout.resize(1);
    cb.vout[0].nValue = 1;
    b.vtx.push_back(MakeTransactionHandle(std::move(cb)));
    b.hashMerkleRoot = ComputeBlockMerkleRoot(b);
    b.cnHeader.major_version = majorVersion;
    b.cnHeader.timestamp = time;
    b.cnHeader.prev_hash = b.GetLinkHash();
    return b;
}

#endif // YELT_BENCH_BENCH_CHAIN_H
