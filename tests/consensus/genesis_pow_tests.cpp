// The genesis blocks against their own targets, under the proof of work
// their height selects (CryptoNight variant 4 at height 0, major version 10),
// and the miner that found their CryptoNote nonces.
#include <consensus/chainparams.h>

#include <consensus/cryptonight_pow.h>
#include <consensus/pow.h>
#include <primitives/pow_hooks.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

class GenesisProofOfWork : public ::testing::Test
{
protected:
    void SetUp() override { InstallCryptoNightPowHook(); }
    void TearDown() override { SetCryptoNightHashHook(nullptr); }
};

TEST_F(GenesisProofOfWork, GenesisMeetsItsTarget)
{
    for (const char* chain : {"main", "test", "regtest"}) {
        const auto params = CreateChainParams(chain);
        const CBlock& genesis = params->GenesisBlock();
        // Height 0 is below every network's RandomX height: CryptoNight.
        ASSERT_LT(0, params->GetConsensus().nRandomXHeight);
        ASSERT_EQ(genesis.cnHeader.major_version, 10);
        const uint256 powHash = genesis.GetPoWHash();
        EXPECT_TRUE(HashMeetsTarget(powHash, genesis.nBits, params->GetConsensus()))
            << chain << " nonce " << genesis.cnHeader.nonce << " hash " << powHash.HexText();
    }
}

// The smallest CryptoNote nonce with which the network's genesis block meets
// its target, searched on a few threads.
uint32_t MineNonce(const CChainParams& params)
{
    const CBlock& genesis = params.GenesisBlock();
    constexpr unsigned THREADS = 3;
    std::atomic<uint64_t> best{std::numeric_limits<uint64_t>::max()};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < THREADS; ++t) {
        workers.emplace_back([&, t] {
            CBlockHeader header = genesis;
            for (uint64_t nonce = t; nonce < best.load() && nonce <= 0xffffffff; nonce += THREADS) {
                header.cnHeader.nonce = static_cast<uint32_t>(nonce);
                if (HashMeetsTarget(header.GetPoWHash(), header.nBits, params.GetConsensus())) {
                    uint64_t current = best.load();
                    while (nonce < current && !best.compare_exchange_weak(current, nonce)) {
                    }
                    return;
                }
            }
        });
    }
    for (std::thread& w : workers) w.join();
    return static_cast<uint32_t>(best.load());
}

// Run by hand when the genesis blocks change:
//   yelt_consensus_tests --gtest_also_run_disabled_tests --gtest_filter='*MineGenesisNonces'
// and put the printed values into the genesis table of chainparams.cpp.
TEST_F(GenesisProofOfWork, DISABLED_MineGenesisNonces)
{
    for (const char* chain : {"main", "test", "regtest"}) {
        const auto params = CreateChainParams(chain);
        CBlock genesis = params->GenesisBlock();
        genesis.cnHeader.nonce = MineNonce(*params);
        std::printf("%s: nonce %u, block id %s, merkle root %s\n", chain, genesis.cnHeader.nonce,
                    genesis.GetHash().HexText().c_str(), genesis.hashMerkleRoot.HexText().c_str());
        EXPECT_TRUE(HashMeetsTarget(genesis.GetPoWHash(), genesis.nBits, params->GetConsensus()));
    }
}

} // namespace
