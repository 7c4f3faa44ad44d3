// Ownership, debit, credit and change with their range errors, the cached
// amounts of key-value transactions, the listing split, change outputs and
// types, coinbase maturity, trust and the balances, on a wallet following
// a regtest chain.
#include <consensus/chain.h>
#include <consensus/validation.h>
#include <script/base58.h>
#include <script/standard.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "wallet/wallet_chain_fixture.h"

namespace {

using wallet_test::WalletChainTest;

/** The runtime error text fn throws, or "" when it returns. */
template <typename Fn>
std::string ErrorOf(Fn fn)
{
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class Ownership : public WalletChainTest
{
protected:
    /** Stores a transaction with these outputs (and a made-up input) in the wallet as unconfirmed. */
    CTransactionHandle Store(const std::vector<std::pair<CScript, CAmount>>& outs, uint32_t salt,
                             const std::vector<COutPoint>& ins = {})
    {
        CMutableTransaction m;
        m.nVersion = 2;
        if (ins.empty()) m.vin.emplace_back(COutPoint(uint256S("77"), salt));
        for (const COutPoint& in : ins) m.vin.emplace_back(in);
        for (const auto& out : outs) m.vout.emplace_back(out.second, out.first);
        CTransactionHandle tx = MakeTransactionHandle(std::move(m));
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        EXPECT_TRUE(m_wallet->AddToWallet(CWalletTx(m_wallet.get(), tx), false));
        return tx;
    }

    CAmount Trusted() { return m_wallet->GetTrustedBalance(); }
    CAmount Pending() { return m_wallet->GetPendingBalance(); }
    CAmount Maturing() { return m_wallet->GetMaturingBalance(); }
};

TEST_F(Ownership, CreditAndChangeRefuseValuesOutsideTheMoneyRange)
{
    const CScript mine = NewScript();
    const CScript foreign = CScript() << OP_1;
    struct Case {
        std::vector<CAmount> values;
        const char* credit; // the error of GetCredit of the whole transaction, "" for none
    };
    const Case cases[] = {
        {{-1}, "GetCredit: value out of range"},
        {{MAX_AMOUNT + 1}, "GetCredit: value out of range"},
        {{MAX_AMOUNT}, ""},
        {{MAX_AMOUNT, 0}, ""},
        {{MAX_AMOUNT, 1}, "GetCredit: value out of range"}, // the sum passes the range at the second output
        {{MAX_AMOUNT / 2, MAX_AMOUNT / 2}, ""},
        {{MAX_AMOUNT / 2, MAX_AMOUNT / 2 + 1}, "GetCredit: value out of range"},
    };
    for (const Case& c : cases) {
        CMutableTransaction m;
        for (CAmount v : c.values) m.vout.emplace_back(v, mine);
        const CTransaction tx(m);
        EXPECT_EQ(ErrorOf([&] { m_wallet->GetCredit(tx, OWNERSHIP_ALL); }), c.credit) << c.values.size();
        // A pool key without an address-book entry is change: same range rule.
        std::string change = c.credit;
        if (!change.empty()) change.replace(0, 9, "GetChange");
        EXPECT_EQ(ErrorOf([&] { m_wallet->GetChange(tx); }), change);
        // An output's own value is checked before the filter, foreign or not.
        CMutableTransaction f;
        for (CAmount v : c.values) f.vout.emplace_back(v, foreign);
        const bool bad = c.values[0] < 0 || c.values[0] > MAX_AMOUNT;
        EXPECT_EQ(ErrorOf([&] { m_wallet->GetCredit(CTransaction(f), OWNERSHIP_ALL); }).empty(), !bad);
    }
}

TEST_F(Ownership, DebitSumsWalletOutputsAndRefusesASumOutsideTheRange)
{
    const CScript mine = NewScript();
    const CTransactionHandle big = Store({{mine, MAX_AMOUNT}, {mine, 1}, {CScript() << OP_1, 7}}, 1);
    const uint256 id = big->GetHash();
    CMutableTransaction spend;
    spend.vin.emplace_back(COutPoint(id, 0));
    EXPECT_EQ(m_wallet->GetDebit(CTransaction(spend), OWNERSHIP_ALL, true), MAX_AMOUNT);
    spend.vin.emplace_back(COutPoint(id, 2)); // foreign output: 0
    spend.vin.emplace_back(COutPoint(id, 9)); // index beyond the outputs: 0
    spend.vin.emplace_back(COutPoint(uint256S("99"), 0)); // not a wallet transaction: 0
    EXPECT_EQ(m_wallet->GetDebit(CTransaction(spend), OWNERSHIP_ALL, true), MAX_AMOUNT);
    EXPECT_EQ(m_wallet->GetDebit(CTransaction(spend), OWNERSHIP_WATCH_ONLY, true), 0);
    spend.vin.emplace_back(COutPoint(id, 1));
    EXPECT_EQ(ErrorOf([&] { m_wallet->GetDebit(CTransaction(spend), OWNERSHIP_ALL, true); }),
              "GetDebit: value out of range");

    // No inputs: no debit, and the transaction does not debit the wallet.
    CMutableTransaction none;
    none.vout.emplace_back(5, mine);
    EXPECT_FALSE(m_wallet->TxDebitsWallet(CTransaction(none)));
    const CTransactionHandle noInputs = MakeTransactionHandle(none);
    CWalletTx wtx(m_wallet.get(), noInputs);
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    EXPECT_EQ(wtx.GetCachedDebit(OWNERSHIP_ALL), 0);

    // Two unspent outputs of the largest value: their available sum leaves the range.
    const CTransactionHandle twoBig = Store({{mine, MAX_AMOUNT}, {mine, MAX_AMOUNT}}, 2);
    EXPECT_EQ(ErrorOf([&] { WalletTx(twoBig->GetHash()).GetAvailableCredit(); }),
              "GetAvailableCredit : value out of range");
}

TEST_F(Ownership, KeyValueInputsCountOnlyInTheSpendableCachedDebit)
{
    const CScript mine = NewScript();
    const std::vector<unsigned char> ns = Bytes("namespace-id-20bytes");
    const CScript put = CYeltScript::BuildPut(mine, ns, Bytes("k"), Bytes("v"));
    const CTransactionHandle funding = Store({{put, 1000000}, {mine, 5000000}}, 3);
    const uint256 fid = funding->GetHash();

    // Spending only the key-value output: the wallet does not take the
    // transaction in for its debit alone.
    CMutableTransaction onlyKv;
    onlyKv.vin.emplace_back(COutPoint(fid, 0));
    onlyKv.vout.emplace_back(900000, CScript() << OP_1);
    EXPECT_FALSE(m_wallet->TxDebitsWallet(CTransaction(onlyKv)));
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        EXPECT_FALSE(m_wallet->AddToWalletIfInvolvingMe(MakeTransactionHandle(onlyKv), nullptr, 0, true));
    }

    // A sent update: the old key-value output and a coin in, the new
    // key-value output and change out, fee f.
    const CAmount f = 12345;
    const CScript newPut = CYeltScript::BuildPut(mine, ns, Bytes("k"), Bytes("v2"));
    const CScript change = NewScript(true);
    const CTransactionHandle update =
        Store({{newPut, 1000000}, {change, 5000000 - f}}, 4, {COutPoint(fid, 0), COutPoint(fid, 1)});

    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    const CWalletTx& wtx = WalletTx(update->GetHash());
    EXPECT_EQ(wtx.GetCachedDebit(OWNERSHIP_SPENDABLE), 6000000);
    EXPECT_EQ(m_wallet->GetDebit(*update, OWNERSHIP_SPENDABLE, true), 5000000);
    EXPECT_EQ(wtx.GetCachedCredit(OWNERSHIP_SPENDABLE), 6000000 - f); // the key-value output counts as credit
    // Both outputs pay wallet keys outside the address book: both are change.
    EXPECT_EQ(wtx.GetCachedChange(), 6000000 - f);

    std::list<CTxOutputEntry> received;
    std::list<CTxOutputEntry> sent;
    CAmount fee = -1;
    std::string account = "x";
    wtx.GetAmounts(received, sent, fee, account, OWNERSHIP_SPENDABLE);
    EXPECT_EQ(fee, f + 1000000);
    EXPECT_EQ(account, "");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().amount, 0);
    EXPECT_EQ(sent.front().outputIndex, 0);
    EXPECT_EQ(sent.front().operationLabel, "update: " + EncodeBase58WithChecksum(ns));
    EXPECT_TRUE(received.empty());

