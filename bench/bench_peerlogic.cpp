// Header handling of the message processor: a batch of headers from one
// peer through ProcessReceivedHeaders (continuity check, acceptance with the
// proof of work hashed outside the chain lock, the follow-up requests), at
// CryptoNight and at RandomX heights, with the cheap proof-of-work stand-in
// and with the real hashes, on one hashing thread; and the whole "headers" message path (framing,
// dispatch, parsing) with the stand-in. Counter: headers per second, to set
// against the header-sync deadline (900 s plus 1 ms per header the best
// header lags behind).
#include <consensus/chainparams.h>
#include <consensus/cryptonight_pow.h>
#include <consensus/pow.h>
#include <consensus/randomx_service.h>
#include <net/connman.h>
#include <net/framing.h>
#include <peerlogic/net_processing.h>
#include <primitives/merkle.h>
#include <primitives/pow_hooks.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <util/hash.h>
#include <util/scheduler.h>
#include <validation/chainstate.h>
#include <validation/headers.h>
#include <validation/loadindex.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "bench_chain.h"
#include "../tests/common/cheap_pow.h"

namespace {

using PeerBenchParams = HeaderBenchParams;

void InstallPow(bool real)
{
    if (real) {
        InstallCryptoNightPowHook();
        InstallRandomXPowHook();
    } else {
        InstallCheapProofOfWork();
    }
    InstallChainSeedLookup();
}

// The proof-of-work hash of a header of this short chain: every RandomX
// height here is keyed by genesis, which the lookup cannot know for headers
// that are not indexed yet.
uint256 MiningHash(const CBlockHeader& h, const uint256& genesisId)
{
    if (h.cnHeader.major_version <= 11) return h.GetPoWHash();
    const std::string blob = GetCryptoNoteHashingBlob(h.cnHeader);
    unsigned char seed[32];
    for (int i = 0; i < 32; ++i) seed[i] = genesisId.begin()[31 - i];
    uint256 out;
    GetRandomXHashHook()(h.nNonce, GetRandomXSeedHeight(h.nNonce), seed, blob.data(), blob.size(), out.begin(), 0, 0);
    return out;
}

// Headers on genesis, each solved against its bits with the installed hashes.
std::vector<CBlockHeader> MineHeaders(const CChainParams& params, int count)
{
    const CBlock& genesis = params.GenesisBlock();
    std::vector<CBlockHeader> out;
    uint256 prev = genesis.GetHash();
    uint32_t time = genesis.nTime;
    for (int h = 1; h <= count; ++h) {
        time += 120;
        CBlock b = MakeUnsolvedHeaderBlock(prev, time, h, genesis.nBits,
                                           h >= params.GetConsensus().nRandomXHeight ? 12 : 10);
        for (uint32_t n = 0;; ++n) {
            b.cnHeader.nonce = n;
            if (HashMeetsTarget(MiningHash(b, genesis.GetHash()), b.nBits, params.GetConsensus())) break;
        }
        out.push_back(b);
        prev = b.GetHash();
    }
    return out;
}

void FreshIndex(const CChainParams& params)
{
    UnloadChainStateGlobals();
    ResetBlockFileRegistry();
    pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, true, false);
    (void)LoadGenesisBlock(params);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    chainActive.AssignTip(LookupBlockIndex(params.GetConsensus().hashGenesisBlock));
}

struct PeerBench {
    CScheduler scheduler; // never serviced
    CConnman connman{1, 2};
    PeerLogicValidation logic{&connman, scheduler};
    PeerBench()
    {
        CConnman::StartOptions options;
        options.nOurServices = NODE_NETWORK | NODE_WITNESS_DATA;
        options.nSendBufferLimit = 1u << 30;
        options.nRecvFloodLimit = 5000000;
        options.pMsgProc = &logic;
        connman.ApplyOptionsForTests(options);
    }
};

