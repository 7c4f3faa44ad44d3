// Storage: coins written (one batch flush of 100k coins) and read through
// the coins database, and blocks written and read through the block files.
#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <storage/blockstore.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <util/datadir.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

namespace {

constexpr size_t kCoins = 100000;

// A data directory of its own for the run, removed at the end.
class BenchDataDir
{
public:
    // The order counts: the directory is made first, then named by -datadir, and only then are the
    // cached path and the block file registry dropped, so that later look-ups see the new place.
    // Regtest is selected here too, so GetGlobalChainParams in the cases below depends on this
    // object.
    BenchDataDir()
    {
        char tmpl[] = "/tmp/yelt-bench-storage-XXXXXX";
        // mkdtemp writes the final name into tmpl, which must therefore be an array and not a
        // pointer to a literal.
        const char* made = mkdtemp(tmpl);
        m_path = made != nullptr ? made : "/tmp/yelt-bench-storage";
        SelectChainParams("regtest");
        const std::string arg = "-datadir=" + m_path;
        const char* argv[] = {"yelt_bench", arg.c_str()};
        g_argStore.ParseCommandLine(2, argv);
        ClearDataDirectoryCache();
        ResetBlockFileRegistry();
    }
    ~BenchDataDir()
    {
        ResetBlockFileRegistry();
        const char* argv[] = {"yelt_bench"};
        g_argStore.ParseCommandLine(1, argv);
        ClearDataDirectoryCache();
        // With an error code, remove_all reports a failed removal instead of throwing out of the
        // destructor.
        boost::system::error_code ec;
        boost::filesystem::remove_all(m_path, ec);
    }

private:
    std::string m_path;
};

// A distinct outpoint for every i: its bytes fill the start of the id, and the fixed last byte
// keeps the id from being all zero at i = 0. The output index cycles through 0, 1 and 2, so i = 5
// gets index 2.
COutPoint CoinAt(size_t i)
{
    uint256 id;
    std::memcpy(id.begin(), &i, sizeof(i));
    id.begin()[31] = 0x5a;
    return COutPoint(id, static_cast<uint32_t>(i % 3));
}

// A pay-to-pubkey-hash script of 25 bytes: three leading bytes, a 20-byte hash and two closing
// ones. The hash bytes are i + b cut to 8 bits, so scripts repeat after 256 coins while their
// outpoints stay distinct.
CScript KeyHash(size_t i)
{
    CScript s;
    s.push_back(0x76);
    s.push_back(0xa9);
    s.push_back(20);
    for (int b = 0; b < 20; ++b) s.push_back(static_cast<unsigned char>(i + b));
    s.push_back(0x88);
    s.push_back(0xac);
    return s;
}

void FillCoins(CCachedCoinMap& map)
{
    for (size_t i = 0; i < kCoins; ++i) {
        CCachedCoin entry;
        entry.coin = CUnspentCoin(CTxOut(static_cast<int64_t>(1000 + i), KeyHash(i)), static_cast<uint32_t>(i), false);
        entry.flags = CCachedCoin::CHANGED;
        map.emplace(CoinAt(i), entry);
    }
}

void BM_CoinsDBFlush100k(benchmark::State& state)
{
    // Declared before the database, so it is destroyed after it and the directory outlives its
    // user.
    BenchDataDir dir;
    CCoinsViewDB db(64 << 20, /*inMemory=*/true);
    uint256 best;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh map for each flush, filled while the clock is paused, so building 100,000
        // entries stays out of the result.
        CCachedCoinMap map;
        FillCoins(map);
        // Changes the best block from one flush to the next. Byte 0 wraps to 0 after 256 steps,
        // and byte 1, fixed at 1, keeps the hash from being null then.
        best.begin()[0]++;
        best.begin()[1] = 1;
        state.ResumeTiming();
        benchmark::DoNotOptimize(db.WriteChanges(map, best, CYeltCache()));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCoins));
}
BENCHMARK(BM_CoinsDBFlush100k)->Unit(benchmark::kMillisecond);

void BM_CoinsDBLookup(benchmark::State& state)
{
    BenchDataDir dir;
    CCoinsViewDB db(64 << 20, /*inMemory=*/true);
    CCachedCoinMap map;
    FillCoins(map);
    uint256 best;
    best.begin()[0] = 1;
    (void)db.WriteChanges(map, best, CYeltCache());
    size_t i = 0;
    CUnspentCoin coin;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.LookupCoin(CoinAt(i), coin));
        // Jumps about instead of reading neighbours in turn. 7919 shares no factor with 100,000,
        // so every coin is visited once before any repeats: 0, 7919, and after 13 steps 102,947 -
        // 100,000 = 2947.
        i = (i + 7919) % kCoins;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CoinsDBLookup);

// The genesis block with both timestamps moved by salt. GetLinkHash is called after these changes,
// so it works on the salted block.
CBlock BenchBlock(uint32_t salt)
{
    CBlock block = GetGlobalChainParams().GenesisBlock();
    block.nTime += salt;
    block.cnHeader.timestamp += salt;
    block.cnHeader.prev_hash = block.GetLinkHash();
    return block;
}

void BM_BlockFileWrite(benchmark::State& state)
{
    BenchDataDir dir;
    const CBlock block = BenchBlock(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveBlockToDisk(block, 1, GetGlobalChainParams(), nullptr));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BlockFileWrite);

void BM_BlockFileReadForEntry(benchmark::State& state)
{
    BenchDataDir dir;
    const CBlock block = BenchBlock(2);
    // Saved once, outside the loop; the index entry below is then filled by hand with the file and
    // offset, which is what the read needs to find the block.
    const CBlockDiskPos pos = SaveBlockToDisk(block, 1, GetGlobalChainParams(), nullptr);
    const uint256 id = block.GetHash();
    CBlockIndex entry(block);
    // The entry holds only a pointer to the hash, so id must live as long as entry is used.
    entry.phashBlock = &id;
    entry.nStatus = BLOCK_HAVE_DATA;
    entry.nFile = pos.nFile;
    entry.nDataPos = pos.nPos;
    CBlock back;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadBlockFromDisk(back, &entry, GetGlobalChainParams().GetConsensus()));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BlockFileReadForEntry);

} // namespace
