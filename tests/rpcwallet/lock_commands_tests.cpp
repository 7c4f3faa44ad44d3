// The wallets' fee rate and the locked outputs: a batch applies whole or
// not at all, and the listing runs in the outpoints' byte order.
#include <rpcwallet/received_commands.h>

#include <script/standard.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rpcwallet/rpcwallet_chain_fixture.h"

namespace {

using rpcwallet_test::RpcFailure;

// Drives the lock, listing and fee-rate commands through the fixture's Call and Fails, then
// compares the replies with state read straight from the wallet. SetUp mines two transactions with
// two wallet outputs each, so a test starts with four outpoints to lock and none locked. Outpoint
// turns one into the JSON the commands take, and Locked reads the wallet's set back without going
// through a command.
class Locks : public rpcwallet_test::RpcWalletChainTest
{
protected:
    void SetUp() override
    {
        RpcWalletChainTest::SetUp();
        const CScript mine = BuildDestinationScript(NewKey().GetKeyId());
        for (int i = 0; i < 2; ++i) {
            // Both outputs pay the same script, so they differ in amount and index alone. Valid
            // indices are 0 and 1, which makes 2 the first one out of bounds.
            const CTransactionHandle tx = PayFrom(MatureAnyoneCoin(), {{mine, COIN}, {mine, 2 * COIN}});
            MineWith({tx});
            m_txs.push_back(tx->GetHash());
        }
    }

    // The index is written without a check, so a test can pass -1 to get a negative vout.
    static std::string Outpoint(const uint256& txid, int n)
    {
        return "{\"txid\": \"" + txid.HexText() + "\", \"vout\": " + std::to_string(n) + "}";
    }
    // Copies the set under cs_walletState, so the result stays as it was when later calls change
    // the locks.
    std::vector<COutPoint> Locked()
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        std::vector<COutPoint> out;
        m_wallet->ListLockedOutpoints(out);
        return out;
    }

    // Kept in mining order, which need not be the byte order of the hashes.
    std::vector<uint256> m_txs;
};

TEST_F(Locks, ABatchIsCheckedWholeBeforeAnythingChanges)
{
    const std::string first = Outpoint(m_txs[0], 0);
    const uint256 unknown = uint256S("77");
    struct Case {
        std::string element;
        int code;
        std::string message;
    };
    // "abc" has an odd number of digits and is refused as hex, while "ab" is a whole byte, passes
    // as hex and then names no known transaction.
    const Case cases[] = {
        {Outpoint(unknown, 0), -8, "Invalid parameter, unknown transaction"},
        {"{\"txid\": \"abc\", \"vout\": 0}", -8, "Invalid parameter, expected hex txid"},
        {"{\"txid\": \"ab\", \"vout\": 0}", -8, "Invalid parameter, unknown transaction"},
        {"{\"txid\": \"\", \"vout\": 0}", -8, "Invalid parameter, expected hex txid"},
        {Outpoint(m_txs[0], -1), -8, "Invalid parameter, vout must be positive"},
        {Outpoint(m_txs[0], 2), -8, "Invalid parameter, vout index out of bounds"},
        {"{\"vout\": 0}", -3, "Missing txid"},
        {"{\"txid\": \"" + m_txs[0].HexText() + "\"}", -3, "Missing vout"},
        {"{\"txid\": 5, \"vout\": 0}", -3, "Expected type string for txid, got number"},
        {"{\"txid\": \"" + m_txs[0].HexText() + "\", \"vout\": \"0\"}", -3, "Expected type number for vout, got string"},
        {"{\"txid\": \"" + m_txs[0].HexText() + "\", \"vout\": 0.5}", 0, "JSON integer out of range"},
        {"5", 0, "JSON value is not an object as expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // The good outpoint stands first: a command that locked while still checking would have
        // locked it before reaching the bad element.
        const RpcFailure failure = Fails("lockunspent", {"false", "[" + first + ", " + c.element + "]"});
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.message, c.message);
        EXPECT_TRUE(Locked().empty()); // the first outpoint was not locked either
    }
    EXPECT_EQ(Fails("lockunspent", {"1"}).message, "Expected type bool, got number");
    EXPECT_EQ(Fails("lockunspent", {"false", "{}"}).message, "Expected type array, got object");
}

