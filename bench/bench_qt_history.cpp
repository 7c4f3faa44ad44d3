// The history's table model: the fill at start (one split per wallet
// transaction, no state computed) for 10,000 and 50,000 transactions, and
// what a new block costs with 50,000 rows behind a view that shows a
// screenful: the two column announcements and the repaint of the rows in
// sight, whose states are refreshed as they are read.
#include "bench_keys.h"

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/transaction.h>
#include <qt/wallet/transactiontablemodel.h>
#include <script/standard.h>
#include <wallet/wallet.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "yelt_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The model's debug lines go to the debug log in the program; here nowhere.
void QuietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) fprintf(stderr, "%s\n", qPrintable(message));
}

// A wallet in memory holding n received transactions over 100 keys.
std::unique_ptr<CWallet> WalletOf(int n)
{
    qInstallMessageHandler(QuietHandler);
    EnsureKeyContexts();
    static const bool params = [] {
        SelectChainParams("regtest");
        SetFormatAddressHook(&FormatAddressForSelectedNetwork);
        return true;
    }();
    (void)params;
    auto wallet = std::make_unique<CWallet>();
    std::vector<CScript> scripts;
    for (int k = 0; k < 100; ++k) {
        unsigned char secret[32] = {1};
        secret[31] = static_cast<unsigned char>(k + 1);
        CKey key;
        key.Set(secret, secret + 32, true);
        const CPubKey pub = key.DerivePubKey();
        std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
        wallet->CCryptoKeyStore::AddKeyPubKey(key, pub);
        scripts.push_back(BuildDestinationScript(pub.GetKeyId()));
    }
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
    for (int i = 0; i < n; ++i) {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(uint256S("99"), static_cast<uint32_t>(i)));
        mtx.vout.emplace_back(COIN + i, scripts[i % scripts.size()]);
        CWalletTx wtx(nullptr, MakeTransactionHandle(std::move(mtx)));
        wtx.nReceivedTime = 1600000000 + i;
        wallet->LoadWalletTx(wtx);
    }
    return wallet;
}

void BM_TxTableRefreshWallet(benchmark::State& state)
{
    const auto wallet = WalletOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TransactionTableModel model(nullptr, wallet.get(), nullptr);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TxTableRefreshWallet)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_TxTableNewBlock(benchmark::State& state)
{
    App();
    const auto wallet = WalletOf(static_cast<int>(state.range(0)));
    TransactionTableModel model(nullptr, wallet.get(), nullptr);
    QTableView view;
    view.setModel(&model);
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // Every record of the first screenful is stale after a block.
        for (int row = 0; row < 40; ++row)
            model.updateTransaction(QString::fromStdString(model.index(row, 0).data(TransactionTableModel::TxIdTextRole)
                                                               .toString()
                                                               .toStdString()),
                                    CT_UPDATED, true);
        model.updateConfirmations();
        view.viewport()->repaint();
    }
}
BENCHMARK(BM_TxTableNewBlock)->Arg(1000)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace
