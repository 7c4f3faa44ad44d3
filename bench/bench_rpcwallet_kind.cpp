// The kind check of the key-value commands on a namespace of 100k confirmed
// records (an OVC list) in the chain-state database under its cache: the
// walk over every record the check once made, against the direct reads of
// the marker and registration records it makes now.
#include <coins/coins.h>
#include <coins/yeltcache.h>
#include <consensus/chainparams.h>
#include <rpcwallet/rpcyelt.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <util/datadir.h>

#include <benchmark/benchmark.h>

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// KindCheckChain writes 100,000 node records and the named ones into an in-memory CCoinsViewDB and
// lays a CCoinsViewCache over it. Each benchmark builds its own chain before its loop, so the
// filling is not timed, then asks for the namespace's kind through the cache, one by iterating and
// the other through ReadYeltNamespaceKind. Both report an error when the list marker is not seen,
// so a wrong answer cannot pass for a fast one.
constexpr int kRecords = 100000;

class KindCheckChain
{
public:
    KindCheckChain()
    {
        char tmpl[] = "/tmp/yelt-bench-kind-XXXXXX";
        const char* made = mkdtemp(tmpl);
        // mkdtemp fills in the local array and returns it, or null on failure; the name is copied
        // because the array ends with the constructor.
        m_path = made != nullptr ? made : "/tmp/yelt-bench-kind";
        SelectChainParams("regtest");
        const std::string arg = "-datadir=" + m_path;
        const char* argv[] = {"yelt_bench", arg.c_str()};
        g_argStore.ParseCommandLine(2, argv);
        ClearDataDirectoryCache();

        db = std::make_unique<CCoinsViewDB>(64 << 20, /*inMemory=*/true);
        ns.assign(21, 0x5a);
        CYeltCache records;
        CYeltRecord record;
        record.value = ArgBytes("a list");
        record.nHeight = 1;
        records.Set(ns, ArgBytes(YELT_NAME_KEY), record);
        records.Set(ns, ArgBytes(OVC_NAME_KEY), record);
        record.value = ArgBytes("10.0.0.1");
        for (int i = 0; i < kRecords; ++i) records.Set(ns, ArgBytes("node" + std::to_string(i)), record);
        CCachedCoinMap noCoins;
        uint256 best;
        best.begin()[0] = 1;
        (void)db->WriteChanges(noCoins, best, records);
        tip = std::make_unique<CCoinsViewCache>(db.get());
    }
    ~KindCheckChain()
    {
        // The cache was built on a raw pointer to db, so it goes first. Both are released here
        // because member destruction would come only after the directory is removed below.
        tip.reset();
        db.reset();
        const char* argv[] = {"yelt_bench"};
        g_argStore.ParseCommandLine(1, argv);
        ClearDataDirectoryCache();
        boost::system::error_code ec;
        // A failed removal is reported in ec; an exception leaving a destructor would end the
        // program.
        boost::filesystem::remove_all(m_path, ec);
    }

    std::unique_ptr<CCoinsViewDB> db;
    std::unique_ptr<CCoinsViewCache> tip;
    YeltBytes ns;

private:
    std::string m_path;
};

// The former check: every record of the namespace, compared with both markers.
YeltNamespaceKind WalkEveryRecord(const CCoinsView& view, const YeltBytes& ns)
{
    YeltNamespaceKind kind;
    const std::unique_ptr<CYeltIterator> it = view.IterateKeys(ns);
    YeltBytes key;
    CYeltRecord record;
    // Finding the markers does not end the loop, so the cost follows the record count. A null
    // iterator leaves the kind as constructed.
    while (it && it->next(key, record)) {
        kind.hasRecords = true;
        const std::string text(key.begin(), key.end());
        if (text == OVC_NAME_KEY) kind.isOvcList = true;
        if (text == OVR_NAME_KEY) kind.isOvrList = true;
    }
    return kind;
}

void BM_KindCheckWalk100k(benchmark::State& state)
{
    KindCheckChain chain;
    for (auto _ : state) {
        const YeltNamespaceKind kind = WalkEveryRecord(*chain.tip, chain.ns);
        if (!kind.isOvcList) state.SkipWithError("the marker was not found");
        benchmark::DoNotOptimize(kind);
    }
}
BENCHMARK(BM_KindCheckWalk100k)->Unit(benchmark::kMillisecond);

void BM_KindCheckDirect100k(benchmark::State& state)
{
    KindCheckChain chain;
    for (auto _ : state) {
        const YeltNamespaceKind kind = ReadYeltNamespaceKind(*chain.tip, chain.ns);
        if (!kind.isOvcList || !kind.hasRecords) state.SkipWithError("the marker was not found");
        benchmark::DoNotOptimize(kind);
    }
}
BENCHMARK(BM_KindCheckDirect100k)->Unit(benchmark::kMicrosecond);

} // namespace
