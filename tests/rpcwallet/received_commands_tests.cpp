// Received amounts and accounts: totals by address and account, their
// listings, the account balances and moves, the account of an address and
// the address groupings.
#include <rpcwallet/received_commands.h>

#include <consensus/address_text.h>
#include <primitives/core_io.h>
#include <script/standard.h>
#include <validation/yelt_consensus.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpcwallet/rpcwallet_chain_fixture.h"

namespace {

using rpcwallet_test::RpcFailure;

// The tests get coins to the wallet in two ways. Payments made by PayFrom and mined with MineWith
// gain confirmations, while those handed over by Receive stay at zero, so they count only when a
// call passes a minimum of 0.
class Received : public rpcwallet_test::RpcWalletChainTest
{
protected:
    /** A destination of a new wallet key, labelled. */
    CTxDestination Labelled(const std::string& label)
    {
        // NewKey takes the key from the pool for good, so two calls with the same label give two
        // different addresses of one account.
        const CTxDestination destination = NewKey().GetKeyId();
        EXPECT_TRUE(m_wallet->SetAddressBookEntry(destination, label, "receive"));
        return destination;
    }

    /** Hands the wallet a transaction from outside, as the pool would, without a block. */
    CTransactionHandle Receive(const std::vector<std::pair<CScript, CAmount>>& outs)
    {
        // The counter goes up before use, so the first call spends output 0 of the id parsed from
        // "101" and the next that of "102". Distinct inputs keep the payments from conflicting
        // with each other or sharing an id.
        const CTransactionHandle tx = PayFrom(COutPoint(uint256S(std::to_string(++m_fakeInputs)), 0), outs);
        m_wallet->TransactionAddedToMempool(tx);
        return tx;
    }

    // Compares amounts as the text of the JSON number, so a test also pins the eight decimals and
    // no floating-point rounding can hide a difference.
    std::string Amount(const UniValue& value) { return value.getValStr(); }

    // Number behind the last made-up input id; Receive raises it before each use.
    int m_fakeInputs = 100;
};

// Follows one address through an unconfirmed payment, its first block and receipts that must not
// count, then compares the total with the listing, which counts differently.
TEST_F(Received, ByAddress)
{
    // The address is quoted because Call parses each parameter as JSON text.
    const CTxDestination a = Labelled("a");
    const std::string address = Quote(FormatAddress(a));
    EXPECT_EQ(Amount(Call("getreceivedbyaddress", {address})), "0.00000000");

    const COutPoint coin = MatureAnyoneCoin();
    // Both outputs pay the same address, so the total must add up outputs within one transaction:
    // 3 + 1 = 4.
    const CTransactionHandle pay = PayFrom(coin, {{BuildDestinationScript(a), 3 * COIN}, {BuildDestinationScript(a), COIN}});
    ASSERT_TRUE(AcceptToPool(pay));
    SyncWallet();
    EXPECT_EQ(Amount(Call("getreceivedbyaddress", {address, "0"})), "4.00000000");
    // Without a second parameter the minimum is one confirmation, so the payment still in the pool
    // is left out.
    EXPECT_EQ(Amount(Call("getreceivedbyaddress", {address})), "0.00000000");
    MineWith({pay});
    EXPECT_EQ(Amount(Call("getreceivedbyaddress", {address})), "4.00000000");
    // The payment sits in the tip block and has exactly one confirmation, one short of the minimum
    // asked for.
    EXPECT_EQ(Amount(Call("getreceivedbyaddress", {address, "2"})), "0.00000000");

    // Coinbase receipts never count; a key-value output does not match the plain script.
    MineTo(BuildDestinationScript(a));
    Receive({{CYeltScript::BuildNamespace(BuildDestinationScript(a), std::vector<unsigned char>(20, 7), {'n'}),
              2 * COIN}});
    // Even with a minimum of 0 the total stays at 4: neither the block reward nor the 2 coins of
    // the key-value output are added.
    EXPECT_EQ(Amount(Call("getreceivedbyaddress", {address, "0"})), "4.00000000");

    // A well-formed address of a key the wallet lacks gives -4, whereas text that is no address at
    // all gives -5 below.
    RpcFailure failure = Fails("getreceivedbyaddress", {Quote(FormatAddress(FixedKey(9).DerivePubKey().GetKeyId()))});
    EXPECT_EQ(failure.code, -4);
    EXPECT_EQ(failure.message, "Address not found in wallet");
    failure = Fails("getreceivedbyaddress", {"\"nowhere\""});
    EXPECT_EQ(failure.code, -5);
    EXPECT_EQ(failure.message, "Invalid Yeltcoin address");

    // The listing names the transaction once per paying output, the key-value one included.
    const UniValue list = Call("listreceivedbyaddress", {"0"});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["address"].get_str(), FormatAddress(a));
    EXPECT_EQ(list[0]["account"].get_str(), "a");
    EXPECT_EQ(list[0]["label"].get_str(), "a");
    // The listing goes by the destination an output pays, so the key-value output adds its 2 coins
    // here: 3 + 1 + 2 = 6, against 4 from getreceivedbyaddress.
    EXPECT_EQ(Amount(list[0]["amount"]), "6.00000000");
    // The row shows the lowest count among its receipts: the payment is in a block, but the
    // key-value receipt is not, which brings it to 0.
    EXPECT_EQ(list[0]["confirmations"].get_int(), 0);
    ASSERT_EQ(list[0]["txids"].size(), 3u);
    size_t payTimes = 0;
    // Each comparison adds 0 or 1. The payment has two outputs to the address and so appears twice
    // among the three ids; the third is the key-value transaction.
    for (const UniValue& id : list[0]["txids"].getValues()) payTimes += id.get_str() == pay->GetHash().HexText();
    EXPECT_EQ(payTimes, 2u);
    // getKeys returns the names in the order they were added, so this pins the order of the fields
    // as well as their presence.
    std::vector<std::string> keys = list[0].getKeys();
    EXPECT_EQ(keys, (std::vector<std::string>{"address", "account", "amount", "confirmations", "label", "txids"}));
}

