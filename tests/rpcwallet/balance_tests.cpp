// The balance and state commands: getbalance with and without accounts
// (moves, sends from an account, key-value outputs), the unconfirmed and
// immature balances, getwalletinfo's members by encryption and HD state,
// listwallets, and listunspent with its filters, limits and errors.
#include <rpcwallet/wallet_args.h>

#include <consensus/address_text.h>
#include <primitives/core_io.h>
#include <rpc/protocol.h>
#include <script/key.h>
#include <script/standard.h>
#include <util/strencodings.h>
#include <util/utiltime.h>
#include <wallet/options.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpcwallet/wallet_rpc_fixture.h"

namespace {

using rpcwallet_test::RpcFailure;

// Runs wallet queries as JSON-RPC calls and compares the replies, amounts as exact text and
// objects down to the order of their keys. The chain tests first build state through the fixture,
// by mining, pooling or recording transactions, and then read it back through m_commands, so the
// order of those steps decides each expected figure. The tests without a chain load wallet files
// by name and pick one through the request path. The final test calls the argument reader
// directly, with no wallet at all. Tables of cases print their parameters on a mismatch, which
// identifies the failing row.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Gives the text form of the address a script pays, for comparison with what the commands print. A
// script without a destination is recorded as a test failure, but the function still goes on to
// format the default destination.
std::string AddressOf(const CScript& script)
{
    CTxDestination destination;
    EXPECT_TRUE(GetDestinationFromScript(script, destination));
    return FormatAddress(destination);
}

// Makes an output script the wallet doesn't own: the key is created here, never handed to the
// wallet, and gone on return. Coins paid to it therefore leave the balance.
CScript ForeignScript()
{
    CKey key;
    key.GenerateRandom(true);
    return BuildDestinationScript(key.DerivePubKey().GetKeyId());
}

class BalanceChainTest : public rpcwallet_test::WalletRpcChainTest
{
protected:
    // Returns the reply as its JSON text rather than as a number, so the expectations pin the
    // eight decimals and the sign too. Account names inside params need their own escaped quotes,
    // since the string is parsed as a JSON array.
    std::string Amount(const std::string& method, const std::string& params = "[]")
    {
        return m_commands.Call(method, params).write();
    }
};

TEST_F(BalanceChainTest, GetbalanceArgumentRules)
{
    // Rows with code 0 expect a failure that carries no RPC_ERR code, which is how a wrong JSON
    // type shows up here. The row with both minconf and include_watchonly set expects the minconf
    // message, so that check has to come first.
    struct Case {
        const char* params;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"[null, 1]", RPC_ERR_INVALID_PARAMETER,
         "getbalance minconf option is only currently supported if an account is specified"},
        {"[null, null, true]", RPC_ERR_INVALID_PARAMETER,
         "getbalance include_watchonly option is only currently supported if an account is specified"},
        {"[null, 1, true]", RPC_ERR_INVALID_PARAMETER,
         "getbalance minconf option is only currently supported if an account is specified"},
        {"[5]", 0, "JSON value is not a string as expected"},
        {"[\"*\", \"1\"]", 0, "JSON value is not an integer as expected"},
        {"[\"*\", 1, 1]", 0, "JSON value is not a boolean as expected"},
    };
    for (const Case& c : cases) {
        const RpcFailure f = m_commands.Fail("getbalance", c.params);
        EXPECT_EQ(f.code, c.code) << c.params;
        EXPECT_EQ(f.message, c.message) << c.params;
    }
    EXPECT_EQ(m_commands.Fail("getbalance", "[\"*\", 1, false, 1]").code, 0); // the help text
    // An explicit null is as good as nothing.
    EXPECT_EQ(Amount("getbalance", "[null, null, null]"), Amount("getbalance"));
}