    // Received (no debit): the key-value output is listed with its label.
    const CWalletTx& in = WalletTx(fid);
    in.GetAmounts(received, sent, fee, account, OWNERSHIP_SPENDABLE);
    EXPECT_EQ(fee, 0);
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received.front().operationLabel, "update: " + EncodeBase58WithChecksum(ns));
    EXPECT_EQ(received.front().amount, 0);
    EXPECT_EQ(received.back().amount, 5000000);
    EXPECT_EQ(received.back().operationLabel, "");
}

TEST_F(Ownership, SentOutputsWithoutADestination)
{
    const CScript mine = NewScript();
    const CTransactionHandle funding = Store({{mine, 10 * COIN}}, 5);
    CScript nullData = CScript() << OP_RETURN;
    nullData.PushData(Bytes("memo"));
    const CScript odd = CScript() << OP_2 << OP_DROP << OP_1; // spendable, no destination
    const CTransactionHandle sentTx =
        Store({{nullData, 0}, {odd, COIN}, {CScript() << OP_1, COIN}}, 6, {COutPoint(funding->GetHash(), 0)});
    const std::string logLine =
        "CWalletTx::GetAmounts: Unknown transaction type found, txid " + sentTx->GetHash().HexText();

    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    std::list<CTxOutputEntry> received;
    std::list<CTxOutputEntry> sent;
    CAmount fee = 0;
    std::string account;
    WalletTx(sentTx->GetHash()).GetAmounts(received, sent, fee, account, OWNERSHIP_SPENDABLE);
    EXPECT_EQ(fee, 8 * COIN);
    ASSERT_EQ(sent.size(), 3u);
    for (const CTxOutputEntry& e : sent) EXPECT_EQ(e.destination, CTxDestination(CNoDestination())) << e.outputIndex;
    EXPECT_TRUE(received.empty());
    // A line for each spendable script without a destination (the two
    // anyone-can-spend forms), none for the null-data output.
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find(logLine); at != std::string::npos; at = log.find(logLine, at + 1)) ++count;
    EXPECT_EQ(count, 2u);
}