// Sums receipts over the addresses that share a label, and checks that the listing, the single
// total and the watch-only option agree on what belongs to an account.
TEST_F(Received, ByAccount)
{
    const CTxDestination a1 = Labelled("acc");
    const CTxDestination a2 = Labelled("acc");
    const CTxDestination b = Labelled("other");
    const CTxDestination unlabelled = NewKey().GetKeyId();
    // The four amounts differ, so a wrong sum shows which output slipped in: "acc" is 1 + 2 = 3,
    // "other" is 5, and the 7 for the unlabelled key must turn up nowhere.
    Receive({{BuildDestinationScript(a1), COIN}, {BuildDestinationScript(a2), 2 * COIN},
             {BuildDestinationScript(b), 5 * COIN}, {BuildDestinationScript(unlabelled), 7 * COIN}});
    EXPECT_EQ(Amount(Call("getreceivedbyaccount", {"\"acc\"", "0"})), "3.00000000");
    EXPECT_EQ(Amount(Call("getreceivedbyaccount", {"\"other\"", "0"})), "5.00000000");
    // Destinations without an address-book entry belong to no account's total.
    EXPECT_EQ(Amount(Call("getreceivedbyaccount", {"\"\"", "0"})), "0.00000000");
    // The receipt is unconfirmed, so the default minimum of one confirmation leaves nothing to
    // count.
    EXPECT_EQ(Amount(Call("getreceivedbyaccount", {"\"acc\""})), "0.00000000");
    // The asterisk means every account in getbalance, so it is refused as the name of a single
    // one.
    const RpcFailure failure = Fails("getreceivedbyaccount", {"\"*\""});
    EXPECT_EQ(failure.code, -11);
    EXPECT_EQ(failure.message, "Invalid account name");

    const UniValue list = Call("listreceivedbyaccount", {"0"});
    // Two rows for four outputs: the "acc" addresses are merged, and the unlabelled destination
    // gets no row, not even under the empty name.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["account"].get_str(), "acc");
    EXPECT_EQ(Amount(list[0]["amount"]), "3.00000000");
    EXPECT_EQ(list[1]["account"].get_str(), "other");
    // The field is left out when no watch-only receipt is involved, rather than being written as
    // false.
    EXPECT_FALSE(list[0].exists("involvesWatchonly"));

    // A watched address makes its account involve watch-only receipts.
    const CTxDestination watched = FixedKey(0x31).DerivePubKey().GetKeyId();
    // The last argument turns the rescan off; the payment to the watched address comes only
    // afterwards.
    ASSERT_TRUE(Call("importaddress", {Quote(FormatAddress(watched)), "\"acc\"", "false"}).isNull());
    Receive({{BuildDestinationScript(watched), COIN}});
    const UniValue spendable = Call("listreceivedbyaccount", {"0"});
    EXPECT_EQ(Amount(spendable[0]["amount"]), "3.00000000");
    // The third parameter includes watch-only receipts, which raises "acc" from 3 to 3 + 1 = 4;
    // the call before it, without the parameter, stays at 3.
    const UniValue all = Call("listreceivedbyaccount", {"0", "false", "true"});
    EXPECT_TRUE(all[0]["involvesWatchonly"].get_bool());
    EXPECT_EQ(Amount(all[0]["amount"]), "4.00000000");
}

