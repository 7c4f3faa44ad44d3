// The address book page's work over a large book: the list filter by kind
// (what switching between the sending and receiving lists costs), a text
// search over the labels, the label sort the page applies and the load, over an address table model of 50,000
// entries, half sending and half receiving.
#include <qt/wallet/addresstablemodel.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <script/pubkey.h>
#include <script/standard.h>
#include <util/uint256.h>
#include <wallet/wallet.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSortFilterProxyModel>

#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr int ADDRESS_ROWS = 50000;

// Foreign destinations with made-up labels; every other one is kept as a
// receiving entry (the book's purpose decides the kind).
std::unique_ptr<CWallet> BookOf(int rows)
{
    // Runs once per process, at the first book. The selected network and the address hook are
    // global, so later books reuse them.
    static const bool ready = [] {
        SelectChainParams("regtest");
        SetFormatAddressHook(FormatAddressForSelectedNetwork);
        return true;
    }();
    (void)ready;
    auto wallet = std::make_unique<CWallet>();
    // Held for the whole fill. On return the wallet has already moved into the result when the
    // lock is released, so the mutex is still alive.
    std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
    for (int i = 0; i < rows; ++i) {
        Blob160 hash;
        // The multiplier is odd, so modulo 2^32 two different rows never give the same n. The map
        // therefore ends up with exactly one entry per row.
        const uint32_t n = static_cast<uint32_t>(i) * 2654435761u;
        // Repeats the four bytes of n over the hash, adding the position to each. For i = 1, n is
        // 0x9E3779B1 and the hash starts B1 7A 39 A1 B5.
        for (size_t b = 0; b < hash.size(); ++b) hash.begin()[b] = static_cast<unsigned char>((n >> (8 * (b % 4))) + b);
        CAddressBookEntry& entry = wallet->mapAddressBook[CKeyID(hash)];
        // 7919 shares no factor with 50,000, so every number below 50,000 is used once, in
        // scattered order: row 7 gives 55433 % 50000 = 5433. The sort thus gets unsorted input
        // without ties. The int product would overflow from about 271,000 rows on.
        entry.strLabel = "label " + std::to_string((i * 7919) % rows);
        entry.strPurpose = (i % 2) ? "receive" : "send";
    }
    return wallet;
}

// Qt allows one application object per process, so one that already exists is reused and otherwise
// one is created here and kept until exit. argc and argv are static because Qt keeps referring to
// them after the constructor.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "yelt_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

void BM_AddressBookKindFilter(benchmark::State& state)
{
    App();
    const std::unique_ptr<CWallet> wallet = BookOf(ADDRESS_ROWS);
    AddressTableModel model(wallet.get(), nullptr);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setDynamicSortFilter(true);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setFilterRole(AddressTableModel::KindRole);
    bool send = true;
    for (auto _ : state) {
        // The tag changes on every pass, so each one has to swap one half of the book for the
        // other. The row count read next makes the proxy build its row mapping if it has none yet.
        proxy.setFilterFixedString(send ? AddressTableModel::SendTag : AddressTableModel::ReceiveTag);
        benchmark::DoNotOptimize(proxy.rowCount());
        send = !send;
    }
    state.counters["rows"] = ADDRESS_ROWS;
}
BENCHMARK(BM_AddressBookKindFilter)->Unit(benchmark::kMillisecond);

void BM_AddressBookTextSearch(benchmark::State& state)
{
    App();
    const std::unique_ptr<CWallet> wallet = BookOf(ADDRESS_ROWS);
    AddressTableModel model(wallet.get(), nullptr);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setDynamicSortFilter(true);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setFilterKeyColumn(AddressTableModel::ColumnLabel);
    // A broad and a narrow search. The first needs the case-insensitive setting and matches the
    // numbers 12, 120-129, 1200-1299 and 12000-12999, 1,111 labels; the second matches 4999 and
    // 49990-49999, 11 labels.
    const QString searches[] = {QStringLiteral("LABEL 12"), QStringLiteral("label 4999")};
    int turn = 0;
    for (auto _ : state) {
        proxy.setFilterFixedString(searches[turn]);
        benchmark::DoNotOptimize(proxy.rowCount());
        turn ^= 1;
    }
    state.counters["rows"] = ADDRESS_ROWS;
}
BENCHMARK(BM_AddressBookTextSearch)->Unit(benchmark::kMillisecond);

void BM_AddressBookLabelSort(benchmark::State& state)
{
    App();
    const std::unique_ptr<CWallet> wallet = BookOf(ADDRESS_ROWS);
    AddressTableModel model(wallet.get(), nullptr);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setDynamicSortFilter(true);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy.setFilterRole(AddressTableModel::KindRole);
    // Set before the loop, so the passes sort only the 25,000 sending rows and do not pay for the
    // filtering.
    proxy.setFilterFixedString(AddressTableModel::SendTag);
    bool ascending = true;
    for (auto _ : state) {
        // The direction has to flip: with dynamic sorting on, the proxy returns at once when asked
        // for the column and order it already has.
        proxy.sort(AddressTableModel::ColumnLabel, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        benchmark::DoNotOptimize(proxy.index(0, 0));
        ascending = !ascending;
    }
    state.counters["rows"] = ADDRESS_ROWS / 2;
}
BENCHMARK(BM_AddressBookLabelSort)->Unit(benchmark::kMillisecond);

void BM_AddressBookLoad(benchmark::State& state)
{
    App();
    const std::unique_ptr<CWallet> wallet = BookOf(ADDRESS_ROWS);
    for (auto _ : state) {
        // The model is built and destroyed inside the loop, so its teardown counts towards the
        // load time as well.
        AddressTableModel model(wallet.get(), nullptr);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_AddressBookLoad)->Unit(benchmark::kMillisecond);

} // namespace