TEST_F(BalanceChainTest, TrustedPendingAndMaturingBalances)
{
    // The block's coinbase pays the wallet 50 coins. They count as immature until 100 more blocks
    // are on top, then move in full from immature_balance to balance.
    MineTo(NewScript());
    const UniValue young = m_commands.Call("getwalletinfo");
    EXPECT_EQ(young["balance"].write(), "0.00000000");
    EXPECT_EQ(young["immature_balance"].write(), "50.00000000");
    MineEmpty(100);
    EXPECT_EQ(Amount("getbalance"), "50.00000000");
    EXPECT_EQ(m_commands.Call("getwalletinfo")["immature_balance"].write(), "0.00000000");

    // Someone else's unconfirmed payment: pending, not trusted.
    const CScript labelled = LabelledScript("acct");
    // The payment spends a coin that isn't the wallet's, which is what keeps it out of the plain
    // balance while it is unconfirmed. It must only reach the pool, because mining it would turn
    // the 3 coins into confirmed ones.
    ASSERT_TRUE(AcceptToPool(PayFrom(MatureAnyoneCoin(), {{labelled, 3 * COIN}})));
    EXPECT_EQ(Amount("getunconfirmedbalance"), "3.00000000");
    EXPECT_EQ(Amount("getbalance"), "50.00000000");
    EXPECT_EQ(m_commands.Call("getwalletinfo")["unconfirmed_balance"].write(), "3.00000000");
    // The account view with minconf 0 counts it; with the default minconf it waits.
    EXPECT_EQ(Amount("getbalance", "[\"*\", 0]"), "53.00000000");
    EXPECT_EQ(Amount("getbalance", "[\"*\"]"), "50.00000000");
    EXPECT_EQ(Amount("getbalance", "[\"acct\", 0]"), "3.00000000");
    EXPECT_EQ(Amount("getbalance", "[\"acct\"]"), "0.00000000");
    // The unlabelled coinbase belongs to the default account.
    EXPECT_EQ(Amount("getbalance", "[\"\", 0]"), "50.00000000");
    EXPECT_EQ(m_commands.Fail("getunconfirmedbalance", "[1]").code, 0);
}

TEST_F(BalanceChainTest, AccountBalancesFollowMovesAndSends)
{
    const CScript acct = LabelledScript("acct");
    // Mining to the labelled script credits the coinbase to "acct", and the outpoint is kept
    // because the send below spends exactly this coin.
    const COutPoint coin = Out(MineTo(acct));
    MineEmpty(100);
    EXPECT_EQ(Amount("getbalance", "[\"acct\"]"), "50.00000000");

    // Moves are bookkeeping entries and create no transaction. From 50, "acct" gives 2 and keeps
    // 48; "other" gets 2 + 1 = 3; "empty" never held anything and goes to -1, so an account may be
    // overdrawn. The three still add up to 50.
    ASSERT_TRUE(m_wallet->MoveBetweenAccounts("acct", "other", 2 * COIN, "share"));
    ASSERT_TRUE(m_wallet->MoveBetweenAccounts("empty", "other", COIN, ""));
    EXPECT_EQ(Amount("getbalance", "[\"acct\"]"), "48.00000000");
    EXPECT_EQ(Amount("getbalance", "[\"other\"]"), "3.00000000");
    EXPECT_EQ(Amount("getbalance", "[\"empty\"]"), "-1.00000000");
    // "*" sums the chain only: moves cancel out.
    EXPECT_EQ(Amount("getbalance", "[\"*\"]"), "50.00000000");

    // A send from the account takes its debit less the change from it.
    const CTransactionHandle tx = SpendWallet({coin}, {{ForeignScript(), 10 * COIN}, {NewScript(true), 39 * COIN}});
    ASSERT_NE(tx, nullptr);
    {
        // cs_main is taken before the wallet's lock, the same order as in the other test that
        // takes both; reversing it in one place would risk a deadlock. The scope ends before the
        // pool is called.
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        CWalletTx wtx(m_wallet.get(), tx);
        // The source account has to be on the record before it is added, since it is what ties the
        // debit to "acct". Recording the transaction before it enters the pool means the wallet
        // already knows it as a send from that account.
        wtx.strSourceAccount = "acct";
        ASSERT_TRUE(m_wallet->AddToWallet(wtx, false));
    }
    ASSERT_TRUE(AcceptToPool(tx));
    // The debit is 50 - 39 = 11, that is 10 sent plus the fee of 1, so 48 - 11 = 37. With "other"
    // at 3 and "empty" at -1 the accounts again sum to the wallet's total, 39.
    EXPECT_EQ(Amount("getbalance", "[\"acct\"]"), "37.00000000");
    EXPECT_EQ(Amount("getbalance", "[\"*\"]"), "39.00000000");
    // The change is the wallet's again at once (its own unconfirmed change is trusted).
    EXPECT_EQ(Amount("getbalance"), "39.00000000");
}

