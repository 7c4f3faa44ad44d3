// The address manager (adding, picking, sampling, saving and loading a full
// address file) and the Bloom filters (insert and lookup).
#include <benchmark/benchmark.h>

#include <net/addrman.h>
#include <net/bloom.h>
#include <net/netaddress.h>
#include <primitives/streams.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Times the address manager and two Bloom filters on synthetic input that is derived from plain
// counters. BenchPeer turns an index into a fixed IPv4 peer, and BenchSource turns it into the
// address that is said to have announced a peer. The save and load benchmarks start from
// FilledManager, which writes a serialized table by hand and lets the manager read it. Setup stays
// outside the timed loops, but AddrManAdd1000 and AddrManLoadFull build a new manager in each pass
// because they measure filling one.
CPeerAddress BenchPeer(uint32_t i)
{
    // Index 1000 gives 11.3.0.1. The first byte stays within 11 to 210 and the last within 1 to
    // 250, so neither is ever 0 or 255.
    unsigned char ip[4] = {static_cast<unsigned char>(11 + i % 200), static_cast<unsigned char>(i >> 8),
                           static_cast<unsigned char>(i >> 16), static_cast<unsigned char>(i % 250 + 1)};
    CNetAddress a;
    a.AssignRawBytes(NET_IP4, ip);
    CPeerAddress p(CNetEndpoint(a, 8365), NODE_NETWORK);
    p.nTimeSeen = 1700000000;
    return p;
}

// Scatters the sources, so neighbouring indexes don't get neighbouring announcers: index 0 maps to
// peer 13, index 1 to peer 7932.
CNetAddress BenchSource(uint32_t i) { return BenchPeer(i * 7919 + 13); }

std::vector<CPeerAddress> Batch(uint32_t first, uint32_t n)
{
    std::vector<CPeerAddress> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(BenchPeer(first + i));
    return v;
}

// A manager with both tables as full as their slot collisions allow, built
// by loading a payload of the older format that names the largest counts
// (each entry then lands in its own bucket).
std::unique_ptr<CAddrMan> FilledManager()
{
    CDataStream s(SER_TYPE_DISK, 160800);
    // The order of writes has to match what Unserialize reads: two leading bytes, 32 key bytes,
    // three counts, then the entries. The key bytes are fixed instead of random, so the payload is
    // the same in each run.
    s << static_cast<uint8_t>(0) << static_cast<uint8_t>(32);
    for (int i = 0; i < 32; ++i) s << static_cast<uint8_t>(i * 7);
    s << static_cast<int32_t>(ADDRMAN_NEW_COUNT_MAX) << static_cast<int32_t>(ADDRMAN_TRIED_COUNT_MAX)
      << static_cast<int32_t>(0);
    // Must write exactly as many entries as the two counts above announce, or the reader would run
    // short or leave data behind.
    for (uint32_t i = 0; i < static_cast<uint32_t>(ADDRMAN_NEW_COUNT_MAX + ADDRMAN_TRIED_COUNT_MAX); ++i) {
        CAddrManEntry e(BenchPeer(i), BenchSource(i));
        e.Serialize(s);
    }
    std::unique_ptr<CAddrMan> m(new CAddrMan());
    m->Unserialize(s);
    return m;
}

void AddrManAdd1000(benchmark::State& state)
{
    const std::vector<CPeerAddress> batch = Batch(0, 1000);
    for (auto _ : state) {
        CAddrMan m;
        for (uint32_t s = 0; s < 10; ++s) {
            // Ten groups of 100, each with its own source; s = 3 takes entries 300 to 399.
            std::vector<CPeerAddress> part(batch.begin() + s * 100, batch.begin() + (s + 1) * 100);
            m.AddAddresses(part, BenchSource(s));
        }
        benchmark::DoNotOptimize(m.Count());
    }
}
BENCHMARK(AddrManAdd1000)->Unit(benchmark::kMillisecond);