TEST_F(Locks, LockingAndUnlocking)
{
    const std::string a = Outpoint(m_txs[0], 0);
    const std::string b = Outpoint(m_txs[1], 1);
    EXPECT_TRUE(Call("lockunspent", {"false", "[]"}).get_bool());
    EXPECT_TRUE(Call("lockunspent", {"false"}).get_bool());
    EXPECT_TRUE(Locked().empty());

    // Other members are ignored; the same outpoint twice passes and is locked once.
    EXPECT_TRUE(Call("lockunspent", {"false", "[" + a + ", " + a + ", {\"txid\": \"" + m_txs[1].HexText() +
                                                   "\", \"vout\": 1, \"note\": 1}]"})
                    .get_bool());
    // Three elements name two different outpoints, hence 2 and not 3.
    EXPECT_EQ(Locked().size(), 2u);
    // A repeat passes inside one batch, but an outpoint locked by an earlier call is refused.
    RpcFailure failure = Fails("lockunspent", {"false", "[" + a + "]"});
    EXPECT_EQ(failure.message, "Invalid parameter, output already locked");
    failure = Fails("lockunspent", {"true", "[" + Outpoint(m_txs[0], 1) + "]"});
    EXPECT_EQ(failure.message, "Invalid parameter, expected locked output");

    // A locked output is left out of the coins.
    std::vector<COutput> coins;
    // Four wallet outputs less the two locked ones leave 2.
    m_wallet->CollectAvailableCoins(coins);
    EXPECT_EQ(coins.size(), 2u);

    EXPECT_TRUE(Call("lockunspent", {"true", "[" + b + "]"}).get_bool());
    EXPECT_EQ(Locked().size(), 1u);
    // Without a list, true releases whatever is still locked, here the one outpoint left.
    EXPECT_TRUE(Call("lockunspent", {"true"}).get_bool());
    EXPECT_TRUE(Locked().empty());
    EXPECT_TRUE(Call("lockunspent", {"true", "null"}).get_bool());
}

TEST_F(Locks, ASpentOutputCannotBeLocked)
{
    const CScript elsewhere = BuildDestinationScript(FixedKey(0x11).DerivePubKey().GetKeyId());
    const CTransactionHandle spend = SpendWallet({COutPoint(m_txs[0], 1)}, {{elsewhere, COIN}});
    ASSERT_NE(spend, nullptr);
    ASSERT_TRUE(AcceptToPool(spend));
    // No block is mined, so the spend stays in the pool; that alone makes the output count as
    // spent.
    SyncWallet();
    const RpcFailure failure = Fails("lockunspent", {"false", "[" + Outpoint(m_txs[0], 1) + "]"});
    EXPECT_EQ(failure.code, -8);
    EXPECT_EQ(failure.message, "Invalid parameter, expected unspent output");
}

TEST_F(Locks, TheListingRunsInTheOutpointsByteOrder)
{
    // Locked in the reverse of the set's order: the listing is not in locking order.
    std::vector<COutPoint> outpoints = {COutPoint(m_txs[0], 0), COutPoint(m_txs[0], 1), COutPoint(m_txs[1], 0),
                                        COutPoint(m_txs[1], 1)};
    // The hash bytes decide first; the index settles the order of two outputs of one transaction.
    std::sort(outpoints.begin(), outpoints.end(), [](const COutPoint& x, const COutPoint& y) {
        const int c = x.hash.CompareBytes(y.hash);
        return c != 0 ? c < 0 : x.n < y.n;
    });
    // One call for each outpoint fixes the locking order, which a single batch would leave to the
    // command.
    for (auto it = outpoints.rbegin(); it != outpoints.rend(); ++it) {
        ASSERT_TRUE(Call("lockunspent", {"false", "[" + Outpoint(it->hash, static_cast<int>(it->n)) + "]"}).get_bool());
    }
    const UniValue listed = Call("listlockunspent");
    ASSERT_EQ(listed.size(), 4u);
    for (size_t i = 0; i < outpoints.size(); ++i) {
        EXPECT_EQ(listed[i]["txid"].get_str(), outpoints[i].hash.HexText());
        EXPECT_EQ(listed[i]["vout"].get_int(), static_cast<int>(outpoints[i].n));
    }
    EXPECT_EQ(Fails("listlockunspent", {"1"}).code, 0);
}

TEST_F(Locks, TheFeeRate)
{
    EXPECT_TRUE(Call("settxfee", {"0.0002"}).get_bool());
    // One coin is 100000000 units, so 0.0002 becomes 20000 per kB.
    EXPECT_EQ(GetPayTxFee(), CFeeRatePerKB(20000));
    EXPECT_TRUE(Call("settxfee", {"\"0.5\""}).get_bool());
    EXPECT_EQ(GetPayTxFee(), CFeeRatePerKB(50000000));
    // Zero is a valid rate, and it is the value the refused calls below must leave in place.
    EXPECT_TRUE(Call("settxfee", {"0"}).get_bool());
    EXPECT_EQ(GetPayTxFee(), CFeeRatePerKB(0));
    struct Case {
        std::string amount;
        std::string message;
    };
    // The second amount has nine decimals, a tenth of the smallest unit, so it cannot be held
    // exactly.
    const Case cases[] = {
        {"-0.0001", "Amount out of range"},
        {"0.000000001", "Invalid amount"},
        {"true", "Amount is not a number or string"},
    };
    for (const Case& c : cases) {
        const RpcFailure failure = Fails("settxfee", {c.amount});
        EXPECT_EQ(failure.code, -3) << c.amount;
        EXPECT_EQ(failure.message, c.message);
    }
    EXPECT_EQ(GetPayTxFee(), CFeeRatePerKB(0));
    EXPECT_EQ(Fails("settxfee").code, 0);
}

} // namespace