TEST_F(BalanceChainTest, KeyValueOutputsCountButAreNotSpendable)
{
    const CScript mine = NewScript();
    const COutPoint coin = Out(MineTo(mine));
    MineEmpty(100);
    CMutableTransaction m;
    m.nVersion = YELT_TX_VERSION;
    m.vin.emplace_back(coin);
    // Output 0 holds 1000000 base units, 0.01 coin, in a namespace operation wrapped around the
    // wallet's own script. Output 1 returns 49 coins, so 0.99 of the 50 goes to the fee.
    m.vout.emplace_back(1000000, CYeltScript::BuildNamespace(mine, std::vector<unsigned char>(21, 5), {'n'}));
    m.vout.emplace_back(49 * COIN, NewScript(true));
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        // Signing comes after both outputs are in place, because the signature covers them;
        // changing an output later would invalidate it.
        ASSERT_TRUE(m_wallet->SignWalletTx(m));
    }
    const CTransactionHandle tx = MakeTransactionHandle(std::move(m));
    MineWith({tx});
    ASSERT_EQ(Depth(tx->GetHash()), 1);

    // 49 + 0.01: the key-value output is part of the balance even though listunspent reports it as
    // not spendable.
    EXPECT_EQ(Amount("getbalance"), "49.01000000");
    const UniValue unspent = m_commands.Call("listunspent");
    // Without this flag the test would pass when the output is missing from the list, as the loop
    // would skip each entry and check nothing.
    bool seen = false;
    for (const UniValue& e : unspent.getValues()) {
        if (e["txid"].get_str() != tx->GetHash().HexText() || e["vout"].get_int() != 0) continue;
        seen = true;
        EXPECT_FALSE(e["spendable"].get_bool());
        EXPECT_TRUE(e["solvable"].get_bool());
        EXPECT_TRUE(e["safe"].get_bool());
        EXPECT_EQ(e["amount"].write(), "0.01000000");
        // The address looks through the operation; the script is the whole output script.
        EXPECT_EQ(e["address"].get_str(), AddressOf(mine));
        const CScript& script = tx->vout[0].scriptPubKey;
        EXPECT_EQ(e["scriptPubKey"].get_str(), HexEncode(script.begin(), script.end()));
    }
    EXPECT_TRUE(seen);
    // A safe transaction's key-value output stays listed without the unsafe ones.
    bool seenSafe = false;
    const UniValue safeOnly = m_commands.Call("listunspent", "[1, 9999999, [], false]");
    for (const UniValue& e : safeOnly.getValues()) {
        if (e["txid"].get_str() == tx->GetHash().HexText() && e["vout"].get_int() == 0) seenSafe = true;
    }
    EXPECT_TRUE(seenSafe);
}