void AddrManPick(benchmark::State& state)
{
    CAddrMan m;
    m.AddAddresses(Batch(0, 5000), BenchSource(1));
    // Marks indexes 0, 3, 6 up to 4998, which is 1667 peers, so that picks have both tried and
    // untried addresses to draw from.
    for (uint32_t i = 0; i < 5000; i += 3) m.MarkGood(BenchPeer(i), 1700000000);
    for (auto _ : state) benchmark::DoNotOptimize(m.PickAddress());
}
BENCHMARK(AddrManPick);

void AddrManSample(benchmark::State& state)
{
    CAddrMan m;
    for (uint32_t i = 0; i < 20000; ++i) m.AddAddress(BenchPeer(i), BenchSource(i));
    for (auto _ : state) benchmark::DoNotOptimize(m.SampleAddresses());
}
BENCHMARK(AddrManSample)->Unit(benchmark::kMillisecond);

void AddrManSaveFull(benchmark::State& state)
{
    std::unique_ptr<CAddrMan> m = FilledManager();
    for (auto _ : state) {
        CDataStream s(SER_TYPE_DISK, 160800);
        m->Serialize(s);
        benchmark::DoNotOptimize(s.size());
    }
    // Reports what the manager really holds, which slot collisions can leave below the number of
    // entries written.
    state.counters["entries"] = static_cast<double>(m->Count());
}
BENCHMARK(AddrManSaveFull)->Unit(benchmark::kMillisecond);

// Target: a full address file loads in well under a second.
void AddrManLoadFull(benchmark::State& state)
{
    std::unique_ptr<CAddrMan> m = FilledManager();
    CDataStream s(SER_TYPE_DISK, 160800);
    m->Serialize(s);
    const std::vector<unsigned char> bytes = s.Bytes();
    for (auto _ : state) {
        CAddrMan loaded;
        // Reading consumes a stream, so each pass opens a new one over the same saved bytes.
        CDataStream in(bytes, SER_TYPE_DISK, 160800);
        loaded.Unserialize(in);
        benchmark::DoNotOptimize(loaded.Count());
    }
    state.counters["entries"] = static_cast<double>(m->Count());
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(AddrManLoadFull)->Unit(benchmark::kMillisecond);

void PeerBloomInsertLookup(benchmark::State& state)
{
    CPeerBloomFilter f;
    f.vFilterBytes.assign(36000, 0);
    f.nHashFuncs = 10;
    f.nTweak = 5;
    // The filter's fields were set directly, so whatever it derives from them has to be refreshed
    // before the first insert.
    f.RecomputeShortcuts();
    std::vector<unsigned char> key(32, 0);
    uint32_t i = 0;
    for (auto _ : state) {
        key[0] = static_cast<unsigned char>(i);
        key[1] = static_cast<unsigned char>(i >> 8);
        key[2] = static_cast<unsigned char>(i >> 16);
        f.InsertBytes(key);
        // Makes the lookup ask for a key that was not inserted. The flip persists, so even passes
        // insert with 0 here and look up 1, and odd passes do the opposite.
        key[3] ^= 1;
        benchmark::DoNotOptimize(f.ContainsBytes(key));
        ++i;
    }
}
BENCHMARK(PeerBloomInsertLookup);

void RollingBloomInsertLookup(benchmark::State& state)
{
    CGenerationalBloomFilter f(static_cast<uint32_t>(state.range(0)), 0.000001);
    std::vector<unsigned char> key(32, 0);
    uint32_t i = 0;
    for (auto _ : state) {
        key[0] = static_cast<unsigned char>(i);
        key[1] = static_cast<unsigned char>(i >> 8);
        key[2] = static_cast<unsigned char>(i >> 16);
        f.InsertBytes(key);
        // As in PeerBloomInsertLookup, the flipped bit turns the lookup into one for a key that
        // was never inserted, so a hit is a false positive.
        key[3] ^= 1;
        benchmark::DoNotOptimize(f.ContainsBytes(key));
        ++i;
    }
}
BENCHMARK(RollingBloomInsertLookup)->Arg(5000)->Arg(50000)->Arg(120000);

} // namespace