TEST_F(Ownership, ChangeIsAWalletOutputOutsideTheAddressBook)
{
    const CScript pooled = NewScript(true);
    const CScript labelled = NewScript();
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        CTxDestination d;
        ASSERT_TRUE(GetDestinationFromScript(labelled, d));
        m_wallet->mapAddressBook[d].strLabel = "savings";
    }
    struct Case {
        CScript script;
        bool change;
    };
    const Case cases[] = {
        {pooled, true},
        {labelled, false},
        {CScript() << OP_1, false}, // not the wallet's
        {BuildDestinationScript(CKeyID(Blob160())), false},
    };
    for (const Case& c : cases) EXPECT_EQ(m_wallet->IsChangeOutput(CTxOut(COIN, c.script)), c.change);
}

TEST_F(Ownership, ChangeType)
{
    const AddressType saved = g_walletSettings.addressType;
    const CScript bech32Recipient = BuildDestinationScript(WitnessV0KeyHash());
    const CScript legacyRecipient = BuildDestinationScript(CKeyID(Blob160()));
    struct Case {
        AddressType requested;
        AddressType def;
        std::vector<CScript> recipients;
        AddressType result;
    };
    const Case cases[] = {
        {ADDRESS_TYPE_LEGACY, ADDRESS_TYPE_BECH32, {bech32Recipient}, ADDRESS_TYPE_LEGACY},
        {ADDRESS_TYPE_NONE, ADDRESS_TYPE_LEGACY, {bech32Recipient}, ADDRESS_TYPE_LEGACY},
        {ADDRESS_TYPE_NONE, ADDRESS_TYPE_P2SH_SEGWIT, {legacyRecipient, bech32Recipient}, ADDRESS_TYPE_BECH32},
        {ADDRESS_TYPE_NONE, ADDRESS_TYPE_P2SH_SEGWIT, {legacyRecipient}, ADDRESS_TYPE_P2SH_SEGWIT},
        {ADDRESS_TYPE_NONE, ADDRESS_TYPE_BECH32, {}, ADDRESS_TYPE_BECH32},
    };
    for (const Case& c : cases) {
        g_walletSettings.addressType = c.def;
        EXPECT_EQ(m_wallet->ChooseChangeType(c.requested, c.recipients), c.result);
    }
    g_walletSettings.addressType = saved;
}

TEST_F(Ownership, CoinbaseMaturesAtDepth101AndAnOrphanedOneCountsNowhere)
{
    // An orphaned coinbase: its block loses to a longer branch.
    CBlockIndex* parent = Tip();
    CBlockIndex* orphan = MineTo(NewScript());
    const uint256 orphanId = Read(orphan).vtx[0]->GetHash();
    EXPECT_EQ(Maturing(), 50 * COIN);
    Mine(Mine(parent));
    Sync();
    EXPECT_EQ(Depth(orphanId), 0);
    EXPECT_EQ(Maturing(), 0);
    EXPECT_EQ(Trusted(), 0);

    CBlockIndex* paid = MineTo(NewScript(), 30 * COIN);
    const uint256 id = Read(paid).vtx[0]->GetHash();
    MineEmpty(98);
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        const CWalletTx& wtx = WalletTx(id);
        ASSERT_EQ(wtx.GetChainDepth(), 99);
        EXPECT_EQ(wtx.BlocksToMaturity(), 2);
    }
    MineEmpty(1);
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        const CWalletTx& wtx = WalletTx(id);
        ASSERT_EQ(wtx.GetChainDepth(), 100);
        EXPECT_EQ(wtx.BlocksToMaturity(), 1);
        EXPECT_EQ(wtx.GetAvailableCredit(), 0);
        EXPECT_EQ(wtx.GetCachedCredit(OWNERSHIP_ALL), 0);
        EXPECT_EQ(wtx.GetImmatureCredit(), 30 * COIN);
    }
    EXPECT_EQ(Maturing(), 30 * COIN);
    EXPECT_EQ(Trusted(), 0);
    MineEmpty(1); // no cache is cleared on the way: the depth test comes first
    EXPECT_EQ(Depth(id), 101);
    EXPECT_EQ(Maturing(), 0);
    EXPECT_EQ(Trusted(), 30 * COIN);
}

