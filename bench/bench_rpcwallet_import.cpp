// The import and dump commands through the command table: private keys
// imported one call at a time (no rescan), and a wallet of 10k keys written
// to a dump file and read back into an empty wallet, as is the dump of a
// wallet of 2,200 keys whose addresses are of the default kind (each key's
// program is a script line of the dump, and the handed-out addresses carry
// the labels).
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_commands.h>
#include <script/standard.h>
#include <util/logging.h>
#include <util/version.h>
#include <wallet/addresstype.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <benchmark/benchmark.h>

#include <univalue.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "bench_keys.h"
#include "bench_rpc_server.h"
#include "bench_wallet.h"

namespace {

using bench_wallet::BenchWalletDir;

/** The command table, the regtest network and quiet logs, for one run. */
class CommandSetting
{
public:
    CommandSetting()
    {
        EnsureKeyContexts();
        SelectChainParams("regtest");
        SetFormatAddressHook(&FormatAddressForSelectedNetwork);
        m_savedFile = g_logToFile;
        m_savedConsole = g_logToConsole;
        g_logToFile = false;
        g_logToConsole = false;
        m_filled = bench_rpc::FillOwnTable(m_table, &RegisterWalletRpcCommands);
    }
    ~CommandSetting()
    {
        g_loadedWallets.clear();
        SetFormatAddressHook(nullptr);
        g_logToFile = m_savedFile;
        g_logToConsole = m_savedConsole;
    }

    /** The command's reply; a failure ends the benchmark with its text. */
    bool Call(benchmark::State& state, const std::string& method, const UniValue& params)
    {
        const CRPCCommand* row = m_filled ? m_table.Find(method) : nullptr;
        if (row == nullptr) {
            state.SkipWithError((method + ": not in the command table").c_str());
            return false;
        }
        JSONRPCRequest request;
        request.method = method;
        request.uri = "/";
        request.params = params;
        try {
            (void)row->actor(request);
            return true;
        } catch (const UniValue& error) {
            state.SkipWithError((method + ": " + error.write()).c_str());
        } catch (const std::exception& e) {
            state.SkipWithError((method + ": " + e.what()).c_str());
        }
        return false;
    }

private:
    CRPCCommandTable m_table;
    bool m_filled = false;
    bool m_savedFile = false;
    bool m_savedConsole = false;
};

/** A new, empty wallet file in dir, loaded as the node's only wallet. */
std::unique_ptr<CWallet> NewLoadedWallet(BenchWalletDir& dir, const std::string& name)
{
    auto wallet = bench_wallet::NewWallet(dir, name);
    {
        std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
        wallet->nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
        (void)wallet->RaiseMinimumVersion(FEATURE_HD_SPLIT, nullptr, false);
    }
    g_loadedWallets = {wallet.get()};
    return wallet;
}

/** Key n of a fixed series: 32 bytes spelling n, compressed. */
CKey SeriesKey(uint32_t n)
{
    std::vector<unsigned char> secret(32, 0x5a);
    for (int i = 0; i < 4; ++i) secret[28 + i] = static_cast<unsigned char>(n >> (8 * (3 - i)));
    CKey key;
    key.Set(secret.begin(), secret.end(), true);
    return key;
}

std::string SecretText(const CKey& key)
{
    CBase58Secret secret;
    secret.SetKey(key);
    return secret.ToString();
}

void RpcWalletImportPrivKey(benchmark::State& state)
{
    BenchWalletDir dir;
    if (!dir.Ok()) {
        state.SkipWithError("no wallet environment");
        return;
    }
    CommandSetting commands;
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    std::vector<std::string> texts;
    for (uint32_t n = 0; n < count; ++n) texts.push_back(SecretText(SeriesKey(n)));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CWallet> wallet = NewLoadedWallet(dir, "import" + std::to_string(round++) + ".dat");
        state.ResumeTiming();
        for (const std::string& text : texts) {
            UniValue params(UniValue::VARR);
            params.push_back(text);
            params.push_back("");
            params.push_back(false);
            if (!commands.Call(state, "importprivkey", params)) return;
        }
        state.PauseTiming();
        g_loadedWallets.clear();
        wallet.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(RpcWalletImportPrivKey)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/**
 * A wallet of count compressed keys, every fourth with an address-book
 * label: on its key-hash address, or with wrapped on its wrapped witness
 * address as a default wallet hands them out.
 */
std::unique_ptr<CWallet> FilledWallet(BenchWalletDir& dir, uint32_t count, bool wrapped = false)
{
    std::unique_ptr<CWallet> wallet = NewLoadedWallet(dir, "filled.dat");
    std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
    for (uint32_t n = 0; n < count; ++n) {
        const CKey key = SeriesKey(n);
        const CPubKey pub = key.DerivePubKey();
        wallet->mapKeyBirthMetadata[pub.GetKeyId()].nBirthTime = 1500000000 + n;
        if (!wallet->AddKeyPubKey(key, pub)) return nullptr;
        const CTxDestination labelled = wrapped ? CTxDestination(CScriptID(KeyWitnessProgram(pub))) : pub.GetKeyId();
        if (n % 4 == 0 && !wallet->SetAddressBookEntry(labelled, "label " + std::to_string(n), "receive")) {
            return nullptr;
        }
    }
    return wallet;
}

void RpcWalletDumpWallet(benchmark::State& state)
{
    BenchWalletDir dir;
    if (!dir.Ok()) {
        state.SkipWithError("no wallet environment");
        return;
    }
    CommandSetting commands;
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    std::unique_ptr<CWallet> wallet = FilledWallet(dir, count);
    if (!wallet) {
        state.SkipWithError("wallet not filled");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        UniValue params(UniValue::VARR);
        params.push_back(dir.Path() + "/dump" + std::to_string(round++) + ".txt");
        if (!commands.Call(state, "dumpwallet", params)) return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    g_loadedWallets.clear();
}
BENCHMARK(RpcWalletDumpWallet)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void RpcWalletImportWallet(benchmark::State& state)
{
    BenchWalletDir dir;
    if (!dir.Ok()) {
        state.SkipWithError("no wallet environment");
        return;
    }
    CommandSetting commands;
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    const std::string dumpPath = dir.Path() + "/dump.txt";
    {
        std::unique_ptr<CWallet> wallet = FilledWallet(dir, count, state.range(1) != 0);
        UniValue params(UniValue::VARR);
        params.push_back(dumpPath);
        if (!wallet || !commands.Call(state, "dumpwallet", params)) return;
        g_loadedWallets.clear();
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CWallet> wallet = NewLoadedWallet(dir, "restored" + std::to_string(round++) + ".dat");
        state.ResumeTiming();
        UniValue params(UniValue::VARR);
        params.push_back(dumpPath);
        if (!commands.Call(state, "importwallet", params)) return;
        state.PauseTiming();
        g_loadedWallets.clear();
        wallet.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
// Args: the keys, and whether the labels are on wrapped witness addresses.
BENCHMARK(RpcWalletImportWallet)
    ->Args({10000, 0})
    ->Args({2200, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

} // namespace
