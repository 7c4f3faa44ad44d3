// Block connection on the regtest chain fixture: blocks are made, accepted
// and stored by the fixture, then connected and disconnected here through
// the chain state (a small stand-in for chain activation), with the index
// consistency walk after every step. Also spends of the fixture's coinbase
// outputs and key-value transactions, and a dump of the whole chain-state
// database.
#ifndef YELT_TESTS_VALIDATION_CONNECT_FIXTURE_H
#define YELT_TESTS_VALIDATION_CONNECT_FIXTURE_H

#include "chain_fixture.h"

#include <coins/yeltcache.h>
#include <consensus/chain.h>
#include <primitives/block.h>
#include <primitives/transaction.h>

#include <string>
#include <vector>

namespace connect_test {

class ConnectFixture : public chain_test::ChainFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Makes and stores a block with txs on parent (no connection). */
    CBlockIndex* Store(const CBlockIndex* parent, const std::vector<CTransactionHandle>& txs = {},
                       CAmount reward = 50 * COIN);
    /** Stores a ready-made block; null when acceptance refuses it. */
    CBlockIndex* StoreBlock(const CBlock& block);

    /**
     * Moves the active chain to target: disconnects down to the fork point,
     * then connects each block up. Stops at the first block that fails
     * (marked failed) and returns false; state tells why.
     */
    bool ActivateTo(CBlockIndex* target, CValidationState& state);
    bool ActivateTo(CBlockIndex* target);
    /** ActivateTo a new block with txs on the tip. The new entry, or null when it failed. */
    CBlockIndex* MineAndConnect(const std::vector<CTransactionHandle>& txs = {}, CAmount reward = 50 * COIN);

    /** The block stored for an entry. */
    CBlock ReadBlock(const CBlockIndex* entry) const;
    /** The first output of the coinbase of the block at entry. */
    COutPoint CoinbaseOut(const CBlockIndex* entry) const;

    /** Every record of the chain-state database (after flushing the tip cache), one per line. */
    std::string DumpDatabase();

    /** Puts every usable entry not below the tip back among the candidates. */
    void RefillCandidates();
    /** Runs the consistency walk (fails the test by stopping the process when broken). */
    void CheckIndex();
};

/** A transaction spending the outpoints (OP_1 coins, empty signature scripts) to outputs. */
CTransactionHandle SpendAnyone(const std::vector<COutPoint>& ins, const std::vector<std::pair<CScript, CAmount>>& outs,
                               int32_t version = 2);
/** OP_1. */
CScript Anyone();

} // namespace connect_test

#endif
