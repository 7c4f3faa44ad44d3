// A wallet following a regtest chain and a pool as at run time: the chain
// fixture with its notification queue serviced on a thread, a pool wired to
// the chain and the hub, and an HD wallet registered as a listener. Coins
// come from coinbases paid to wallet keys or from the fixture's
// anyone-can-spend coinbases once they matured.
#ifndef YELT_TESTS_WALLET_WALLET_CHAIN_FIXTURE_H
#define YELT_TESTS_WALLET_WALLET_CHAIN_FIXTURE_H

#include "validation/activate_fixture.h"

#include <policy/txmempool.h>
#include <wallet/wallet.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace wallet_test {

/** A transaction change as the wallet's signal reported it. */
struct TxChange {
    uint256 txid;
    ChangeType change;
    bool operator==(const TxChange& o) const { return txid == o.txid && change == o.change; }
};

class WalletChainTest : public activate_test::ActivateFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A new receiving (or change) key of the wallet, as its pay-to-key-hash script. */
    CScript NewScript(bool internal = false);
    /** Mines n blocks on the tip with anyone-can-spend coinbases; the last. */
    CBlockIndex* MineEmpty(int n);
    /** Mines a block on the tip whose coinbase pays script. */
    CBlockIndex* MineTo(const CScript& script, CAmount reward = 50 * COIN);
    /** Mines the transactions on the tip, then waits for the wallet to see it. */
    CBlockIndex* MineWith(std::vector<CTransactionHandle> txs);
    /** An anyone-can-spend coinbase output old enough to spend in the next block (mines as needed). */
    COutPoint MatureAnyoneCoin();
    /** Spends an anyone-can-spend output to the scripts with the values. */
    static CTransactionHandle PayFrom(const COutPoint& in, const std::vector<std::pair<CScript, CAmount>>& outs);
    /** Spends wallet outputs to the scripts, signed by the wallet; null when it cannot sign. */
    CTransactionHandle SpendWallet(const std::vector<COutPoint>& ins, const std::vector<std::pair<CScript, CAmount>>& outs);
    /** Admission to the fixture's pool; the reject reason on failure. */
    bool AcceptToPool(const CTransactionHandle& tx, std::string* reason = nullptr);
    /** Waits until the hub delivered everything queued and the wallet ran its callbacks. */
    void SyncWallet() { Sync(); }
    /** The transaction changes reported so far (and forgets them). */
    std::vector<TxChange> TakeChanges();
    /** The wallet transaction (fails the test when it is not there). */
    const CWalletTx& WalletTx(const uint256& txid);
    /** The wallet's "tx" records by id. */
    size_t CountTxRecords();
    /** Depth under the locks. */
    int Depth(const uint256& txid);

    yelt_test::TempDir m_walletDir;
    std::unique_ptr<CMemPool> m_pool;
    std::unique_ptr<CWallet> m_wallet;
    std::vector<CBlockIndex*> m_anyoneCoins; // blocks whose anyone-can-spend coinbase is not used yet

private:
    std::mutex m_changesLock;
    std::vector<TxChange> m_changes;
    boost::signals2::scoped_connection m_changeConnection;
};

} // namespace wallet_test

#endif // YELT_TESTS_WALLET_WALLET_CHAIN_FIXTURE_H
