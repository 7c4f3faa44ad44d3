// The balance of an account by the books, on a wallet following a regtest
// chain: what it receives counts spent or not, what it sends counts from
// depth 0 without its change, the minimum depth applies to incoming
// outputs only, immature coinbases and non-final transactions do not count,
// and the accounting entries move amounts between accounts.
#include <consensus/chain.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <script/standard.h>
#include <wallet/ownership.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "wallet/wallet_chain_fixture.h"

namespace {

using wallet_test::WalletChainTest;

class AccountBalance : public WalletChainTest
{
protected:
    CAmount Balance(int minDepth, const std::optional<std::string>& account)
    {
        return m_wallet->GetAccountBalance(OWNERSHIP_SPENDABLE, minDepth, account);
    }
};

TEST_F(AccountBalance, ReceivedSpentSentAndMoved)
{
    // A labelled key receives a coinbase: nothing until it matures.
    const CScript labelled = NewScript();
    CTxDestination labelledDest;
    ASSERT_TRUE(GetDestinationFromScript(labelled, labelledDest));
    ASSERT_TRUE(m_wallet->SetAddressBookEntry(labelledDest, "acct", "receive"));
    CBlockIndex* paid = MineTo(labelled, 50 * COIN);
    EXPECT_EQ(Balance(1, std::nullopt), 0);
    EXPECT_EQ(Balance(1, std::string("acct")), 0);
    MineEmpty(COINBASE_MATURITY);
    EXPECT_EQ(Balance(1, std::nullopt), 50 * COIN);
    EXPECT_EQ(Balance(1, std::string("acct")), 50 * COIN);
    EXPECT_EQ(Balance(1, std::string("")), 0);

    // An unlabelled key is paid from outside, still in the pool: depth 0.
    const CScript plain = NewScript();
    const CTransactionHandle income = PayFrom(MatureAnyoneCoin(), {{plain, 7 * COIN}});
    ASSERT_TRUE(AcceptToPool(income));
    EXPECT_EQ(Balance(1, std::nullopt), 50 * COIN);
    EXPECT_EQ(Balance(0, std::nullopt), 57 * COIN);
    EXPECT_EQ(Balance(0, std::string("")), 7 * COIN); // the default account holds unlabelled outputs
    EXPECT_EQ(Balance(0, std::string("acct")), 50 * COIN);

    // Spending the coinbase: 10 out, 39.9 back as change, 0.1 fee. The
    // send belongs to the default account; the labelled key keeps what it
    // received, spent or not.
    const CScript change = NewScript(true);
    const CScript foreign = CScript() << OP_1;
    const CTransactionHandle spend = SpendWallet({Out(paid)}, {{foreign, 10 * COIN}, {change, 3990000000}});
    ASSERT_NE(spend, nullptr);
    ASSERT_TRUE(AcceptToPool(spend));
    EXPECT_EQ(Balance(1, std::nullopt), 50 * COIN - 1010000000); // the debit counts at depth 0
    EXPECT_EQ(Balance(1, std::string("acct")), 50 * COIN);
    EXPECT_EQ(Balance(0, std::string("")), 7 * COIN - 1010000000); // it may go below 0
    EXPECT_LT(Balance(1, std::string("")), 0);

    // Accounting entries shift amounts between accounts, never the whole.
    const CAmount whole = Balance(0, std::nullopt);
    ASSERT_TRUE(m_wallet->MoveBetweenAccounts("acct", "other", 5 * COIN, "moved"));
    EXPECT_EQ(Balance(0, std::string("acct")), 45 * COIN);
    EXPECT_EQ(Balance(0, std::string("other")), 5 * COIN);
    EXPECT_EQ(Balance(0, std::nullopt), whole);
    // Watch-only outputs pass only a watch filter: the wallet has none.
    EXPECT_EQ(m_wallet->GetAccountBalance(OWNERSHIP_WATCH_ONLY, 0, std::nullopt), 0);
}

TEST_F(AccountBalance, NonFinalTransactionsDoNotCount)
{
    const CScript to = NewScript();
    CMutableTransaction m;
    m.nVersion = 2;
    m.vin.emplace_back(MatureAnyoneCoin(), CScript(), 0); // a sequence that keeps the lock time in force
    m.vout.emplace_back(3 * COIN, to);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        m.nLockTime = static_cast<uint32_t>(chainActive.Height() + 10);
    }
    const CTransactionHandle locked = MakeTransactionHandle(std::move(m));
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        ASSERT_TRUE(m_wallet->AddToWalletIfInvolvingMe(locked, nullptr, 0, false));
    }
    EXPECT_EQ(Balance(0, std::nullopt), 0);
}

} // namespace