// Checks the second parameter of both listings, which adds rows for address-book entries that have
// received nothing.
TEST_F(Received, EmptyEntriesOnlyWhenAsked)
{
    const CTxDestination used = Labelled("used");
    const CTxDestination idle = Labelled("idle");
    const CTxDestination foreign = FixedKey(0x41).DerivePubKey().GetKeyId();
    // The purpose "send" marks somebody else's address, whose key the wallet does not hold.
    ASSERT_TRUE(m_wallet->SetAddressBookEntry(foreign, "them", "send"));
    Receive({{BuildDestinationScript(used), COIN}});
    EXPECT_EQ(Call("listreceivedbyaddress", {"0"}).size(), 1u);
    const UniValue all = Call("listreceivedbyaddress", {"0", "true"});
    ASSERT_EQ(all.size(), 3u); // every address-book entry, the one the wallet does not own too
    for (const UniValue& item : all.getValues()) {
        // The row of the paid address is passed over; the other two must show zero amounts and no
        // transaction ids.
        if (item["address"].get_str() == FormatAddress(used)) continue;
        EXPECT_EQ(Amount(item["amount"]), "0.00000000");
        EXPECT_EQ(item["confirmations"].get_int(), 0);
        EXPECT_TRUE(item["txids"].empty());
    }
    (void)idle;
    // The three labels "used", "idle" and "them" each make an account, so a label on a foreign
    // address is listed too.
    EXPECT_EQ(Call("listreceivedbyaccount", {"0", "true"}).size(), 3u);
}

TEST_F(Received, AccountBalancesAndMoves)
{
    const CTxDestination saving = Labelled("saving");
    const CTxDestination idle = Labelled("idle");
    (void)idle;
    const CTxDestination unlabelled = NewKey().GetKeyId();
    const COutPoint coin = MatureAnyoneCoin();
    MineWith({PayFrom(coin, {{BuildDestinationScript(saving), 2 * COIN}, {BuildDestinationScript(unlabelled), 3 * COIN}})});

    UniValue accounts = Call("listaccounts");
    // Accounts come sorted by name, with the empty one first. It holds the 3 coins of the
    // unlabelled key, which getreceivedbyaccount would not count for it.
    EXPECT_EQ(accounts.write(), "{\"\":3.00000000,\"idle\":0.00000000,\"saving\":2.00000000}");

    // A wallet payment: what it sent and its fee leave the sending account at once.
    const uint256 paidTx = *[&] {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        // The wallet has received a single payment that is not a block reward, so the first such
        // entry is the funding transaction.
        for (const auto& entry : m_wallet->mapWallet) {
            if (!entry.second.IsCoinBase()) return &entry.first;
        }
        // The cast gives both return statements the same type; a bare nullptr would make the
        // lambda's deduced return types differ.
        return static_cast<const uint256*>(nullptr);
    }();
    const CScript elsewhere = BuildDestinationScript(FixedKey(0x51).DerivePubKey().GetKeyId());
    // Three coins in: two to someone else, the fee is 1 coin (no change).
    const CTransactionHandle spend = SpendWallet({COutPoint(paidTx, 1)}, {{elsewhere, 2 * COIN}});
    ASSERT_NE(spend, nullptr);
    ASSERT_TRUE(AcceptToPool(spend));
    SyncWallet();
    accounts = Call("listaccounts", {"6"});
    // A minimum of 6 hides the receipts, which are too recent, but not the spend: the empty
    // account shows -(2 sent + 1 fee) = -3.
    EXPECT_EQ(accounts.write(), "{\"\":-3.00000000,\"idle\":0.00000000,\"saving\":0.00000000}");

    // The fourth parameter is a placeholder integer and the fifth is the comment. An account
    // without any address may be the target.
    EXPECT_TRUE(Call("move", {"\"\"", "\"new\"", "1", "5", "\"first\""}).get_bool());
    // Moving within one account adds a debit and a credit that cancel out, and shows that the
    // amount may also be given as a string.
    EXPECT_TRUE(Call("move", {"\"saving\"", "\"saving\"", "\"0.5\""}).get_bool());
    accounts = Call("listaccounts", {"0"});
    // With the receipts counted again, the empty account has 3 - 3 - 1 = -1, so a move may take an
    // account below zero. "new" holds the 1 coin moved, and "saving" keeps its 2.
    EXPECT_EQ(accounts.write(), "{\"\":-1.00000000,\"idle\":0.00000000,\"new\":1.00000000,\"saving\":2.00000000}");

    // Both entries of a move, each naming the other account.
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    // Two moves with two entries each, the one within "saving" included. The first move's debit
    // and credit lead the list.
    ASSERT_EQ(m_wallet->listAccountEntries.size(), 4u);
    const CAccountEntry& debit = m_wallet->listAccountEntries.front();
    const CAccountEntry& credit = *std::next(m_wallet->listAccountEntries.begin());
    EXPECT_EQ(debit.strAccountName, "");
    EXPECT_EQ(debit.nAmountDelta, -COIN);
    EXPECT_EQ(debit.strCounterAccount, "new");
    EXPECT_EQ(debit.strEntryComment, "first");
    EXPECT_EQ(credit.strAccountName, "new");
    EXPECT_EQ(credit.nAmountDelta, COIN);
    EXPECT_EQ(credit.strCounterAccount, "");
    EXPECT_EQ(credit.nOrderPosition, debit.nOrderPosition + 1);
}

