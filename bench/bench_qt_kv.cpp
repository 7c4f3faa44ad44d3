// What showing a namespace on a key-value page costs on the GUI thread:
// the wallet model's record collection (the pool's pending list, then the
// chain state's iterator over the namespace) and, for the whole show, the
// record table's refill and its sort by date, over a namespace of 10,000
// and 100,000 confirmed records.
#include <qt/kv/yelttablemodel.h>
#include <qt/wallet/walletmodel.h>

#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <script/script.h>
#include <script/standard.h>
#include <validation/chainstate.h>
#include <wallet/wallet.h>

#include "bench_chain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <mutex>
#include <string>

namespace {

YeltBytes Bytes(const std::string& text) { return YeltBytes(text.begin(), text.end()); }

// Reuses an application object made by another benchmark in the same process, since Qt allows only
// one; otherwise creates it and leaves it alive until exit.
QCoreApplication& KvApp()
{
    static int argc = 1;
    static char name[] = "yelt_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// A chain state filled with one namespace, and the wallet, wallet model and record table that read
// it. The member order matters: each object is handed a pointer to the one before it, and
// destruction in reverse order removes the table first, then the model, the wallet and last the
// chain state.
class NamespaceBench
{
public:
    explicit NamespaceBench(int records) : m_chain("qt-kv")
    {
        (void)KvApp();
        ns = GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID);
        // The network's namespace prefix followed by 20 fixed bytes; all records go under this one
        // id.
        ns.insert(ns.end(), 20, 0x3c);
        {
            // Guards the coins view while it is filled and flushed. The inner block releases it
            // before the wallet and the models are built.
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            const CScript owner = BuildDestinationScript(CKeyID(Blob160()));
            const COutPoint registered(uint256S("4b76"), 0);
            for (int i = 0; i < records; ++i) {
                const YeltBytes key = Bytes("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256));
                const CScript put = CYeltScript::BuildPut(owner, ns, key, Bytes("node-" + std::to_string(i)));
                pcoinsTip->SetYeltKeyValue(ns, key, CYeltRecord(0, registered, CYeltScript(put)));
            }
            // Moves the records from the cache to the view below it. A constructor has no return
            // value, so the result is kept for the benchmarks, which check ok() before they start
            // timing.
            m_ok = pcoinsTip->FlushToBase();
        }
        m_wallet = std::make_unique<CWallet>();
        m_model = std::make_unique<WalletModel>(nullptr, m_wallet.get(), nullptr);
        m_table = std::make_unique<YeltTableModel>(nullptr, m_model.get(), 0);
    }

    bool ok() const { return m_ok; }
    std::string nsBytes() const { return std::string(ns.begin(), ns.end()); }
    WalletModel& model() { return *m_model; }
    YeltTableModel& table() { return *m_table; }

private:
    BenchChainState m_chain;
    YeltBytes ns;
    bool m_ok = false;
    std::unique_ptr<CWallet> m_wallet;
    std::unique_ptr<WalletModel> m_model;
    std::unique_ptr<YeltTableModel> m_table;
};

void BM_CollectNamespaceRecords(benchmark::State& state)
{
    NamespaceBench bench(static_cast<int>(state.range(0)));
    if (!bench.ok()) {
        state.SkipWithError("records not flushed");
        return;
    }
    const std::string ns = bench.nsBytes();
    size_t rows = 0;
    for (auto _ : state) {
        // The returned vector is freed at the end of each pass, so the time covers building and
        // releasing all the entries.
        const std::vector<YeltRecordEntry> records = bench.model().collectNamespaceRecords(ns);
        rows = records.size();
        benchmark::DoNotOptimize(records.data());
    }
    // Checked after the loop, outside the timing: a collection that drops or repeats records is
    // reported as an error, not as a good time.
    if (rows != size_t(state.range(0))) state.SkipWithError("wrong record count");
    state.SetLabel(std::to_string(rows) + " records");
}
BENCHMARK(BM_CollectNamespaceRecords)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The page's show: collect, refill the table for the nodes tab, sort by date.
void BM_KeyValuePageShow(benchmark::State& state)
{
    NamespaceBench bench(static_cast<int>(state.range(0)));
    if (!bench.ok()) {
        state.SkipWithError("records not flushed");
        return;
    }
    const std::string ns = bench.nsBytes();
    for (auto _ : state) {
        // Collecting is timed again on every pass, and the refill hands the table newly collected
        // rows, so the sort that follows never starts from the previous pass's result.
        bench.table().setRecords(bench.model().collectNamespaceRecords(ns), 0);
        bench.table().sort(0, Qt::DescendingOrder);
    }
    // The count must still equal one namespace after many passes, which holds only if setRecords
    // replaces the old rows and does not append to them.
    if (bench.table().recordCount() != state.range(0)) state.SkipWithError("wrong row count");
}
BENCHMARK(BM_KeyValuePageShow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
