// Wallet file records: single record writes per second (each its own
// transaction, as the wallet writes them), and the load of a file of 100k
// records read back in key order and decoded.
#include <primitives/streams.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/version.h>
#include <wallet/db.h>
#include <wallet/keypool.h>
#include <wallet/walletdb.h>

#include <benchmark/benchmark.h>

#include <db_cxx.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <boost/filesystem/operations.hpp>

namespace {

constexpr int64_t kLoadRecords = 100000;

// A wallet directory of its own with its environment, removed at the end.
class BenchWalletDir
{
public:
    BenchWalletDir()
    {
        char tmpl[] = "/tmp/yelt-bench-wallet-XXXXXX";
        const char* made = mkdtemp(tmpl);
        m_path = made != nullptr ? made : "/tmp/yelt-bench-wallet";
        const std::string arg = "-walletdir=" + m_path;
        const char* argv[] = {"yelt_bench", arg.c_str()};
        g_argStore.ParseCommandLine(2, argv);
        m_env = std::make_unique<CDBEnv>();
        m_ok = m_env->Open(boost::filesystem::path(m_path), false);
    }
    ~BenchWalletDir()
    {
        m_env->Flush(true);
        m_env.reset();
        ReleaseAllDirectoryLocks();
        const char* argv[] = {"yelt_bench"};
        g_argStore.ParseCommandLine(1, argv);
        boost::system::error_code ec;
        boost::filesystem::remove_all(m_path, ec);
    }
    bool Ok() const { return m_ok; }
    CDBEnv* Env() { return m_env.get(); }

private:
    std::string m_path;
    std::unique_ptr<CDBEnv> m_env;
    bool m_ok = false;
};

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
            if (db.ReadCursorRecord(cursor, key, value) != 0) break;
            std::string kind;
            key >> kind;
            if (kind != "pool") continue;
            CKeyPoolEntry entry;
            value >> entry;
            ++loaded;
        }
        CDB::CloseCursor(cursor);
        if (loaded != kLoadRecords) state.SkipWithError("records missing");
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kLoadRecords), benchmark::Counter::kIsRate);
}
BENCHMARK(WalletLoad100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
