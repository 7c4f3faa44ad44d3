/*
 * Times decoding of transactions and blocks from their network bytes, and the merkle root over a
 * list of hashes. The inputs are made up: a counter becomes a distinct hash, and those hashes
 * become the outpoints of two-input transactions. Each benchmark prepares its input once before
 * the loop, so building and encoding stay outside the measured time. The decoders report bytes per
 * second, the merkle benchmark leaves per second.
 */
#include <primitives/block.h>
#include <primitives/merkle.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Writes n with its low byte first, so 258 starts 02 01 00 00. The fixed last byte keeps the value
// from being zero for n = 0.
uint256 Numbered(uint32_t n)
{
    uint256 v;
    for (int i = 0; i < 4; ++i) v.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    v.begin()[31] = 0x5a;
    return v;
}

// A common spend: two witness inputs (signature and key), two pay-to-witness-key-hash outputs.
CMutableTransaction TypicalTransaction(uint32_t n)
{
    CMutableTransaction tx;
    for (uint32_t i = 0; i < 2; ++i) {
        // n * 2 + i gives each transaction its own pair of outpoints: n = 3 spends 6 and 7, n = 4
        // spends 8 and 9.
        tx.vin.emplace_back(COutPoint(Numbered(n * 2 + i), i), CScript(), 0xfffffffd);
        tx.vin.back().scriptWitness.stack = {std::vector<unsigned char>(72, 0x30),
                                             std::vector<unsigned char>(33, 0x02)};
    }
    const std::vector<unsigned char> script = {0x00, 0x14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                               11,   12,   13, 14, 15, 16, 17, 18, 19, 20};
    tx.vout.emplace_back(150000, CScript(script.begin(), script.end()));
    tx.vout.emplace_back(2500000, CScript(script.begin(), script.end()));
    tx.nLockTime = n;
    return tx;
}

void BM_TransactionDeserialize(benchmark::State& state)
{
    CDataStream encoded(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    encoded << CTransaction(TypicalTransaction(1));
    const std::vector<unsigned char> bytes = encoded.Bytes();
    for (auto _ : state) {
        // Reading uses a stream up, so each pass needs a new one; setting it up is part of the
        // measured time.
        CDataStream s(bytes, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        CTransactionHandle tx;
        CTransaction::ReadRefFromStream(s, tx);
        benchmark::DoNotOptimize(tx->GetHash());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_TransactionDeserialize);

void BM_BlockDeserialize(benchmark::State& state)
{
    CBlock block;
    block.cnHeader.major_version = 12;
    block.cnHeader.num_txes = 1;
    for (int64_t i = 0; i < state.range(0); ++i) {
        block.vtx.push_back(MakeTransactionHandle(TypicalTransaction(static_cast<uint32_t>(i))));
    }
    CDataStream encoded(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    encoded << block;
    const std::vector<unsigned char> bytes = encoded.Bytes();
    for (auto _ : state) {
        CDataStream s(bytes, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        CBlock back;
        s >> back;
        benchmark::DoNotOptimize(back.vtx.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BlockDeserialize)->Arg(1000);

void BM_MerkleRoot(benchmark::State& state)
{
    std::vector<uint256> leaves;
    // Each leaf is different, so no two neighbours in the list are equal.
    for (int64_t i = 0; i < state.range(0); ++i) leaves.push_back(Numbered(static_cast<uint32_t>(i)));
    bool mutated = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeMerkleRootFromHashes(leaves, &mutated));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MerkleRoot)->Arg(4000);

} // namespace
