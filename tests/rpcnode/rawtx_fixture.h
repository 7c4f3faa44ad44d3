// The regtest chain fixture with the node's pool wired to the chain state,
// the validation queue serviced on a thread (so commands that wait for it
// return), and a command table holding the pool, coin-set and
// raw-transaction rows. Coins can be placed straight into the tip's view,
// paying either an anyone-can-spend script or a key of the fixture.
#ifndef YELT_TESTS_RPCNODE_RAWTX_FIXTURE_H
#define YELT_TESTS_RPCNODE_RAWTX_FIXTURE_H

#include "validation/chain_fixture.h"

#include <primitives/block.h>
#include <primitives/transaction.h>
#include <rpc/server.h>
#include <script/key.h>
#include <script/script.h>
#include <util/amount.h>

#include <univalue.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rawtx_test {

/** An output script that an empty signature script spends (padded to a standard size). */
CScript AnyoneScript();

/** A fixed valid key (compressed or not) from a one-byte seed. */
CKey FixedKey(unsigned char seed, bool compressed = true);

class RawTxFixture : public chain_test::ChainFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A confirmed coin paying script (height 1, not a coinbase) in the tip's view. */
    COutPoint Fund(CAmount value, const CScript& script, bool coinbase = false, uint32_t height = 1);
    COutPoint Fund(CAmount value = 10 * COIN) { return Fund(value, AnyoneScript()); }
    /** One input per outpoint (empty script), one output per amount paying AnyoneScript(). */
    static CTransactionHandle Spend(const std::vector<COutPoint>& ins, const std::vector<CAmount>& outs,
                                    int32_t version = 2);
    /** Pool admission under cs_main; expects acceptance. */
    void Accept(const CTransactionHandle& tx);

    /** Runs the command through the table. */
    UniValue Call(const std::string& method, const std::vector<UniValue>& args);
    /** The error of the call: (code, message); code 0 for a plain (non-RPC) error. */
    std::pair<int, std::string> Fails(const std::string& method, const std::vector<UniValue>& args);
    /** Mines a block holding txs on parent, hands it to validation and waits for its notifications. */
    CBlockIndex* MineWith(const CBlockIndex* parent, std::vector<CTransactionHandle> txs);
    /** The block of entry as stored; expects it to be readable. */
    CBlock ReadBlock(const CBlockIndex* entry);
    /** Waits until the validation queue has run everything queued so far. */
    void Sync();
    static void ResetPool();

    CRPCCommandTable m_table;
    std::thread m_service;
    uint32_t m_fundSalt = 0;
};

} // namespace rawtx_test

#endif
