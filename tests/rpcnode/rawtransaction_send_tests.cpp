// Submitting raw transactions to the pool.
#include "loopback_peers.h"
#include "rawtx_fixture.h"

#include <coins/coins.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <net/node.h>
#include <net/protocol.h>
#include <policy/txfee_limit.h>
#include <policy/txmempool.h>
#include <primitives/core_io.h>
#include <primitives/transaction.h>
#include <validation/chainstate.h>
#include <validation/validationinterface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

using rawtx_test::RawTxFixture;

// Counts pool acceptances as the validation queue delivers them.
class AcceptanceCounter : public CValidationInterface
{
public:
    void TransactionAddedToMempool(const CTransactionHandle&) override { ++seen; }
    std::atomic<int> seen{0};
};

class RawSendTest : public RawTxFixture
{
protected:
    void SetUp() override
    {
        RawTxFixture::SetUp();
        g_maxTxFee = DEFAULT_MAX_TX_FEE;
        g_connman = std::make_unique<CConnman>(1, 2);
    }
    void TearDown() override
    {
        g_connman.reset();
        g_maxTxFee = DEFAULT_MAX_TX_FEE;
        RawTxFixture::TearDown();
    }
    static std::string Hex(const CTransactionHandle& tx) { return EncodeTransactionHex(*tx); }
};

TEST_F(RawSendTest, AcceptsAnswersAfterListenersAndResends)
{
    AcceptanceCounter counter;
    ConnectValidationListener(&counter);
    const CTransactionHandle tx = Spend({Fund(COIN)}, {COIN - 20000});
    EXPECT_EQ(Call("sendrawtransaction", {Hex(tx)}).get_str(), tx->GetHash().HexText());
    // The reply waited for the acceptance notification.
    EXPECT_EQ(counter.seen.load(), 1);
    EXPECT_TRUE(mempool.Exists(tx->GetHash()));
    // Sending it again while it is in the pool: no second acceptance.
    EXPECT_EQ(Call("sendrawtransaction", {Hex(tx), false}).get_str(), tx->GetHash().HexText());
    Sync();
    EXPECT_EQ(counter.seen.load(), 1);
    DisconnectValidationListener(&counter);
}

TEST_F(RawSendTest, FeeLimit)
{
    const CTransactionHandle tx = Spend({Fund(COIN)}, {COIN / 2}); // pays half a coin
    EXPECT_EQ(Fails("sendrawtransaction", {Hex(tx)}), std::make_pair(-26, std::string("256: absurdly-high-fee")));
    EXPECT_FALSE(mempool.Exists(tx->GetHash()));
    g_maxTxFee = COIN;
    EXPECT_EQ(Call("sendrawtransaction", {Hex(tx)}).get_str(), tx->GetHash().HexText());

    g_maxTxFee = DEFAULT_MAX_TX_FEE;
    const CTransactionHandle other = Spend({Fund(COIN)}, {COIN / 2});
    EXPECT_EQ(Call("sendrawtransaction", {Hex(other), true}).get_str(), other->GetHash().HexText());
}

TEST_F(RawSendTest, Refusals)
{
    const CTransactionHandle tx = Spend({Fund(COIN)}, {COIN - 20000});
    // One unspent output in the chain state: already in the chain, also
    // when the pool holds it.
    EXPECT_EQ(Call("sendrawtransaction", {Hex(tx)}).get_str(), tx->GetHash().HexText());
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        pcoinsTip->InsertCoin(COutPoint(tx->GetHash(), 0), CUnspentCoin(tx->vout[0], 1, false), false);
    }
    EXPECT_EQ(Fails("sendrawtransaction", {Hex(tx)}),
              std::make_pair(-27, std::string("transaction already in block chain")));

    const CTransactionHandle orphan = Spend({COutPoint(uint256S("4242"), 0)}, {COIN});
    EXPECT_EQ(Fails("sendrawtransaction", {Hex(orphan)}), std::make_pair(-25, std::string("Missing inputs")));

    const CTransactionHandle greedy = Spend({Fund(COIN)}, {2 * COIN});
    EXPECT_EQ(Fails("sendrawtransaction", {Hex(greedy)}),
              std::make_pair(-26, std::string("16: bad-txns-in-belowout")));

    // Without inputs the witness-free form is read as witness data and fails.
    CMutableTransaction empty;
    empty.vout.emplace_back(COIN, rawtx_test::AnyoneScript());
    EXPECT_EQ(Fails("sendrawtransaction", {EncodeTransactionHex(CTransaction(empty))}),
              std::make_pair(-22, std::string("TX decode failed")));
    EXPECT_EQ(Fails("sendrawtransaction", {"zz"}), std::make_pair(-22, std::string("TX decode failed")));
    EXPECT_EQ(Fails("sendrawtransaction", {Hex(tx), UniValue()}),
              std::make_pair(-3, std::string("Expected type bool, got null")));
    EXPECT_EQ(Fails("sendrawtransaction", {Hex(tx), 1}), std::make_pair(-3, std::string("Expected type bool, got number")));
    EXPECT_EQ(Fails("sendrawtransaction", {}).first, -1);
}

TEST_F(RawSendTest, WithoutNetworkingTheTransactionStaysInThePool)
{
    g_connman.reset();
    const CTransactionHandle tx = Spend({Fund(COIN)}, {COIN - 20000});
    EXPECT_EQ(Fails("sendrawtransaction", {Hex(tx)}),
              std::make_pair(-31, std::string("Error: Peer-to-peer functionality missing or disabled")));
    EXPECT_TRUE(mempool.Exists(tx->GetHash()));
}

// The id is queued for announcement at every fully connected peer that
// does not know it yet, also when the transaction was in the pool already.
TEST_F(RawSendTest, QueuesTheAnnouncementAtConnectedPeers)
{
    g_connman.reset();
    loopback_peers::ConnectedNode net;
    ASSERT_TRUE(net.Start());
    const auto queued = [](const uint256& txid) {
        bool found = false;
        g_connman->ForEachPeer([&](CNode* node) {
            std::lock_guard<std::recursive_mutex> lock(node->cs_invQueues);
            found = node->setTxInvToSend.count(txid) != 0;
        });
        return found;
    };
    const CTransactionHandle tx = Spend({Fund(COIN)}, {COIN - 20000});
    EXPECT_EQ(Call("sendrawtransaction", {Hex(tx)}).get_str(), tx->GetHash().HexText());
    EXPECT_TRUE(queued(tx->GetHash()));

    // Sent away meanwhile: sending again queues it again.
    g_connman->ForEachPeer([](CNode* node) {
        std::lock_guard<std::recursive_mutex> lock(node->cs_invQueues);
        node->setTxInvToSend.clear();
    });
    EXPECT_EQ(Call("sendrawtransaction", {Hex(tx)}).get_str(), tx->GetHash().HexText());
    EXPECT_TRUE(queued(tx->GetHash()));

    // A peer that already knows the id is not told again.
    const CTransactionHandle known = Spend({Fund(COIN)}, {COIN - 20000});
    g_connman->ForEachPeer([&](CNode* node) { node->MarkInventoryKnown(CInv(INV_TX, known->GetHash())); });
    EXPECT_EQ(Call("sendrawtransaction", {Hex(known)}).get_str(), known->GetHash().HexText());
    EXPECT_FALSE(queued(known->GetHash()));
    net.Stop();
}

} // namespace