TEST_F(Ownership, TrustOfUnconfirmedTransactions)
{
    // A confirmed coin of the wallet's, then a payment of its own from it.
    const CTransactionHandle funding = PayFrom(MatureAnyoneCoin(), {{NewScript(), 10 * COIN}});
    MineWith({funding});
    ASSERT_EQ(Trusted(), 10 * COIN);
    const CScript change = NewScript(true);
    const CTransactionHandle own =
        SpendWallet({COutPoint(funding->GetHash(), 0)}, {{CScript() << OP_1, 3 * COIN}, {change, 7 * COIN - 10000}});
    ASSERT_NE(own, nullptr);
    std::string reason;
    ASSERT_TRUE(AcceptToPool(own, &reason)) << reason;
    ASSERT_TRUE(WalletTx(own->GetHash()).InMempool());
    // Spent by an unconfirmed own payment in the pool: only its change counts, as trusted.
    EXPECT_EQ(Trusted(), 7 * COIN - 10000);
    EXPECT_EQ(Pending(), 0);

    g_walletSettings.spendZeroConfChange = false;
    EXPECT_EQ(Trusted(), 0);
    EXPECT_EQ(Pending(), 7 * COIN - 10000);
    g_walletSettings.spendZeroConfChange = DEFAULT_SPEND_ZEROCONF_CHANGE;

    // Out of the pool: in neither balance.
    {
        std::lock_guard<std::recursive_mutex> poolLock(m_pool->poolLock);
        m_pool->RemoveWithDescendants(*own, MemPoolRemovalReason::Unknown);
    }
    Sync();
    EXPECT_FALSE(WalletTx(own->GetHash()).InMempool());
    EXPECT_EQ(Trusted(), 0);
    EXPECT_EQ(Pending(), 0);

    // A spend that includes a watch-only output is never trusted unconfirmed.
    const CScript watched = CScript() << OP_2 << OP_DROP << OP_1;
    ASSERT_TRUE(m_wallet->AddWatchScript(watched));
    const CTransactionHandle watchFunding = PayFrom(MatureAnyoneCoin(), {{watched, 2 * COIN}, {NewScript(), COIN}});
    MineWith({watchFunding});
    for (const bool withWatched : {false, true}) {
        CMutableTransaction m;
        m.vin.emplace_back(COutPoint(watchFunding->GetHash(), 1));
        if (withWatched) m.vin.emplace_back(COutPoint(watchFunding->GetHash(), 0));
        m.vout.emplace_back(COIN / 2, NewScript(true));
        const CTransactionHandle tx = MakeTransactionHandle(std::move(m));
        m_wallet->TransactionAddedToMempool(tx); // as the pool would report it
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        const CWalletTx& wtx = WalletTx(tx->GetHash());
        EXPECT_EQ(wtx.IsTrustedForSpending(), !withWatched) << withWatched;
        m_wallet->MempoolEntryRemoved(tx);
    }
}

TEST_F(Ownership, UnlockTimeNotYetReachedIsNotTrusted)
{
    const CTransactionHandle funding = PayFrom(MatureAnyoneCoin(), {{NewScript(), 10 * COIN}});
    MineWith({funding});
    CMutableTransaction m;
    m.vin.emplace_back(COutPoint(funding->GetHash(), 0), CScript(), 0); // a sequence that keeps the lock time
    int height;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        height = chainActive.Height();
    }
    m.nLockTime = static_cast<uint32_t>(height + 5);
    m.vout.emplace_back(9 * COIN, NewScript(true));
    const CTransactionHandle locked = MakeTransactionHandle(std::move(m));
    m_wallet->TransactionAddedToMempool(locked);
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    EXPECT_FALSE(WalletTx(locked->GetHash()).IsTrustedForSpending());
}

} // namespace
