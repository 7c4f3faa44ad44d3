// getblock of a full block through the real HTTP server over loopback, on
// keep-alive connections, one per benchmark thread (1 and 16 clients): with
// verbosity 2 (every transaction's object, a reply of megabytes) and with
// verbosity 1 (the ids). The server runs 16 workers, so the clients share
// only the chain lock and the event loop. The block sits at height 1 of a
// regtest chain of its own: about 6,600 one-input, two-output transactions,
// the largest block the weight limit allows without witness data.
//
// Compare items_per_second of /threads:16 with /threads:1. slowest_ms, the
// slowest of the first client's calls beside the mean time per call, shows
// a reply held back by a delayed acknowledgement (some 40 ms).
#include "bench_chain.h"
#include "bench_rpc_server.h"

#include <consensus/tx_verify.h>
#include <crypto/sha256.h>
#include <rpc/server.h>
#include <rpcnode/register.h>
#include <script/script.h>
#include <validation/chainstate.h>

#include "../tests/rpc/http_test_client.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> RandomBytes(std::mt19937_64& rng, size_t n)
{
    std::vector<unsigned char> out(n);
    for (unsigned char& b : out) b = static_cast<unsigned char>(rng());
    return out;
}

// A DER-shaped signature (71 bytes with its hash type) and a compressed key,
// so the rendered script text has the shape of a real spend.
CScript SpendScript(std::mt19937_64& rng)
{
    std::vector<unsigned char> sig = {0x30, 0x44, 0x02, 0x20};
    std::vector<unsigned char> r = RandomBytes(rng, 32), s = RandomBytes(rng, 32);
    r[0] &= 0x7f;
    s[0] &= 0x3f;
    sig.insert(sig.end(), r.begin(), r.end());
    sig.push_back(0x02);
    sig.push_back(0x20);
    sig.insert(sig.end(), s.begin(), s.end());
    sig.push_back(0x01);
    std::vector<unsigned char> key = RandomBytes(rng, 33);
    key[0] = 0x02;
    CScript script;
    script.PushData(sig);
    script.PushData(key);
    return script;
}

CScript KeyHashScript(std::mt19937_64& rng)
{
    CScript script;
    script << OP_DUP << OP_HASH160;
    script.PushData(RandomBytes(rng, 20));
    script << OP_EQUALVERIFY << OP_CHECKSIG;
    return script;
}

CTransactionHandle MakeSpend(std::mt19937_64& rng)
{
    CMutableTransaction tx;
    uint256 prev;
    const std::vector<unsigned char> id = RandomBytes(rng, 32);
    std::copy(id.begin(), id.end(), prev.begin());
    tx.vin.emplace_back(prev, static_cast<uint32_t>(rng() % 4), SpendScript(rng));
    for (int i = 0; i < 2; ++i) {
        CTxOut out;
        out.nValue = static_cast<CAmount>(rng() % 100000000000);
        out.scriptPubKey = KeyHashScript(rng);
        tx.vout.push_back(out);
    }
    return MakeTransactionHandle(std::move(tx));
}

// The full block on genesis, built once (deterministic) and kept.
const CBlock& FullBlock(const CBlock& genesis, const uint256& genesisId)
{
    static const CBlock block = [&] {
        std::mt19937_64 rng(20240601);
        CBlock b = MakeUnsolvedHeaderBlock(genesisId, genesis.nTime + 120, 1, genesis.nBits, 10);
        const uint64_t empty = b.GetSerializeSize(PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG);
        b.vtx.push_back(MakeSpend(rng));
        const uint64_t perTx = b.GetSerializeSize(PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG) - empty;
        // Weight is four times the size without witness data; keep room for
        // the transaction count's wider compact size.
        const uint64_t room = MAX_BLOCK_WEIGHT / 4 - empty - 8;
        while (b.vtx.size() - 1 < room / perTx) b.vtx.push_back(MakeSpend(rng));
        b.hashMerkleRoot = ComputeBlockMerkleRoot(b);
        b.cnHeader.prev_hash = b.GetLinkHash();
        return b;
    }();
    return block;
}