// A send the wallet gave up (abandontransaction) leaves its coin to the
// wallet: the account balances are again what they were before it.
TEST_F(Received, AnAbandonedSendLeavesTheAccountsAsBefore)
{
    const CTxDestination saving = Labelled("saving");
    const CTxDestination unlabelled = NewKey().GetKeyId();
    const COutPoint coin = MatureAnyoneCoin();
    const CTransactionHandle pay =
        PayFrom(coin, {{BuildDestinationScript(saving), 2 * COIN}, {BuildDestinationScript(unlabelled), 3 * COIN}});
    MineWith({pay});
    // Both replies are kept as text, so the state after the abandonment can be compared exactly
    // with the one before the send.
    const std::string accounts = Call("listaccounts", {"0"}).write();
    const std::string balance = Amount(Call("getbalance", {"\"*\"", "0"}));
    EXPECT_EQ(accounts, "{\"\":3.00000000,\"saving\":2.00000000}");
    EXPECT_EQ(balance, "5.00000000");

    // Stored, never in the pool: it counts until it is given up.
    const CScript elsewhere = BuildDestinationScript(FixedKey(0x52).DerivePubKey().GetKeyId());
    // Output 1 is the 3 coins of the unlabelled key: 2 go elsewhere and the remaining 1 is the
    // fee.
    const CTransactionHandle spend = SpendWallet({COutPoint(pay->GetHash(), 1)}, {{elsewhere, 2 * COIN}});
    ASSERT_NE(spend, nullptr);
    ASSERT_TRUE(m_wallet->AddToWallet(CWalletTx(m_wallet.get(), spend), true));
    // The unconfirmed send already takes 2 + 1 from the empty account, leaving 0; the wallet's
    // balance falls from 5 to 2.
    EXPECT_EQ(Call("listaccounts", {"0"}).write(), "{\"\":0.00000000,\"saving\":2.00000000}");
    EXPECT_EQ(Amount(Call("getbalance", {"\"*\"", "0"})), "2.00000000");

    EXPECT_TRUE(Call("abandontransaction", {Quote(spend->GetHash().HexText())}).isNull());
    EXPECT_EQ(Call("listaccounts", {"0"}).write(), accounts);
    EXPECT_EQ(Amount(Call("getbalance", {"\"*\"", "0"})), balance);
    // The restored coin is a confirmed one, so the balance with a minimum of one confirmation is
    // back at 5 too.
    EXPECT_EQ(Amount(Call("getbalance", {"\"*\"", "1"})), balance);
}

