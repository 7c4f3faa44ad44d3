// Wallet file records: single record writes per second (each its own
// transaction, as the wallet writes them), and the load of a file of 100k
// records read back in key order and decoded.
#include <primitives/streams.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/version.h>
#include <wallet/keypool.h>
#include <wallet/storage/db.h>
#include <wallet/walletdb.h>

#include <benchmark/benchmark.h>

#include "bench_wallet.h"

#include <db_cxx.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <boost/filesystem/operations.hpp>

namespace {

using bench_wallet::BenchWalletDir;

// Both benchmarks store the records PoolEntry makes under consecutive indexes in a file of a fresh
// BenchWalletDir. WalletRecordWrite times one StorePool call per iteration, with no transaction
// opened around it. WalletLoad100k fills its file once, untimed, flushes the environment, and then
// times one whole cursor pass per iteration. In both, the directory is declared before the file
// and the file before the database handle, so they are destroyed in the reverse order.
constexpr int64_t kLoadRecords = 100000;

// Needs no key generation: 33 bytes hold the low byte of i behind 0x02, a compressed key's prefix.
// For i = 257 the filler is 0x01 and, i being odd, the flag is true.
CKeyPoolEntry PoolEntry(int64_t i)
{
    std::vector<unsigned char> bytes(33, static_cast<unsigned char>(i));
    bytes[0] = 0x02;
    CKeyPoolEntry entry(CPubKey(bytes), (i & 1) != 0);
    entry.nPoolTime = 1600000000 + i;
    return entry;
}

void WalletRecordWrite(benchmark::State& state)
{
    BenchWalletDir dir;
    if (!dir.Ok()) {
        state.SkipWithError("no wallet environment");
        return;
    }
    CWalletDBFile file(dir.Env(), "bench.dat");
    CWalletDB db(file, "cr+");
    int64_t i = 0;
    for (auto _ : state) {
        if (!db.StorePool(i, PoolEntry(i))) state.SkipWithError("write failed");
        ++i;
    }
    state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}
BENCHMARK(WalletRecordWrite)->UseRealTime();

void WalletLoad100k(benchmark::State& state)
{
    BenchWalletDir dir;
    if (!dir.Ok()) {
        state.SkipWithError("no wallet environment");
        return;
    }
    CWalletDBFile file(dir.Env(), "bench.dat");
    {
        CWalletDB db(file, "cr+");
        // One transaction around the whole fill spares the setup a commit for each of the 100,000
        // records.
        if (!db.TxnBegin()) state.SkipWithError("no transaction");
        for (int64_t i = 0; i < kLoadRecords; ++i) {
            if (!db.StorePool(i, PoolEntry(i))) state.SkipWithError("write failed");
        }
        if (!db.TxnCommit()) state.SkipWithError("commit failed");
    }
    dir.Env()->Flush(false);
    for (auto _ : state) {
        CDB db(file, "r");
        Dbc* cursor = db.OpenCursor();
        int64_t loaded = 0;
        while (true) {
            CDataStream key(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
            CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
            // A nonzero result ends the pass, be it the end of the file or an error; the count
            // after the loop tells a short pass from a full one.
            if (db.ReadCursorRecord(cursor, key, value) != 0) break;
            std::string kind;
            key >> kind;
            if (kind != "pool") continue;
            CKeyPoolEntry entry;
            value >> entry;
            ++loaded;
        }
        // Berkeley DB wants cursors closed before their database handle, and db goes away at the
        // end of this iteration.
        CDB::CloseCursor(cursor);
        if (loaded != kLoadRecords) state.SkipWithError("records missing");
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kLoadRecords), benchmark::Counter::kIsRate);
}
BENCHMARK(WalletLoad100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