std::unique_ptr<CConnNode> NewPeer(PeerBench& bench, NodeId id)
{
    auto peer = std::make_unique<CConnNode>(id, NODE_NETWORK | NODE_WITNESS_DATA, 0, INVALID_SOCKET, CPeerAddress(), 0,
                                            id, CPeerAddress(), "bench", true);
    bench.logic.OnPeerConnected(peer.get());
    peer->nPeerVersion = NODE_PROTOCOL_VERSION;
    peer->SetSendProtocolVersion(NODE_PROTOCOL_VERSION);
    peer->fHandshakeComplete = true;
    return peer;
}

void DropPeer(PeerBench& bench, std::unique_ptr<CConnNode>& peer)
{
    bool refresh = false;
    bench.logic.OnPeerDisconnected(peer->GetId(), refresh);
    peer.reset();
}

// state.range(0): 0 CryptoNight, 1 RandomX heights; state.range(1): 0 stand-in, 1 real hashes.
void BM_PeerHeaderBatch(benchmark::State& state)
{
    const bool randomX = state.range(0) == 1;
    const bool real = state.range(1) == 1;
    const int count = real ? 200 : 2000;
    BenchChainState chain("peerlogic", [real] { InstallPow(real); });
    PeerBenchParams params(randomX);
    FreshIndex(params);
    const std::vector<CBlockHeader> headers = MineHeaders(params, count);
    // Hashed on this thread alone: a per-core rate (the node hashes a batch on
    // every core), and no hashing thread keeps a RandomX machine until exit.
    SetHeaderHashThreads(1);
    PeerBench bench;
    NodeId id = 1;
    for (auto _ : state) {
        state.PauseTiming();
        FreshIndex(params);
        std::unique_ptr<CConnNode> peer = NewPeer(bench, id++);
        state.ResumeTiming();
        if (!bench.logic.ProcessReceivedHeaders(peer.get(), &bench.connman, headers, params, true)) {
            state.SkipWithError("batch refused");
        }
        state.PauseTiming();
        DropPeer(bench, peer);
        state.ResumeTiming();
    }
    state.counters["headers_per_s"] =
        benchmark::Counter(static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
    SetHeaderHashThreads(0);
    UnloadChainStateGlobals();
    InstallCheapProofOfWork();
}

BENCHMARK(BM_PeerHeaderBatch)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"randomx", "real_pow"})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The whole road of one "headers" message of 2000 headers: framing, dispatch, parsing, acceptance.
void BM_PeerHeadersMessage(benchmark::State& state)
{
    BenchChainState chain("peerlogic-msg", [] { InstallPow(false); });
    const CChainParams& params = GetGlobalChainParams();
    FreshIndex(params);
    const std::vector<CBlockHeader> headers = MineHeaders(params, 2000);
    std::vector<CBlock> blocks(headers.begin(), headers.end());
    const COutgoingNetMessage msg = MakeHeadersMessage(CNetMessageMaker(NODE_PROTOCOL_VERSION), blocks);
    std::vector<unsigned char> bytes = BuildMessageHeader(msg.command, msg.payload);
    bytes.insert(bytes.end(), msg.payload.begin(), msg.payload.end());
    PeerBench bench;
    NodeId id = 1;
    for (auto _ : state) {
        state.PauseTiming();
        FreshIndex(params);
        std::unique_ptr<CConnNode> peer = NewPeer(bench, id++);
        bool complete = false;
        (void)peer->ReceiveBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), complete);
        peer->HandOverCompleteMessages(1u << 30);
        state.ResumeTiming();
        std::atomic<bool> interrupt{false};
        bench.logic.ProcessMessages(peer.get(), interrupt);
        state.PauseTiming();
        DropPeer(bench, peer);
        state.ResumeTiming();
    }
    state.counters["headers_per_s"] =
        benchmark::Counter(2000.0 * state.iterations(), benchmark::Counter::kIsRate);
    UnloadChainStateGlobals();
}

BENCHMARK(BM_PeerHeadersMessage)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