TEST_F(Received, MoveRefusals)
{
    // Parameters are JSON texts, so "\"\"" is the empty account name. An empty message means that
    // only the code is compared.
    struct Case {
        std::vector<std::string> params;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{"\"\"", "\"b\"", "0"}, -3, "Invalid amount for send"},
        {{"\"\"", "\"b\"", "-1"}, -3, "Amount out of range"},
        {{"\"\"", "\"b\"", "\"x\""}, -3, "Invalid amount"},
        {{"\"*\"", "\"b\"", "1"}, -11, "Invalid account name"},
        {{"\"a\"", "\"*\"", "1"}, -11, "Invalid account name"},
        {{"\"a\"", "\"b\""}, 0, ""},
        {{"\"a\"", "\"b\"", "1", "\"x\""}, 0, "JSON value is not an integer as expected"},
    };
    for (const Case& c : cases) {
        const RpcFailure failure = Fails("move", c.params);
        EXPECT_EQ(failure.code, c.code) << c.message;
        if (!c.message.empty()) {
            EXPECT_EQ(failure.message, c.message);
        }
    }
    // Named arguments: the comment without the dummy.
    UniValue named(UniValue::VOBJ);
    named.pushKV("fromaccount", "a");
    named.pushKV("toaccount", "b");
    named.pushKV("amount", 1);
    named.pushKV("comment", "by name");
    EXPECT_TRUE(CallWith("move", named).get_bool());
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    EXPECT_EQ(m_wallet->listAccountEntries.back().strEntryComment, "by name");
}

TEST_F(Received, TheAccountOfAnAddress)
{
    const CTxDestination labelled = Labelled("shop");
    EXPECT_EQ(Call("getaccount", {Quote(FormatAddress(labelled))}).get_str(), "shop");
    // An address without a label is no error: it belongs to the empty account.
    EXPECT_EQ(Call("getaccount", {Quote(FormatAddress(NewKey().GetKeyId()))}).get_str(), "");
    const RpcFailure failure = Fails("getaccount", {"\"bad\""});
    EXPECT_EQ(failure.code, -5);
    EXPECT_EQ(failure.message, "Invalid Yeltcoin address");
}

// Addresses count as one group once a transaction spends them together, and the change of that
// transaction joins them.
TEST_F(Received, AddressGroupings)
{
    EXPECT_TRUE(Call("listaddressgroupings").empty());
    const CTxDestination a = Labelled("a");
    const CTxDestination b = NewKey().GetKeyId();
    const CTxDestination change = NewKey(true).GetKeyId();
    const COutPoint coin = MatureAnyoneCoin();
    const CTransactionHandle funding =
        PayFrom(coin, {{BuildDestinationScript(a), 2 * COIN}, {BuildDestinationScript(b), 3 * COIN}});
    MineWith({funding});
    // a and b spent together, with change: one group of three.
    const CScript elsewhere = BuildDestinationScript(FixedKey(0x61).DerivePubKey().GetKeyId());
    // In go 2 + 3 = 5 coins, out go 1 and 3.999, which leaves a fee of 0.001, or 100000 base
    // units.
    const CTransactionHandle spend = SpendWallet({COutPoint(funding->GetHash(), 0), COutPoint(funding->GetHash(), 1)},
                                                 {{elsewhere, COIN}, {BuildDestinationScript(change), 4 * COIN - 100000}});
    ASSERT_NE(spend, nullptr);
    MineWith({spend});
    const UniValue groups = Call("listaddressgroupings");
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].size(), 3u);
    for (const UniValue& item : groups[0].getValues()) {
        const std::string address = item[0].get_str();
        if (address == FormatAddress(a)) {
            // The address is spent and shows zero but stays in the group. Only a labelled address
            // has the third element, so the change and b have two.
            EXPECT_EQ(item.write(), "[" + Quote(address) + ",0.00000000,\"a\"]");
        } else if (address == FormatAddress(change)) {
            EXPECT_EQ(item.write(), "[" + Quote(address) + ",3.99900000]");
        } else {
            EXPECT_EQ(address, FormatAddress(b));
            EXPECT_EQ(item.size(), 2u);
        }
    }
}

TEST_F(Received, HelpAndArgumentCounts)
{
    struct Case {
        const char* method;
        std::vector<std::string> params;
    };
    // Each row has one parameter too few or too many for its command, which must answer with its
    // help text instead of running.
    const Case cases[] = {
        {"getreceivedbyaddress", {}},
        {"getreceivedbyaccount", {"\"\"", "1", "2"}},
        {"listreceivedbyaddress", {"1", "true", "true", "4"}},
        {"listaccounts", {"1", "true", "3"}},
        {"getaccount", {}},
        {"listaddressgroupings", {"1"}},
        {"move", {"\"a\""}},
    };
    for (const Case& c : cases) {
        const RpcFailure failure = Fails(c.method, c.params);
        EXPECT_EQ(failure.code, 0) << c.method;
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the command's name.
        EXPECT_EQ(failure.message.rfind(c.method, 0), 0u) << failure.message;
    }
}

} // namespace
