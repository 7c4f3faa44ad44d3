// The coin control dialog over a wallet of 10000 confirmed coins (offscreen):
// rebuilding the coin tree, in list and in tree mode, and select-all with
// its one summary, followed by the unselect-all that clears it again.
#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <policy/txmempool.h>
#include <qt/optionsmodel.h>
#include <qt/wallet/coincontroldialog.h>
#include <qt/wallet/walletmodel.h>
#include <script/standard.h>
#include <validation/chainstate.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include "bench_chain.h"
#include "bench_keys.h"
#include "bench_wallet.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// Builds a wallet and its model on a private regtest chain and drives the coin control dialog over
// them. CoinControlBench's constructor can stop early, so the benchmarks check Ready before they
// touch the model. Each dialog is declared after the bench and is therefore destroyed before the
// model it is attached to. The selection lives in options that outlast a dialog, which is why the
// bench resets them at the end.
constexpr int kCoins = 10000;
// Coins per address, so tree mode has 500 address rows.
constexpr int kCoinsPerKey = 20;

QApplication& GuiApp()
{
    // QApplication keeps references to argc and argv for its whole life, so they are static. The
    // platform variable is set first because Qt reads it when the application is constructed.
    static int argc = 1;
    static char name[] = "yelt_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A wallet whose coins are the outputs of one transaction confirmed in the
// genesis block.
class CoinControlBench
{
public:
    CoinControlBench() : m_chain("coin-control")
    {
        EnsureKeyContexts();
        GuiApp();
        // Saved before the first early return, since the destructor puts the settings back even
        // when setup stops half-way.
        m_savedSettings = g_walletSettings;
        g_walletSettings.addressType = ADDRESS_TYPE_LEGACY;
        m_dir = std::make_unique<bench_wallet::BenchWalletDir>();
        if (!m_dir->Ok()) return;
        wallet = bench_wallet::NewWallet(*m_dir);
        {
            std::lock_guard<std::recursive_mutex> mainLock(cs_main);
            std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
            if (!bench_wallet::InstallHDChain(*wallet)) return;
            CMutableTransaction funding;
            funding.vin.emplace_back(COutPoint(uint256S("c0c0"), 0));
            CPubKey key;
            for (int i = 0; i < kCoins; ++i) {
                // A new key is taken at i = 0, 20, 40 and so on, which makes 10000 / 20 = 500
                // keys. For other values of i the && skips the call and the last key is used
                // again.
                if (i % kCoinsPerKey == 0 && !wallet->TakeKeyFromPool(key, false)) return;
                funding.vout.emplace_back(COIN + i, BuildDestinationScript(key.GetKeyId()));
            }
            const CTransactionHandle tx = MakeTransactionHandle(std::move(funding));
            CWalletTx wtx(wallet.get(), tx);
            wtx.SetContainingBlock(chainActive.Tip(), 0);
            if (!wallet->AddToWallet(wtx, false)) return;
        }
        options = std::make_unique<OptionsModel>();
        model = std::make_unique<WalletModel>(nullptr, wallet.get(), options.get());
        m_ready = true;
    }

    ~CoinControlBench()
    {
        CoinControlDialog::sharedOptions().Reset();
        // Members are destroyed in reverse order of declaration, which would take m_chain down
        // before the model, options and wallet. They are released here by hand instead, the model
        // before what it was built on, and the callback queue is drained while the wallet still
        // exists.
        model.reset();
        options.reset();
        AccessMainSignals().DrainCallbackQueue();
        wallet.reset();
        m_dir.reset();
        g_walletSettings = m_savedSettings;
    }

    bool Ready() const { return m_ready; }

    std::unique_ptr<CWallet> wallet;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;

private:
    BenchChainState m_chain;
    std::unique_ptr<bench_wallet::BenchWalletDir> m_dir;
    WalletSettings m_savedSettings;
    bool m_ready = false;
};

void CoinControlRebuild(benchmark::State& state)
{
    CoinControlBench bench;
    if (!bench.Ready()) {
        state.SkipWithError("no wallet");
        return;
    }
    CoinControlDialog dialog(nullptr);
    // The lookup goes by object name and gives null if the form renames the button. The mode is
    // set before the loop, so the timed rebuilds all use it.
    if (state.range(0)) dialog.findChild<QRadioButton*>("radioTreeMode")->setChecked(true);
    dialog.attachWalletModel(bench.model.get());
    for (auto _ : state) dialog.rebuildTree();
    state.SetItemsProcessed(state.iterations() * kCoins);
    state.SetLabel(state.range(0) ? "tree mode" : "list mode");
}

void CoinControlSelectAll(benchmark::State& state)
{
    CoinControlBench bench;
    if (!bench.Ready()) {
        state.SkipWithError("no wallet");
        return;
    }
    CoinControlDialog dialog(nullptr);
    dialog.attachWalletModel(bench.model.get());
    auto* selectAll = dialog.findChild<QPushButton*>("pushButtonSelectAll");
    for (auto _ : state) {
        selectAll->click(); // every coin, then one summary of 10000 inputs
        if (CoinControlDialog::sharedOptions().selectedOutpoints.size() != size_t(kCoins)) {
            state.SkipWithError("not everything selected");
            return;
        }
        // This click must leave nothing selected. Otherwise the next pass's first click would not
        // start from an empty selection, and its count check might no longer prove that the click
        // selected the coins.
        selectAll->click(); // and off again
    }
    state.SetItemsProcessed(state.iterations() * kCoins);
}

} // namespace

BENCHMARK(CoinControlRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CoinControlSelectAll)->Unit(benchmark::kMillisecond);
