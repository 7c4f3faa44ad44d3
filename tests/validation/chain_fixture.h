// A regression-test chain for validation tests: its own data directory and
// debug log, in-memory block-tree and coins databases, the genesis block
// stored and made the tip, and helpers that build blocks and headers on any
// entry (so forks are one call), mine them, and accept them.
//
// Proof of work: by default a cheap stand-in (double SHA-256 of the blob,
// and of the seed id for RandomX heights) so long chains are fast; the
// seed still decides the hash. UseRealPow() switches to CryptoNight and
// RandomX (light mode). Solving searches the CryptoNote nonce.
//
// Tests that need RandomX heights use LowRandomXParams (regtest with
// nRandomXHeight lowered) through the fixture's params argument.
#ifndef YELT_TESTS_VALIDATION_CHAIN_FIXTURE_H
#define YELT_TESTS_VALIDATION_CHAIN_FIXTURE_H

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/transaction.h>
#include <script/script.h>
#include <util/amount.h>
#include <util/scheduler.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/node_files.h"
#include "common/test_util.h"

namespace chain_test {

/** A non-coinbase transaction spending a made-up outpoint to OP_1 (distinct per salt). */
CTransactionHandle MakeSpend(uint32_t salt, CAmount value = COIN, uint32_t lockTime = 0,
                             uint32_t sequence = 0xffffffff);

/** The cheap proof-of-work stand-ins (CryptoNight and RandomX hooks). */
void InstallCheapPow();
/** The real CryptoNight and RandomX hashes. */
void InstallRealPow();

/** Regtest with the first RandomX height moved down (and otherwise the same). */
class LowRandomXParams : public CChainParams
{
public:
    explicit LowRandomXParams(int32_t randomXHeight);
    int DefaultYeltDbCheckInterval() const override { return 0; }
    Consensus::Params& MutableConsensus() { return consensus; }
    CheckpointMap& MutableCheckpoints() { return checkpoints; }
    void SetPruneFloor(uint64_t height) { nPruneFloorHeight = height; }
};

/** How a test block differs from the default. */
struct BlockSpec {
    std::vector<CTransactionHandle> txs;     // after the coinbase
    uint32_t spacing = 120;                  // seconds after the parent
    std::optional<uint32_t> time;            // absolute nTime
    int32_t version = 0x20000000;
    std::optional<uint32_t> heightWord;      // nNonce, default parent height + 1
    std::optional<uint32_t> bits;            // default the parent's required bits
    std::optional<uint8_t> majorVersion;     // default what the height word demands
    CAmount reward = 50 * COIN;
    std::optional<CScript> coinbaseScript;   // default: height push and a distinct tag
    std::optional<CScript> coinbaseOutput;   // the coinbase output's script, default OP_1
    std::optional<std::vector<CTransactionHandle>> allTxs; // replaces the whole list, coinbase included
    bool witnessCommitment = false;          // add the coinbase witness commitment
    std::optional<std::vector<unsigned char>> coinbaseWitness; // the coinbase input's one witness item
    bool solve = true;                       // search a nonce meeting the target
    bool breakPow = false;                   // search a nonce failing it instead
};

/** Fields of a block's base that do not need an index entry. */
struct ParentInfo {
    uint256 id;
    int32_t height = 0;
    uint32_t time = 0;
    uint32_t bits = 0;
};

class ChainFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The network the fixture validates against; override before SetUp for another. */
    const CChainParams& Params() const { return m_params ? *m_params : GetGlobalChainParams(); }
    const Consensus::Params& Consensus() const { return Params().GetConsensus(); }
    /** Use other parameters (call first thing in the test, before building blocks). */
    void UseParams(std::unique_ptr<CChainParams> params);
    /** The real proof of work for the rest of the test. */
    void UseRealPow();

    CBlockIndex* Genesis() const;
    CBlockIndex* Tip() const;

    /** A block on an indexed parent. */
    CBlock MakeBlock(const CBlockIndex* parent, const BlockSpec& spec = {});
    /** A block on a base that need not be indexed; seedOf gives RandomX seed ids by height. */
    CBlock MakeBlockOn(const ParentInfo& parent, const BlockSpec& spec,
                       const std::function<uint256(uint64_t)>& seedOf);
    /** Searches the CryptoNote nonce until the proof of work meets (or, with fail, misses) nBits. */
    void Solve(CBlockHeader& header, const uint256& seedId, bool fail = false) const;
    /** The proof-of-work hash the node computes for the header under the seed. */
    uint256 PowHash(const CBlockHeader& header, const uint256& seedId) const;
    /** The seed id a header at height on parent would be keyed with (zero when none). */
    uint256 SeedFor(const CBlockIndex* parent, uint64_t height) const;

    /** n headers continuing parent, not accepted. */
    std::vector<CBlockHeader> MakeHeaders(const CBlockIndex* parent, int n, const BlockSpec& spec = {});

    /** AcceptBlockHeader under cs_main; null on failure (state tells why). */
    CBlockIndex* AcceptHeader(const CBlockHeader& header, CValidationState& state);
    /** AcceptBlock (requested) under cs_main; null on failure. */
    CBlockIndex* AcceptBlockData(const CBlock& block, CValidationState& state, bool requested = true,
                                 bool* newBlock = nullptr);
    /** Makes, accepts and stores a block on parent; moves the tip there when it has more work. Asserts success. */
    CBlockIndex* AddBlock(const CBlockIndex* parent, const BlockSpec& spec = {});
    /** n blocks on parent; returns the last. */
    CBlockIndex* Extend(const CBlockIndex* parent, int n);
    /** The active chain's tip becomes entry (no connection; the coins view follows its id). */
    void SetTip(CBlockIndex* entry);

    /** Forgets the whole block index and starts again from the stored genesis block. */
    void ResetChain();

    /** The debug log so far. */
    std::string Log() const;
    std::filesystem::path NetDir() const;

    yelt_test::NodeFiles m_files;
    std::unique_ptr<CChainParams> m_params;
    CScheduler m_scheduler; // the validation hub's queue; never serviced, tests drain it
    uint32_t m_tag = 0; // makes every coinbase distinct
};

} // namespace chain_test

#endif