TEST_F(BalanceChainTest, ListunspentMembersFiltersAndLimits)
{
    const std::string segwit = m_commands.Call("getnewaddress", "[\"segwit\"]").get_str();
    const CScript segwitScript = BuildDestinationScript(ParseAddress(segwit));
    const CScript plain = NewScript();
    const CTransactionHandle paid =
        PayFrom(MatureAnyoneCoin(), {{segwitScript, 2 * COIN}, {plain, 3 * COIN}, {plain, 5 * COIN}});
    MineWith({paid});
    const std::string id = paid->GetHash().HexText();

    const UniValue all = m_commands.Call("listunspent");
    ASSERT_EQ(all.size(), 3u);
    // The comparison covers the order of the members as well as their names, so adding or moving
    // one in the reply breaks it.
    EXPECT_EQ(all[0].getKeys(), (std::vector<std::string>{"txid", "vout", "address", "account", "redeemScript",
                                                          "scriptPubKey", "amount", "confirmations", "spendable",
                                                          "solvable", "safe"}));
    EXPECT_EQ(all[0]["account"].get_str(), "segwit");
    // The redeem script of a p2sh-segwit output is the key's witness program.
    CScript program;
    // std::get throws if the address is not a script hash, so this line also checks the kind of
    // address that getnewaddress returned.
    ASSERT_TRUE(m_wallet->FindRedeemScript(std::get<CScriptID>(ParseAddress(segwit)), program));
    EXPECT_EQ(all[0]["redeemScript"].get_str(), HexEncode(program.begin(), program.end()));
    // No book entry and no script hash: neither member.
    EXPECT_EQ(all[1].getKeys(), (std::vector<std::string>{"txid", "vout", "address", "scriptPubKey", "amount",
                                                          "confirmations", "spendable", "solvable", "safe"}));
    EXPECT_EQ(all[1]["confirmations"].get_int(), 1);
    EXPECT_TRUE(all[1]["spendable"].get_bool());

    // Reduces a reply to the vout numbers of the paying transaction, in listed order. The limits
    // cut the list from the front, so the expected results depend on that order.
    auto outputsOf = [&](const std::string& params) {
        std::vector<int> vouts;
        const UniValue result = m_commands.Call("listunspent", params);
        for (const UniValue& e : result.getValues()) {
            if (e["txid"].get_str() == id) vouts.push_back(e["vout"].get_int());
        }
        return vouts;
    };
    const std::string plainAddress = AddressOf(plain);
    struct Case {
        std::string params;
        std::vector<int> vouts;
    };
    // The transaction has one confirmation, so a minimum of 2 or a maximum of 0 excludes it. Both
    // amount bounds are inclusive: 3 coins passes a minimum of 3 and a maximum of 3. A
    // maximumCount of zero or less means no limit. For minimumSumAmount 4 the running sum is 2,
    // then 5, and stops after two outputs; for 5.5 it is 2, 5, 10 and needs all three. Unknown
    // option keys are ignored.
    const Case cases[] = {
        {"[1, 9999999, [" + Quoted(plainAddress) + "]]", {1, 2}},
        {"[1, 9999999, [" + Quoted(segwit) + "]]", {0}},
        {"[2]", {}},
        {"[0, 0]", {}},
        {"[1, 1]", {0, 1, 2}},
        {"[1, 9999999, [], true, {\"minimumAmount\": 3}]", {1, 2}},
        {"[1, 9999999, [], true, {\"maximumAmount\": \"3\"}]", {0, 1}},
        {"[1, 9999999, [], true, {\"maximumCount\": 2}]", {0, 1}},
        {"[1, 9999999, [], true, {\"maximumCount\": 0}]", {0, 1, 2}},
        {"[1, 9999999, [], true, {\"maximumCount\": -5}]", {0, 1, 2}},
        // The count limit comes before the address filter.
        {"[1, 9999999, [" + Quoted(plainAddress) + "], true, {\"maximumCount\": 1}]", {}},
        // Up to and including the output at which the sum reaches the amount.
        {"[1, 9999999, [], true, {\"minimumSumAmount\": 4}]", {0, 1}},
        {"[1, 9999999, [], true, {\"minimumSumAmount\": 5.5, \"unknownKey\": 1}]", {0, 1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(outputsOf(c.params), c.vouts) << c.params;
}

TEST_F(BalanceChainTest, ListunspentUnconfirmedAndUnsafe)
{
    const CTransactionHandle outside = PayFrom(MatureAnyoneCoin(), {{NewScript(), 7 * COIN}});
    ASSERT_TRUE(AcceptToPool(outside));
    const std::string id = outside->GetHash().HexText();
    // Returns the entry for the outside payment, or a null value when it isn't listed, so absence
    // can be tested directly.
    auto listed = [&](const std::string& params) {
        const UniValue result = m_commands.Call("listunspent", params);
        for (const UniValue& e : result.getValues()) {
            if (e["txid"].get_str() == id) return e;
        }
        return UniValue();
    };
    // The default minimum of one confirmation hides the payment. With a minimum of 0 it appears
    // but is marked unsafe, as a stranger's unconfirmed spend, and turning off unsafe outputs
    // hides it again.
    EXPECT_TRUE(listed("[]").isNull());
    const UniValue zero = listed("[0]");
    ASSERT_FALSE(zero.isNull());
    EXPECT_EQ(zero["confirmations"].get_int(), 0);
    EXPECT_FALSE(zero["safe"].get_bool());
    EXPECT_TRUE(listed("[0, 9999999, [], false]").isNull());
}

TEST_F(BalanceChainTest, ListunspentArgumentErrors)
{
    const std::string address = AddressOf(NewScript());
    struct Case {
        std::string params;
        int code;
        std::string message;
    };
    // Positional arguments of the wrong type give RPC_ERR_TYPE with the expected and actual type
    // named. The rows with code 0 fail while a JSON value is being converted, such as a count
    // given as a string or a fractional confirmation number. Amounts may be numbers or strings,
    // but not negative or boolean.
    const Case cases[] = {
        {"[\"1\"]", RPC_ERR_TYPE, "Expected type number, got string"},
        {"[1, true]", RPC_ERR_TYPE, "Expected type number, got bool"},
        {"[1, 2, \"a\"]", RPC_ERR_TYPE, "Expected type array, got string"},
        {"[1, 2, [\"nonsense\"]]", RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address: nonsense"},
        {"[1, 2, [" + Quoted(address) + ", " + Quoted(address) + "]]", RPC_ERR_INVALID_PARAMETER,
         "Invalid parameter, duplicated address: " + address},
        {"[1, 2, [], 1]", RPC_ERR_TYPE, "Expected type bool, got number"},
        {"[1, 2, [], true, {\"minimumAmount\": -1}]", RPC_ERR_TYPE, "Amount out of range"},
        {"[1, 2, [], true, {\"maximumAmount\": \"x\"}]", RPC_ERR_TYPE, "Invalid amount"},
        {"[1, 2, [], true, {\"minimumSumAmount\": true}]", RPC_ERR_TYPE, "Amount is not a number or string"},
        {"[1, 2, [], true, {\"maximumCount\": \"2\"}]", 0, "JSON value is not an integer as expected"},
        {"[1, 2, [], true, 5]", 0, "JSON value is not an object as expected"},
        {"[1.5]", 0, "JSON integer out of range"},
    };
    for (const Case& c : cases) {
        const RpcFailure f = m_commands.Fail("listunspent", c.params);
        EXPECT_EQ(f.code, c.code) << c.params;
        EXPECT_EQ(f.message, c.message) << c.params;
    }
    EXPECT_EQ(m_commands.Fail("listunspent", "[1, 2, [], true, {}, 6]").code, 0);
}

// --- Wallet state without a chain ---

class WalletInfoTest : public rpcwallet_test::WalletFilesTest
{
};

TEST_F(WalletInfoTest, MembersFollowEncryptionAndHdState)
{
    // A rate of 12345 base units is what each wallet must print as 0.00012345. It sits in the
    // global wallet settings, so all three report the same value.
    g_walletSettings.payTxFee = CFeeRatePerKB(12345);
    CWallet* plain = Load("plain.dat", false);
    CWallet* hd = Load("hd.dat", true);
    CWallet* locked = Load("locked.dat", true);
    // Encrypting leaves the wallet locked, which is why its unlocked_until is expected to be 0
    // further down.
    ASSERT_TRUE(locked->EncryptWithPassphrase(SecurePassphrase("pass")));
    struct Case {
        const char* wallet;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> head = {"walletname", "walletversion", "balance", "unconfirmed_balance",
                                           "immature_balance", "txcount", "keypoololdest", "keypoolsize"};
    // Appends a wallet's own members to the common head. The order of the tail matters, since the
    // whole key list is compared in sequence.
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> keys = head;
        keys.insert(keys.end(), tail.begin(), tail.end());
        return keys;
    };
    // The internal key pool size and the master key id appear only for the HD wallets, and
    // unlocked_until only for the encrypted one.
    const Case cases[] = {
        {"plain.dat", with({"paytxfee"})},
        {"hd.dat", with({"keypoolsize_hd_internal", "paytxfee", "hdmasterkeyid"})},
        {"locked.dat", with({"keypoolsize_hd_internal", "unlocked_until", "paytxfee", "hdmasterkeyid"})},
    };
    for (const Case& c : cases) {
        const UniValue info = m_commands.Call("getwalletinfo", "[]", std::string("/wallet/") + c.wallet);
        EXPECT_EQ(info.getKeys(), c.keys) << c.wallet;
        EXPECT_EQ(info["walletname"].get_str(), c.wallet);
        EXPECT_EQ(info["paytxfee"].write(), "0.00012345");
        EXPECT_EQ(info["txcount"].get_int(), 0);
        EXPECT_EQ(info["keypoolsize"].get_int(), 3);
    }
    const UniValue hdInfo = m_commands.Call("getwalletinfo", "[]", "/wallet/hd.dat");
    EXPECT_EQ(hdInfo["walletversion"].get_int(), FEATURE_HD_SPLIT);
    EXPECT_EQ(hdInfo["keypoolsize_hd_internal"].get_int(), 3);
    EXPECT_EQ(hdInfo["hdmasterkeyid"].get_str(), hd->hdChainState.masterKeyId.HexText());
    // 40 hex digits are a 20-byte key id.
    EXPECT_EQ(hdInfo["hdmasterkeyid"].get_str().size(), 40u);
    EXPECT_EQ(m_commands.Call("getwalletinfo", "[]", "/wallet/locked.dat")["unlocked_until"].get_int64(), 0);
    EXPECT_LE(m_commands.Call("getwalletinfo", "[]", "/wallet/plain.dat")["keypoololdest"].get_int64(),
              CurrentTimeSeconds());
    EXPECT_EQ(plain->nWalletFeatureVersion, m_commands.Call("getwalletinfo", "[]", "/wallet/plain.dat")["walletversion"].get_int());
    // A wallet locked by another path (the desktop program) shows no unlock time.
    ASSERT_TRUE(locked->UnlockWithPassphrase(SecurePassphrase("pass")));
    // Leaves an unlock time ten minutes ahead and then locks the key store directly. The reply
    // must still be 0, so the locked state has to win over whatever time was stored.
    locked->nUnlockedUntil = CurrentTimeSeconds() + 600;
    locked->LockKeyStore();
    EXPECT_EQ(m_commands.Call("getwalletinfo", "[]", "/wallet/locked.dat")["unlocked_until"].get_int64(), 0);
    EXPECT_EQ(m_commands.Fail("getwalletinfo", "[1]", "/wallet/hd.dat").code, 0);
}

TEST_F(WalletInfoTest, ListwalletsInLoadOrder)
{
    EXPECT_EQ(m_commands.Call("listwallets").write(), "[]");
    // Loading "b.dat" before "a.dat" tells load order apart from alphabetical order.
    Load("b.dat");
    Load("a.dat");
    EXPECT_EQ(m_commands.Call("listwallets").write(), "[\"b.dat\",\"a.dat\"]");
    // Any path: it does not use the request's wallet.
    EXPECT_EQ(m_commands.Call("listwallets", "[]", "/wallet/nope").write(), "[\"b.dat\",\"a.dat\"]");
    EXPECT_EQ(m_commands.Fail("listwallets", "[1]").code, 0);
}

// The reader has three outcomes to keep apart. No arguments gives an empty optional; "*" gives
// arguments with no account set; "" gives an account whose name is the empty string, the default
// account. Testing only whether the name is empty would merge the last two.
TEST(GetBalanceArgs, AccountsAndFilters)
{
    UniValue params;
    ASSERT_TRUE(params.read("[\"*\", 3, true]"));
    const std::optional<AccountBalanceArgs> all = ReadGetBalanceArgs(params);
    ASSERT_TRUE(all);
    EXPECT_FALSE(all->account);
    EXPECT_EQ(all->minDepth, 3);
    EXPECT_EQ(all->filter, OWNERSHIP_ALL);
    ASSERT_TRUE(params.read("[\"\", null, false]"));
    const std::optional<AccountBalanceArgs> defaultAccount = ReadGetBalanceArgs(params);
    ASSERT_TRUE(defaultAccount && defaultAccount->account);
    EXPECT_EQ(*defaultAccount->account, "");
    // A null in the middle position falls back to a depth of 1, while the argument after it is
    // still read.
    EXPECT_EQ(defaultAccount->minDepth, 1);
    EXPECT_EQ(defaultAccount->filter, OWNERSHIP_SPENDABLE);
    ASSERT_TRUE(params.read("[]"));
    EXPECT_FALSE(ReadGetBalanceArgs(params));
}

} // namespace
