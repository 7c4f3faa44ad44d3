// The history and balance commands on a wallet of 100k confirmed
// transactions, called through the command table as the server calls
// them: listtransactions windows at the newest end and a skip deep into
// the list, and getbalance's trusted balance (cached amounts filled, as the
// GUI polls it, and cleared) and its account-balance walk over every record.
// The account-balance walk and listunspent also run over 100k coins paid to
// the wrapped witness outputs (the default address form) of 1000 keys,
// where each ownership test looks up a public key.
#include <rpc/argcheck.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_commands.h>
#include <script/key.h>
#include <script/standard.h>
#include <validation/chainstate.h>
#include <wallet/wallet.h>

#include "bench_chain.h"
#include "bench_keys.h"
#include "bench_rpc_server.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWalletTxs = 100000;

CTransactionHandle Receipt(uint32_t salt, const CScript& to, CAmount value)
{
    CMutableTransaction m;
    m.nVersion = 2;
    m.vin.emplace_back(COutPoint(uint256S("7b"), salt));
    m.vout.emplace_back(value, to);
    m.vout.emplace_back(value / 2, CScript() << OP_1);
    return MakeTransactionHandle(std::move(m));
}

/** How the receipts pay the wallet's keys. */
enum class ReceiptForm { KEY_HASH, WRAPPED_WITNESS };

/**
 * A storage-less wallet of 100k receipts confirmed at the tip, the only
 * loaded wallet; the receipts take the wallet's keys in turn.
 */
class HistoryWallet
{
public:
    explicit HistoryWallet(ReceiptForm form = ReceiptForm::KEY_HASH, int keys = 1) : m_chain("rpcwallet-history")
    {
        EnsureKeyContexts();
        std::vector<CScript> scripts;
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet.cs_walletState);
        for (int k = 0; k < keys; ++k) {
            CKey key;
            key.GenerateRandom(true);
            const CPubKey pubkey = key.DerivePubKey();
            if (!m_wallet.AddKeyPubKey(key, pubkey)) std::abort();
            CTxDestination destination = pubkey.GetKeyId();
            if (form == ReceiptForm::WRAPPED_WITNESS) {
                destination = CScriptID(BuildDestinationScript(WitnessV0KeyHash(pubkey.GetKeyId())));
            }
            if (!m_wallet.SetAddressBookEntry(destination, "bench", "receive")) std::abort();
            scripts.push_back(BuildDestinationScript(destination));
        }
        const CBlockIndex* tip = chainActive.Tip();
        for (uint32_t i = 0; i < kWalletTxs; ++i) {
            CWalletTx wtx(nullptr, Receipt(i, scripts[i % scripts.size()], 1000 + i));
            wtx.SetContainingBlock(tip, static_cast<int>(i % 1000) + 1);
            wtx.nOrderPosition = i;
            wtx.nReceivedTime = tip->nTime;
            if (!m_wallet.LoadWalletTx(wtx)) std::abort();
        }
        // Nothing for the commands to wait for: the wallet has seen the tip.
        m_wallet.pindexLastProcessed = tip;
        for (uint32_t i = 0; i < kWalletTxs; ++i) m_expected += 1000 + i;
        g_loadedWallets = {&m_wallet};
        if (!bench_rpc::FillOwnTable(m_table, &RegisterWalletRpcCommands)) std::abort();
    }
    ~HistoryWallet() { g_loadedWallets.clear(); }

    UniValue Call(const std::string& method, const std::string& params)
    {
        JSONRPCRequest request;
        request.method = method;
        request.uri = "/";
        if (!request.params.read(params)) std::abort();
        return m_table.Find(method)->actor(request);
    }

    CWallet& Wallet() { return m_wallet; }
    CAmount Expected() const { return m_expected; }

private:
    BenchChainState m_chain;
    CWallet m_wallet;
    CRPCCommandTable m_table;
    CAmount m_expected = 0;
};

void RpcListTransactions100k(benchmark::State& state)
{
    HistoryWallet wallet; // built outside the timed loop
    const int64_t count = state.range(0);
    const int64_t skip = state.range(1);
    const std::string params = "[\"*\", " + std::to_string(count) + ", " + std::to_string(skip) + "]";
    for (auto _ : state) {
        const UniValue reply = wallet.Call("listtransactions", params);
        if (reply.size() != static_cast<size_t>(count)) state.SkipWithError("wrong window");
        benchmark::DoNotOptimize(reply);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(RpcListTransactions100k)
    ->ArgNames({"count", "skip"})
    ->Args({10, 0})
    ->Args({1000, 0})
    ->Args({10, 50000})
    ->Unit(benchmark::kMicrosecond);

void RpcGetBalance100k(benchmark::State& state)
{
    HistoryWallet wallet; // built outside the timed loop
    const bool warm = state.range(0) != 0;
    for (auto _ : state) {
        if (!warm) wallet.Wallet().InvalidateTxCaches();
        const UniValue reply = wallet.Call("getbalance", "[]");
        if (ParseAmountValue(reply) != wallet.Expected()) state.SkipWithError("wrong balance");
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(RpcGetBalance100k)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void RpcGetAccountBalance100k(benchmark::State& state)
{
    HistoryWallet wallet; // built outside the timed loop
    for (auto _ : state) {
        const UniValue reply = wallet.Call("getbalance", "[\"*\", 1]");
        if (ParseAmountValue(reply) != wallet.Expected()) state.SkipWithError("wrong balance");
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(RpcGetAccountBalance100k)->Unit(benchmark::kMillisecond);

constexpr int kWrappedKeys = 1000;

void RpcGetAccountBalanceWrapped100k(benchmark::State& state)
{
    HistoryWallet wallet(ReceiptForm::WRAPPED_WITNESS, kWrappedKeys); // built outside the timed loop
    for (auto _ : state) {
        const UniValue reply = wallet.Call("getbalance", "[\"*\", 0]");
        if (ParseAmountValue(reply) != wallet.Expected()) state.SkipWithError("wrong balance");
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(RpcGetAccountBalanceWrapped100k)->Unit(benchmark::kMillisecond);

void RpcListUnspentWrapped100k(benchmark::State& state)
{
    HistoryWallet wallet(ReceiptForm::WRAPPED_WITNESS, kWrappedKeys); // built outside the timed loop
    for (auto _ : state) {
        const UniValue reply = wallet.Call("listunspent", "[]");
        if (reply.size() != kWalletTxs) state.SkipWithError("wrong coin count");
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(RpcListUnspentWrapped100k)->Unit(benchmark::kMillisecond);

} // namespace
