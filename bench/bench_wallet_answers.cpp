// The address and payment calls through the command table, each answering
// only once what it wrote is in the wallet file (every write's result
// checked; the label and its purpose in one database transaction):
// getnewaddress with a label, from a pool above its target (only the key's
// hand-out is written) and from a pool at its target (a new key is made and
// stored for each one handed out); and sendtoaddress from a wallet of 1000
// coins (the payment written and admitted to the pool, the change key kept).
// The wallet directory is on the machine's disk, as a node's is.
#include <consensus/address_text.h>
#include <net/connman.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_commands.h>

#include "bench_rpc_server.h"
#include "bench_send_wallet.h"

#include <benchmark/benchmark.h>

#include <univalue.h>

#include <memory>
#include <mutex>
#include <string>

namespace {

using bench_wallet::SendBench;
using bench_wallet::kSends;

// Keys handed out from a pool above its target, none of them refilled.
constexpr int kAboveTarget = 1000;

/** The command's reply to params; a failure ends the benchmark with its text. */
bool Call(benchmark::State& state, const CRPCCommandTable& table, const char* method, const UniValue& params)
{
    JSONRPCRequest request;
    request.method = method;
    request.uri = "/";
    request.params = params;
    try {
        (void)table.Find(method)->actor(request);
        return true;
    } catch (const UniValue& error) {
        state.SkipWithError((std::string(method) + ": " + error.write()).c_str());
    } catch (const std::exception& e) {
        state.SkipWithError((std::string(method) + ": " + e.what()).c_str());
    }
    return false;
}

// A pool of keys and the wallet command table over the sending wallet.
class AnswerBench
{
public:
    explicit AnswerBench(uint32_t poolKeys)
    {
        if (!m_send.Ready() || !m_send.wallet->TopUpKeyPool(poolKeys)) return;
        {
            // The wallet has seen the tip, so a payment waits for no queue
            // (the hub's queue is never serviced here).
            std::lock_guard<std::recursive_mutex> mainLock(cs_main);
            m_send.wallet->pindexLastProcessed = chainActive.Tip();
        }
        SetFormatAddressHook(&FormatAddressForSelectedNetwork);
        // A connection manager without peers: payments are relayed to nobody.
        g_connman = std::make_unique<CConnman>(1, 2);
        if (!bench_rpc::FillOwnTable(m_table, &RegisterWalletRpcCommands)) return;
        g_loadedWallets = {m_send.wallet.get()};
        m_ready = true;
    }
    ~AnswerBench()
    {
        g_connman.reset();
        g_loadedWallets.clear();
        SetFormatAddressHook(nullptr);
    }
    bool Ready() const { return m_ready; }
    bool Call(benchmark::State& state, const char* method, const UniValue& params) const
    {
        return ::Call(state, m_table, method, params);
    }

private:
    SendBench m_send;
    CRPCCommandTable m_table;
    bool m_ready = false;
};

// Arg 0: the pool above its target, arg 1: at its target ("-keypool", 1000
// by default, which the wallet holds when it is made).
void WalletAnswerGetnewaddress(benchmark::State& state)
{
    const bool atTarget = state.range(0) != 0;
    AnswerBench bench(atTarget ? 0 : DEFAULT_KEYPOOL_SIZE + kAboveTarget + 1);
    if (!bench.Ready()) {
        state.SkipWithError("no wallet");
        return;
    }
    UniValue params(UniValue::VARR);
    params.push_back("label");
    for (auto _ : state) {
        if (!bench.Call(state, "getnewaddress", params)) return;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(atTarget ? "pool at its target" : "pool above its target");
}

void WalletAnswerSendtoaddress(benchmark::State& state)
{
    AnswerBench bench(0);
    if (!bench.Ready()) {
        state.SkipWithError("no wallet");
        return;
    }
    UniValue params(UniValue::VARR);
    params.push_back("mipcBbFg9gMiCh81Kj8tqqdgoZub1ZJRfn");
    params.push_back("0.1");
    for (auto _ : state) {
        if (!bench.Call(state, "sendtoaddress", params)) return;
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Above its target the pool lasts for every iteration: a fixed number of them.
BENCHMARK(WalletAnswerGetnewaddress)->Arg(0)->Iterations(kAboveTarget)->Unit(benchmark::kMicrosecond);
BENCHMARK(WalletAnswerGetnewaddress)->Arg(1)->Unit(benchmark::kMicrosecond);
// Each payment spends a coin of the wallet's 1000.
BENCHMARK(WalletAnswerSendtoaddress)->Iterations(kSends)->Unit(benchmark::kMillisecond);
