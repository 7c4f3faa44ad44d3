// Loading a wallet file of 10k and 100k transactions, and one of 1,000 and
// 22,000 plain keys with their metadata: every record read, decoded, checked
// and taken into the wallet.
#include <benchmark/benchmark.h>

#include <primitives/transaction.h>
#include <script/key.h>
#include <script/script.h>
#include <script/standard.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <memory>

#include "bench_keys.h"
#include "bench_wallet.h"

namespace {

// Each benchmark writes a wallet.dat once, untimed and in one transaction, and then loads it over
// and over into a new CWallet. NumberedTx makes a transaction from its number alone, while
// WalletLoadKeys generates random keys. The writing handles live in a block of their own, so they
// are gone before the first load opens the file. An iteration times construction and LoadWallet
// and checks how much arrived; destroying the wallet is kept out of the time.
CWalletTx NumberedTx(uint32_t n)
{
    CMutableTransaction mtx;
    uint256 prev;
    // The number goes into the spent hash, low byte first, so each transaction spends a different
    // output and has its own id: n = 258 gives the bytes 02 01 00 00.
    for (int i = 0; i < 4; ++i) prev.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    mtx.vin.emplace_back(COutPoint(prev, 1));
    CKeyID payee;
    // The low byte alone is used, so the payees repeat after 256 transactions.
    payee.begin()[0] = static_cast<unsigned char>(n);
    mtx.vout.emplace_back(1000 + n, BuildDestinationScript(payee));
    CWalletTx wtx(nullptr, MakeTransactionHandle(std::move(mtx)));
    wtx.nOrderPosition = n;
    wtx.nReceivedTime = 1500000000 + n;
    wtx.mapValue["comment"] = "payment";
    return wtx;
}

void WalletLoadTransactions(benchmark::State& state)
{
    bench_wallet::BenchWalletDir dir;
    if (!dir.Ok()) {
        state.SkipWithError("no wallet environment");
        return;
    }
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    {
        CWalletDBFile file(dir.Env(), "wallet.dat");
        CWalletDB db(file, "cr+");
        if (!db.TxnBegin()) {
            state.SkipWithError("no transaction");
            return;
        }
        for (uint32_t n = 0; n < count; ++n) {
            if (!db.StoreTx(NumberedTx(n))) {
                state.SkipWithError("write failed");
                return;
            }
        }
        // The transactions took positions 0 to count - 1, so count is the next free one. It is
        // stored after the commit, and not at all if the commit fails.
        if (!db.TxnCommit() || !db.StoreOrderPosNext(count)) {
            state.SkipWithError("commit failed");
            return;
        }
    }
    for (auto _ : state) {
        auto wallet = std::make_unique<CWallet>(std::make_unique<CWalletDBFile>(dir.Env(), "wallet.dat"));
        bool firstRun = false;
        const WalletLoadStatus status = wallet->LoadWallet(firstRun);
        // mapWallet must hold exactly count entries, so a dropped record fails the run instead of
        // making the load look faster.
        if (status != LOAD_OK || wallet->mapWallet.size() != count) {
            state.SkipWithError("load failed");
            return;
        }
        state.PauseTiming();
        wallet.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Keys as a wallet writes them: each "key" record with its check hash and
// its "keymeta" record, as a key pool of that size leaves them.
void WalletLoadKeys(benchmark::State& state)
{
    EnsureKeyContexts();
    bench_wallet::BenchWalletDir dir;
    if (!dir.Ok()) {
        state.SkipWithError("no wallet environment");
        return;
    }
    const int64_t count = state.range(0);
    {
        CWalletDBFile file(dir.Env(), "wallet.dat");
        CWalletDB db(file, "cr+");
        if (!db.TxnBegin()) {
            state.SkipWithError("no transaction");
            return;
        }
        for (int64_t n = 0; n < count; ++n) {
            CKey key;
            key.GenerateRandom(true);
            if (!db.StoreKey(key.DerivePubKey(), key.ExportDer(), CKeyBirthMetadata(1500000000 + n))) {
                state.SkipWithError("write failed");
                return;
            }
        }
        if (!db.TxnCommit()) {
            state.SkipWithError("commit failed");
            return;
        }
    }
    for (auto _ : state) {
        auto wallet = std::make_unique<CWallet>(std::make_unique<CWalletDBFile>(dir.Env(), "wallet.dat"));
        bool firstRun = false;
        const WalletLoadStatus status = wallet->LoadWallet(firstRun);
        // ListKeyIds returns a size_t-sized container while count is signed, hence the cast. A
        // load that loses a key is reported as a failure.
        if (status != LOAD_OK || wallet->ListKeyIds().size() != static_cast<size_t>(count)) {
            state.SkipWithError("load failed");
            return;
        }
        state.PauseTiming();
        wallet.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

// With a fixed iteration count the library calls the function once per size. Left to choose, it
// would call it again with growing counts, and each call writes the whole file anew.
BENCHMARK(WalletLoadTransactions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WalletLoadKeys)->Arg(1000)->Arg(22000)->Unit(benchmark::kMillisecond)->Iterations(5);