// A regtest chain whose tip is the full block, and the server over it.
class GetBlockBenchEnv
{
public:
    GetBlockBenchEnv() : m_savedTransform(sha256::Transform), m_chain("rpc-getblock")
    {
        // The node hashes with the transform chosen at start-up.
        (void)SelectSha256Implementation();
        const CChainParams& params = GetGlobalChainParams();
        const CBlock& block = FullBlock(params.GenesisBlock(), params.GetConsensus().hashGenesisBlock);
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            CBlockIndex* entry = g_chainstate.IndexNewHeader(block);
            const CBlockDiskPos pos = SaveBlockToDisk(block, 1, params, nullptr);
            CValidationState state;
            if (pos.IsNull() || !g_chainstate.RecordBlockData(block, state, entry, pos, params.GetConsensus())) return;
            chainActive.AssignTip(entry);
            m_hash = entry->GetBlockHash().HexText();
        }
        m_size = block.GetSerializeSize(PEER_PROTOCOL_VERSION);
        m_txCount = block.vtx.size();
        // Registration is refused while a server runs, so stop any first.
        bench_rpc::StopServer();
        static std::once_flag registered;
        std::call_once(registered, [] { RegisterBlockchainRpcCommands(g_rpcCommandTable); });
        m_ok = bench_rpc::StartServer("getblock", DataDirectory(false).string(),
                                      {"-rpcthreads=16", "-rpcworkqueue=64"});
    }
    ~GetBlockBenchEnv()
    {
        bench_rpc::StopServer();
        sha256::Transform = m_savedTransform;
    }
    GetBlockBenchEnv(const GetBlockBenchEnv&) = delete;
    GetBlockBenchEnv& operator=(const GetBlockBenchEnv&) = delete;

    bool Ok() const { return m_ok && !m_hash.empty(); }
    const std::string& Hash() const { return m_hash; }
    uint64_t Size() const { return m_size; }
    size_t TxCount() const { return m_txCount; }

private:
    Sha256Transform m_savedTransform;
    BenchChainState m_chain;
    std::string m_hash;
    uint64_t m_size = 0;
    size_t m_txCount = 0;
    bool m_ok = false;
};

std::unique_ptr<GetBlockBenchEnv> g_env;

// Thread 0 builds the chain and the server before the first iteration and
// tears them down after the last; the loop's start and end are barriers for
// every thread, so the others use them only in between.
void GetBlockLoopback(benchmark::State& state, int verbosity)
{
    if (state.thread_index() == 0) g_env = std::make_unique<GetBlockBenchEnv>();
    std::unique_ptr<yelt_test::HttpClient> client;
    std::string body;
    size_t replyBytes = 0;
    double slowest = 0; // milliseconds
    for (auto _ : state) {
        if (!client) {
            if (!g_env->Ok()) {
                state.SkipWithError("cannot set up the chain and the RPC server");
                break;
            }
            // One untimed call per client first: the workers' heaps grow to
            // the size of a reply once, as on a node that serves such calls.
            state.PauseTiming();
            client = std::make_unique<yelt_test::HttpClient>("127.0.0.1", bench_rpc::Port());
            body = R"({"method":"getblock","params":[")" + g_env->Hash() + "\"," + std::to_string(verbosity) +
                   R"(],"id":1})";
            const bool warm = client->Request("POST", "/", body, bench_rpc::AuthHeader()).status == 200;
            state.ResumeTiming();
            if (!warm) {
                state.SkipWithError("getblock failed");
                break;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const yelt_test::HttpReply reply = client->Request("POST", "/", body, bench_rpc::AuthHeader());
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (reply.status != 200) {
            state.SkipWithError("getblock failed");
            break;
        }
        replyBytes = reply.body.size();
        benchmark::DoNotOptimize(reply.body.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * replyBytes));
    if (state.thread_index() == 0) {
        if (g_env && g_env->Ok()) {
            state.counters["block_bytes"] = static_cast<double>(g_env->Size());
            state.counters["txs"] = static_cast<double>(g_env->TxCount());
            state.counters["slowest_ms"] = slowest; // of thread 0's calls
        }
        client.reset();
        g_env.reset();
    }
}

void BM_RpcGetBlockVerbosity2(benchmark::State& state) { GetBlockLoopback(state, 2); }
void BM_RpcGetBlockVerbosity1(benchmark::State& state) { GetBlockLoopback(state, 1); }

BENCHMARK(BM_RpcGetBlockVerbosity2)->Threads(1)->Threads(16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RpcGetBlockVerbosity1)->Threads(1)->Threads(16)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
