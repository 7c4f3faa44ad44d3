// The history commands: the window of listtransactions and its account
// selector, the entries of received, sent, mined, watched and key-value
// transactions with their summary members, listsinceblock before and after
// a reorganisation, and gettransaction with its two fees.
#include <rpcwallet/history.h>
#include <rpcwallet/wallet_args.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <primitives/core_io.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <script/base58.h>
#include <script/key.h>
#include <script/standard.h>
#include <wallet/accounts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "rpcwallet/wallet_rpc_fixture.h"

namespace {

using rpcwallet_test::RpcFailure;

// The names come in the object's own order, so comparing them with a list pins the order of the
// members as well as their presence; an added, missing or moved member fails the comparison.
std::vector<std::string> Keys(const UniValue& object)
{
    return object.getKeys();
}

// The key is random and goes out of scope on return, so no wallet of the test can hold it. Each
// call draws another key, which is why a script needed twice is kept in a variable.
CScript ForeignScript()
{
    CKey key;
    key.GenerateRandom(true);
    return BuildDestinationScript(key.DerivePubKey().GetKeyId());
}

// The expectation is not fatal because gtest's ASSERT macros need a function returning void. A
// script without a destination therefore fails the test but still gives some text back.
std::string AddressOf(const CScript& script)
{
    CTxDestination destination;
    EXPECT_TRUE(GetDestinationFromScript(script, destination));
    return FormatAddress(destination);
}

// --- The window, over accounting entries alone ---

class ListWindowTest : public rpcwallet_test::WalletFilesTest
{
protected:
    // The base fixture is set up before the wallet is loaded. A fatal failure in here makes gtest
    // skip the test body, so the tests can rely on all 110 entries being there.
    void SetUp() override
    {
        WalletFilesTest::SetUp();
        m_wallet = Load("wallet.dat");
        // 55 moves from "a" to "b": 110 entries, move i as a debit at 2i and a credit at 2i + 1.
        for (int i = 0; i < 55; ++i) {
            // Move i carries i + 1 base units, so amounts differ between moves: the last one, i =
            // 54, moves 0.00000055. The comment "m54" carries the move number that Names reads
            // back.
            ASSERT_TRUE(m_wallet->MoveBetweenAccounts("a", "b", i + 1, "m" + std::to_string(i)));
        }
    }

    /** "<account><move number>", e.g. "a7" for the debit of move 7. */
    static std::vector<std::string> Names(const UniValue& entries)
    {
        std::vector<std::string> names;
        for (const UniValue& e : entries.getValues()) {
            EXPECT_EQ(e["category"].get_str(), "move");
            // Dropping the leading "m" that SetUp wrote leaves the number: account "a" with
            // comment "m7" becomes "a7".
            names.push_back(e["account"].get_str() + e["comment"].get_str().substr(1));
        }
        return names;
    }

    /** The oldest-first names of entries [from, to) of the 110. */
    static std::vector<std::string> Range(int from, int to)
    {
        std::vector<std::string> names;
        // Even positions are debits of "a" and odd ones credits of "b", and half the position is
        // the move number. Range(108, 110) is therefore {"a54", "b54"}, the two halves of the
        // newest move, and an empty range gives no names.
        for (int i = from; i < to; ++i) names.push_back((i % 2 == 0 ? "a" : "b") + std::to_string(i / 2));
        return names;
    }

    CWallet* m_wallet = nullptr;
};

// Count and skip are both measured from the newest entry, while the answer runs from oldest to
// newest. Skipping 100 of the 110 leaves positions 0 to 9, so a count of 20 gets just those ten.
TEST_F(ListWindowTest, CountAndSkipPickTheWindowOldestFirst)
{
    struct Case {
        const char* params;
        std::vector<std::string> expected;
    };
    // The rows cover the defaults (no arguments means the newest ten entries of all accounts, and
    // null stands for a default), skips at and past the end, and the largest 32-bit integer, where
    // adding count and skip in an int would overflow. With an account given, the window is cut
    // from that account's entries alone: "b" with count 2 and skip 1 passes over b54 and gives b52
    // and b53. An unknown account is an empty list, not an error.
    const Case cases[] = {
        {"[]", Range(100, 110)},
        {"[\"*\", 20, 100]", Range(0, 10)},
        {"[\"*\", 10, 0]", Range(100, 110)},
        {"[\"*\", 0, 0]", {}},
        {"[\"*\", 5, 110]", {}},
        {"[\"*\", 5, 500]", {}},
        {"[\"*\", 3, 108]", Range(0, 2)},
        {"[\"*\", 2147483647, 1]", Range(0, 109)},
        {"[\"*\", 2147483647, 2147483647]", {}},
        {"[\"a\", 3, 0]", {"a52", "a53", "a54"}},
        {"[\"b\", 2, 1]", {"b52", "b53"}},
        {"[\"\", 5, 0]", {}},
        {"[\"nobody\"]", {}},
        {"[null, 2, null, null]", Range(108, 110)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(Names(m_commands.Call("listtransactions", c.params)), c.expected);
    }
    // The newest entry is the credit of move 54, at position 109: account "b", a positive amount
    // and "a" as the other side. Its members include no txid because no transaction stands behind
    // a move.
    const UniValue one = m_commands.Call("listtransactions", "[\"*\", 1]");
    EXPECT_EQ(Keys(one[0]), (std::vector<std::string>{"account", "category", "time", "amount", "otheraccount", "comment"}));
    EXPECT_EQ(one[0]["amount"].write(), "0.00000055");
    EXPECT_EQ(one[0]["otheraccount"].get_str(), "a");
}

// The rows pin which error wins when several arguments are wrong. With count and skip both
// negative the count is reported, and a wrong type in a later argument comes before a negative
// count.
TEST_F(ListWindowTest, ArgumentErrors)
{
    struct Case {
        const char* params;
        int code;
        // A null message marks the row where too many arguments bring up the help text, of which
        // just the beginning is compared. Code 0 goes with the errors that carry no RPC code: the
        // JSON type errors and the help.
        const char* message;
    };
    const Case cases[] = {
        {"[\"*\", -1]", RPC_ERR_INVALID_PARAMETER, "Negative count"},
        {"[\"*\", 1, -1]", RPC_ERR_INVALID_PARAMETER, "Negative from"},
        {"[\"*\", -1, -1]", RPC_ERR_INVALID_PARAMETER, "Negative count"},
        // Every argument is read before the signs are looked at.
        {"[\"*\", -1, 0, 5]", 0, "JSON value is not a boolean as expected"},
        {"[\"*\", \"10\"]", 0, "JSON value is not an integer as expected"},
        {"[5]", 0, "JSON value is not a string as expected"},
        {"[\"*\", 1, 0, false, 1]", 0, nullptr}, // the help text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const RpcFailure f = m_commands.Fail("listtransactions", c.params);
        EXPECT_EQ(f.code, c.code);
        if (c.message != nullptr) {
            EXPECT_EQ(f.message, c.message);
        } else {
            // Starting the backward search at position 0 lets the text match nowhere but at the
            // front, so this is a test for a prefix.
            EXPECT_EQ(f.message.rfind("listtransactions ( \"account\" count skip include_watchonly)", 0), 0u);
        }
    }
}

// The bounds form a half-open range [begin, end) counted from the newest entry. Count 20 and skip
// 100 of 110 give [100, 110), the ten oldest, which the command shows as positions 0 to 9. A skip
// beyond the total is cut to the total, so skip 111 gives the empty range [110, 110) and begin
// stays within the list.
TEST(HistoryWindowBounds, Table)
{
    struct Case {
        size_t total;
        int count, skip;
        size_t begin, end;
    };
    const Case cases[] = {
        {110, 20, 100, 100, 110}, {110, 10, 0, 0, 10},   {110, 0, 0, 0, 0},
        {110, 5, 110, 110, 110},  {110, 5, 111, 110, 110}, {0, 10, 0, 0, 0},
        {3, 2147483647, 2147483647, 3, 3}, {3, 2147483647, 1, 1, 3},
    };
    for (const Case& c : cases) {
        // No row expects 99, so a bound that the function leaves unwritten shows up as a failure.
        size_t begin = 99;
        size_t end = 99;
        HistoryWindowBounds(c.total, c.count, c.skip, begin, end);
        EXPECT_EQ(begin, c.begin) << c.total << " " << c.count << " " << c.skip;
        EXPECT_EQ(end, c.end) << c.total << " " << c.count << " " << c.skip;
    }
}

// --- Entries of real transactions on a regtest chain ---

class HistoryChainTest : public rpcwallet_test::WalletRpcChainTest
{
protected:
    UniValue Call(const std::string& method, const std::string& params = "[]")
    {
        return m_commands.Call(method, params);
    }
    /** The entries of listtransactions for one transaction. */
    std::vector<UniValue> EntriesOf(const uint256& txid, const std::string& account = "*")
    {
        std::vector<UniValue> out;
        const UniValue all = Call("listtransactions", "[\"" + account + "\", 1000]");
        for (const UniValue& e : all.getValues()) {
            // An entry without a txid, such as a move between accounts, is passed over before its
            // id is read. The watch-only flag is not sent, so payments to watched scripts do not
            // turn up here.
            if (e.exists("txid") && e["txid"].get_str() == txid.HexText()) out.push_back(e);
        }
        return out;
    }
};

// A coinbase needs 100 blocks on top of its own before it can be spent. The category is read at
// depth 1, at 1 + 99 = 100, where it is still "immature", and at 101, where it becomes "generate".
TEST_F(HistoryChainTest, MinedCoinsGoFromImmatureToGenerate)
{
    const CScript script = LabelledScript("miner");
    const CBlockIndex* block = MineTo(script);
    const uint256 coinbase = Read(block).vtx[0]->GetHash();
    std::vector<UniValue> entries = EntriesOf(coinbase);
    ASSERT_EQ(entries.size(), 1u);
    const UniValue& e = entries[0];
    // A confirmed entry carries the block members in the place where an unconfirmed one has
    // "trusted", and a received coin has neither "fee" nor "abandoned".
    EXPECT_EQ(Keys(e), (std::vector<std::string>{"account", "address", "category", "amount", "label", "vout",
                                                 "confirmations", "generated", "blockhash", "blockindex", "blocktime",
                                                 "txid", "walletconflicts", "time", "timereceived",
                                                 "bip125-replaceable"}));
    EXPECT_EQ(e["account"].get_str(), "miner");
    EXPECT_EQ(e["address"].get_str(), AddressOf(script));
    EXPECT_EQ(e["category"].get_str(), "immature");
    EXPECT_EQ(e["amount"].write(), "50.00000000");
    EXPECT_EQ(e["confirmations"].get_int(), 1);
    EXPECT_EQ(e["blockhash"].get_str(), block->GetBlockHash().HexText());
    EXPECT_EQ(e["blockindex"].get_int(), 0);
    EXPECT_EQ(e["blocktime"].get_int64(), block->GetBlockTime());
    EXPECT_EQ(e["bip125-replaceable"].get_str(), "no");
    EXPECT_TRUE(e["walletconflicts"].empty());

    MineEmpty(99);
    // The list is asked for again after each batch of blocks, because the entries fetched earlier
    // are a snapshot and keep the depth they had.
    EXPECT_EQ(EntriesOf(coinbase)[0]["category"].get_str(), "immature");
    MineEmpty(1);
    EXPECT_EQ(EntriesOf(coinbase)[0]["confirmations"].get_int(), 101);
    EXPECT_EQ(EntriesOf(coinbase)[0]["category"].get_str(), "generate");
}

// The window counts entries, not transactions, so it can cut through the middle of one. Output 0
// counts as the newer of the two: count 1 shows it alone, and skipping one entry brings up output
// 1.
TEST_F(HistoryChainTest, ATransactionToTwoAddressesGivesTwoEntriesTheWindowCanCut)
{
    const CScript first = LabelledScript("first");
    const CScript second = LabelledScript("second");
    const CTransactionHandle tx = PayFrom(MatureAnyoneCoin(), {{first, COIN}, {second, 2 * COIN}});
    ASSERT_TRUE(AcceptToPool(tx));

    const UniValue newest = Call("listtransactions", "[\"*\", 1]");
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0]["vout"].get_int(), 0);
    EXPECT_EQ(newest[0]["account"].get_str(), "first");
    const UniValue next = Call("listtransactions", "[\"*\", 1, 1]");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]["vout"].get_int(), 1);
    EXPECT_EQ(next[0]["amount"].write(), "2.00000000");

    // Unconfirmed, paid by someone else: untrusted, no block members; it does
    // not signal and the node's pool does not hold it.
    const UniValue& e = newest[0];
    EXPECT_EQ(e["confirmations"].get_int(), 0);
    EXPECT_FALSE(e["trusted"].get_bool());
    EXPECT_FALSE(e.exists("blockhash"));
    EXPECT_EQ(e["bip125-replaceable"].get_str(), "unknown");
    EXPECT_EQ(e["category"].get_str(), "receive");
    // The input is a coin that is not the wallet's, so the wallet paid no fee. The "abandoned"
    // member belongs to sends and is missing here as well.
    EXPECT_FALSE(e.exists("fee"));
    EXPECT_FALSE(e.exists("abandoned"));

    // The selector keeps only the outputs labelled with it.
    const std::vector<UniValue> onlySecond = EntriesOf(tx->GetHash(), "second");
    ASSERT_EQ(onlySecond.size(), 1u);
    EXPECT_EQ(onlySecond[0]["vout"].get_int(), 1);
    // The empty account is a selector of its own and does not mean all accounts. Both outputs have
    // a label, so it finds neither.
    EXPECT_TRUE(EntriesOf(tx->GetHash(), "").empty());
}

TEST_F(HistoryChainTest, ASignallingTransactionIsReplaceableEvenOutsideThePool)
{
    CMutableTransaction m;
    m.nVersion = 2;
    // Under BIP125 an input signals replaceability when its sequence is below 0xfffffffe, which
    // makes 0xfffffffd the highest value that still does.
    m.vin.emplace_back(MatureAnyoneCoin(), CScript(), 0xfffffffd);
    m.vout.emplace_back(COIN, LabelledScript(""));
    const CTransactionHandle tx = MakeTransactionHandle(std::move(m));
    AddSent(tx);
    EXPECT_EQ(EntriesOf(tx->GetHash())[0]["bip125-replaceable"].get_str(), "yes");
    // Once in a block the transaction can no longer be replaced, so the same sequence number now
    // gives "no".
    MineWith({tx});
    EXPECT_EQ(EntriesOf(tx->GetHash())[0]["bip125-replaceable"].get_str(), "no");
}

// The coin is worth 50 and the outputs take 10 and 39.99, which leaves a fee of 0.01. Both
// commands must report the same -10.00 and -0.01, listtransactions from the foreign output alone
// and gettransaction from the wallet's whole balance change.
TEST_F(HistoryChainTest, SendsShowAmountFeeAndAccountAndGettransactionAddsItUp)
{
    const CScript mine = NewScript();
    const COutPoint coin = Out(MineTo(mine));
    // With 100 blocks on top, the coinbase reaches depth 101 and may be spent.
    MineEmpty(100);
    const CScript foreign = ForeignScript();
    const CScript change = NewScript(true);
    const CTransactionHandle tx = SpendWallet({coin}, {{foreign, 10 * COIN}, {change, 39 * COIN + 99000000}});
    ASSERT_NE(tx, nullptr);
    {
        // cs_main is taken before the wallet's lock, as in the other blocks of this file that need
        // both; taking them the other way round risks a deadlock. The scope ends before the first
        // command runs.
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        CWalletTx wtx(m_wallet.get(), tx);
        // Account and value map are set before the record goes into the wallet, because
        // AddToWallet receives the finished record. The entry later shows strSourceAccount as its
        // account and the map's keys as members of their own.
        wtx.strSourceAccount = "payer";
        wtx.mapValue["comment"] = "rent";
        wtx.mapValue["to"] = "landlord";
        ASSERT_TRUE(m_wallet->AddToWallet(wtx, false));
    }
    ASSERT_TRUE(AcceptToPool(tx));

    const std::vector<UniValue> entries = EntriesOf(tx->GetHash());
    ASSERT_EQ(entries.size(), 1u); // the change output is no entry
    const UniValue& e = entries[0];
    // A foreign address has no label here, so that member is missing. The value map's "comment"
    // and "to" follow the summary members, and "abandoned" closes the entry.
    EXPECT_EQ(Keys(e), (std::vector<std::string>{"account", "address", "category", "amount", "vout", "fee",
                                                 "confirmations", "trusted", "txid", "walletconflicts", "time",
                                                 "timereceived", "bip125-replaceable", "comment", "to", "abandoned"}));
    EXPECT_EQ(e["account"].get_str(), "payer");
    EXPECT_EQ(e["address"].get_str(), AddressOf(foreign));
    EXPECT_EQ(e["category"].get_str(), "send");
    EXPECT_EQ(e["amount"].write(), "-10.00000000");
    EXPECT_EQ(e["fee"].write(), "-0.01000000");
    EXPECT_TRUE(e["trusted"].get_bool());
    EXPECT_EQ(e["comment"].get_str(), "rent");
    EXPECT_FALSE(e["abandoned"].get_bool());
    // The selector shows a send only for its sent-from account.
    EXPECT_EQ(EntriesOf(tx->GetHash(), "payer").size(), 1u);
    EXPECT_TRUE(EntriesOf(tx->GetHash(), "").empty());

    const UniValue detail = Call("gettransaction", "[\"" + tx->GetHash().HexText() + "\"]");
    EXPECT_EQ(Keys(detail), (std::vector<std::string>{"amount", "fee", "confirmations", "trusted", "txid",
                                                      "walletconflicts", "time", "timereceived",
                                                      "bip125-replaceable", "comment", "to", "details", "hex"}));
    // The wallet loses 50 and gets 39.99 back as change, a net of -10.01. Taking the fee of -0.01
    // out of that leaves -10.00, so amount and fee together add up to the real change.
    EXPECT_EQ(detail["amount"].write(), "-10.00000000");
    EXPECT_EQ(detail["fee"].write(), "-0.01000000");
    ASSERT_EQ(detail["details"].size(), 1u);
    // The short form: no summary members inside the details.
    EXPECT_EQ(Keys(detail["details"][0]),
              (std::vector<std::string>{"account", "address", "category", "amount", "vout", "fee", "abandoned"}));
    EXPECT_EQ(detail["hex"].get_str(), EncodeTransactionHex(*tx));
}

// The transaction spends 50, puts 0.01 into the key-value output and returns 49 as change, so the
// miner gets 0.99. The two commands count the 0.01 differently, and the test pins both results.
TEST_F(HistoryChainTest, AKeyValueSendShowsAmountZeroWithItsOperation)
{
    const CScript mine = LabelledScript("names");
    const COutPoint coin = Out(MineTo(mine));
    MineEmpty(100);
    const std::vector<unsigned char> id(21, 0x3c);
    const std::vector<unsigned char> name = {'s', 'h', 'o', 'p'};
    CMutableTransaction m;
    m.nVersion = YELT_TX_VERSION;
    m.vin.emplace_back(coin);
    // The operation is wrapped around the wallet's own labelled script. That is why the entry
    // shows this script's address and the label "names", although its category is "send".
    m.vout.emplace_back(1000000, CYeltScript::BuildNamespace(mine, id, name));
    m.vout.emplace_back(49 * COIN, NewScript(true));
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        // Signing changes the inputs, so it has to happen while the transaction is still mutable,
        // before it is moved into its handle.
        ASSERT_TRUE(m_wallet->SignWalletTx(m));
    }
    const CTransactionHandle tx = MakeTransactionHandle(std::move(m));
    AddSent(tx);

    const std::vector<UniValue> entries = EntriesOf(tx->GetHash());
    ASSERT_EQ(entries.size(), 1u);
    const UniValue& e = entries[0];
    EXPECT_EQ(e["category"].get_str(), "send");
    EXPECT_EQ(e["yelt"].get_str(), "new: " + EncodeBase58WithChecksum(id));
    EXPECT_EQ(e["amount"].write(), "0.00000000");
    EXPECT_EQ(e["address"].get_str(), AddressOf(mine));
    EXPECT_EQ(e["label"].get_str(), "names");
    // The split leaves the key-value output out of the value sent, so its 0.01 is in the entry's fee.
    EXPECT_EQ(e["fee"].write(), "-1.00000000");
    const std::vector<std::string> keys = Keys(e);
    // The next check builds a range from the first six names, which would run past the end of a
    // shorter list.
    ASSERT_GE(keys.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 6),
              (std::vector<std::string>{"account", "address", "yelt", "category", "amount", "label"}));

    // gettransaction counts it as an output: its fee is the fee alone.
    const UniValue detail = Call("gettransaction", "[\"" + tx->GetHash().HexText() + "\"]");
    // 50 spent less outputs of 49.01 gives 0.99, while the entry inside the same answer keeps its
    // 1.00.
    EXPECT_EQ(detail["fee"].write(), "-0.99000000");
    EXPECT_EQ(detail["details"][0]["fee"].write(), "-1.00000000");
}

// Without the flag gettransaction still finds the transaction but counts nothing for it: amount
// zero and no details, not an error. With the flag the three coins and their entry appear.
TEST_F(HistoryChainTest, WatchOnlyPaymentsNeedTheirFlag)
{
    const CScript watched = ForeignScript();
    ASSERT_TRUE(m_wallet->AddWatchOnlyWithTime(watched, 1));
    const CTransactionHandle tx = PayFrom(MatureAnyoneCoin(), {{watched, 3 * COIN}});
    ASSERT_TRUE(AcceptToPool(tx));
    const std::string id = tx->GetHash().HexText();

    const UniValue plain = Call("gettransaction", "[\"" + id + "\"]");
    EXPECT_EQ(plain["amount"].write(), "0.00000000");
    EXPECT_TRUE(plain["details"].empty());
    EXPECT_FALSE(plain.exists("fee"));
    const UniValue watching = Call("gettransaction", "[\"" + id + "\", true]");
    EXPECT_EQ(watching["amount"].write(), "3.00000000");
    ASSERT_EQ(watching["details"].size(), 1u);
    EXPECT_TRUE(watching["details"][0]["involvesWatchonly"].get_bool());
    EXPECT_EQ(Keys(watching["details"][0])[0], "involvesWatchonly");

    EXPECT_TRUE(EntriesOf(tx->GetHash()).empty());
    // EntriesOf has no way to pass the watch-only flag, so the list is asked for directly here.
    const UniValue listed = Call("listtransactions", "[\"*\", 10, 0, true]");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0]["involvesWatchonly"].get_bool());
}

// Both transactions spend the same coin, so at most one of them can confirm and each is a conflict
// of the other. The summary is taken for the second, whose value map also collides with a member
// name.
TEST_F(HistoryChainTest, SummaryMembersConflictsAndValueMapEntries)
{
    const COutPoint spent = Out(MineTo(NewScript()));
    MineEmpty(100);
    const CTransactionHandle a = SpendWallet({spent}, {{ForeignScript(), 10 * COIN}});
    const CTransactionHandle b = SpendWallet({spent}, {{ForeignScript(), 20 * COIN}});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    AddSent(a);
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        CWalletTx wtx(m_wallet.get(), b);
        // A stored key equal to a member name replaces that member's value where it stands.
        wtx.mapValue["time"] = "overridden";
        wtx.mapValue["zz"] = "last";
        ASSERT_TRUE(m_wallet->AddToWallet(wtx, false));
    }

    UniValue summary(UniValue::VOBJ);
    {
        // The summary function is called directly and not through a command, so the test takes
        // both locks itself and holds them while the wallet's record is read.
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        WalletTxSummaryToJson(WalletTx(b->GetHash()), summary);
    }
    // "time" keeps its fifth place and occurs once, now holding the stored text, while the unknown
    // key "zz" is added at the end.
    EXPECT_EQ(Keys(summary), (std::vector<std::string>{"confirmations", "trusted", "txid", "walletconflicts", "time",
                                                       "timereceived", "bip125-replaceable", "zz"}));
    EXPECT_EQ(summary["time"].get_str(), "overridden");
    // The list names the other transaction but not the one being described.
    ASSERT_EQ(summary["walletconflicts"].size(), 1u);
    EXPECT_EQ(summary["walletconflicts"][0].get_str(), a->GetHash().HexText());
    // Neither is in the pool nor trusted there.
    EXPECT_FALSE(summary["trusted"].get_bool());
}

TEST_F(HistoryChainTest, GettransactionRefusesUnknownIds)
{
    // The payment is built but the wallet does not know it yet, so its well-formed id must fail
    // exactly like the malformed texts. Accepting it has to wait until after the loop.
    const CTransactionHandle tx = PayFrom(MatureAnyoneCoin(), {{NewScript(), COIN}});
    for (const std::string& text : {std::string("zz"), std::string(""), tx->GetHash().HexText()}) {
        const RpcFailure f = m_commands.Fail("gettransaction", "[\"" + text + "\"]");
        EXPECT_EQ(f.code, RPC_ERR_INVALID_ADDRESS_OR_KEY) << text;
        EXPECT_EQ(f.message, "Invalid or non-wallet transaction id");
    }
    ASSERT_TRUE(AcceptToPool(tx));
    // The lenient reader: leading space and "0x" are skipped.
    EXPECT_EQ(Call("gettransaction", "[\" 0x" + tx->GetHash().HexText() + "\"]")["txid"].get_str(),
              tx->GetHash().HexText());
    // Too few and too many arguments both end in an error without an RPC code.
    EXPECT_EQ(m_commands.Fail("gettransaction", "[]").code, 0);
    EXPECT_EQ(m_commands.Fail("gettransaction", "[\"a\", true, 1]").code, 0);
}

// The payment is first confirmed in a block that two blocks on a rival branch then displace.
// Asking since the displaced block must still work, listing what that block held under "removed"
// and the present state under "transactions".
TEST_F(HistoryChainTest, ListsinceblockAfterAReorganisation)
{
    const CScript paid = LabelledScript("paid");
    const CTransactionHandle payment = PayFrom(MatureAnyoneCoin(), {{paid, 4 * COIN}});
    // The fork point is read after the payment was made, so the coin it spends lies on the shared
    // part of the chain and exists on both branches.
    const CBlockIndex* fork = Tip();
    chain_test::BlockSpec spec;
    // Paying the coinbase to the wallet gives the block two wallet transactions, which lets the
    // test check their order in "removed".
    spec.coinbaseOutput = NewScript();
    spec.txs = {payment};
    const CBlockIndex* left = Mine(fork, spec);
    Sync();
    const uint256 leftCoinbase = Read(left).vtx[0]->GetHash();
    ASSERT_EQ(Depth(payment->GetHash()), 1);

    // Before the reorganisation: since the tip, nothing confirmed is listed.
    const UniValue atTip = Call("listsinceblock", "[\"" + left->GetBlockHash().HexText() + "\"]");
    EXPECT_TRUE(atTip["transactions"].empty());
    EXPECT_TRUE(atTip["removed"].empty());
    EXPECT_EQ(atTip["lastblock"].get_str(), left->GetBlockHash().HexText());

    // Two blocks on the fork point take the chain from the left block.
    const CBlockIndex* right = Mine(Mine(fork));
    Sync();
    ASSERT_EQ(Tip(), right);

    const UniValue since = Call("listsinceblock", "[\"" + left->GetBlockHash().HexText() + "\"]");
    EXPECT_EQ(Keys(since), (std::vector<std::string>{"transactions", "removed", "lastblock"}));
    std::vector<std::string> removed;
    for (const UniValue& e : since["removed"].getValues()) {
        removed.push_back(e["txid"].get_str() + " " + e["category"].get_str());
    }
    // The left block's wallet transactions in block order: its coinbase is now an orphan.
    EXPECT_EQ(removed, (std::vector<std::string>{leftCoinbase.HexText() + " orphan",
                                                  payment->GetHash().HexText() + " receive"}));
    EXPECT_EQ(since["lastblock"].get_str(), right->GetBlockHash().HexText());
    // Since the fork point (depth limit 3), both are listed as they are now.
    std::vector<std::string> listed;
    for (const UniValue& e : since["transactions"].getValues()) listed.push_back(e["txid"].get_str());
    EXPECT_NE(std::find(listed.begin(), listed.end(), leftCoinbase.HexText()), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), payment->GetHash().HexText()), listed.end());

    // Switching the last argument off leaves the "removed" member out altogether; it does not come
    // back as an empty array.
    const UniValue noRemoved = Call("listsinceblock", "[\"" + left->GetBlockHash().HexText() + "\", 1, false, false]");
    EXPECT_EQ(Keys(noRemoved), (std::vector<std::string>{"transactions", "lastblock"}));

    // Without a block every wallet transaction is listed; an empty text is the same.
    const UniValue all = Call("listsinceblock");
    const UniValue allToo = Call("listsinceblock", "[\"\"]");
    EXPECT_TRUE(all["removed"].empty());
    EXPECT_EQ(all.write(), allToo.write());
    size_t walletTxs = 0;
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        walletTxs = m_wallet->mapWallet.size();
    }
    // A transaction can have several entries, so the ids go into a set before they are compared
    // with the number of transactions in the wallet.
    std::set<std::string> ids;
    for (const UniValue& e : all["transactions"].getValues()) ids.insert(e["txid"].get_str());
    EXPECT_EQ(ids.size(), walletTxs);

    // lastblock counts back from the tip; beyond the chain it is 64 zeros.
    const int height = right->nHeight;
    // A target of 1 means the tip itself, so 3 lies two blocks back, at the fork. Height + 1
    // reaches block 0, and height + 2 would be one below it, where no block exists.
    EXPECT_EQ(Call("listsinceblock", "[\"\", 3]")["lastblock"].get_str(), fork->GetBlockHash().HexText());
    EXPECT_EQ(Call("listsinceblock", "[\"\", " + std::to_string(height + 1) + "]")["lastblock"].get_str(),
              Genesis()->GetBlockHash().HexText());
    EXPECT_EQ(Call("listsinceblock", "[\"\", " + std::to_string(height + 2) + "]")["lastblock"].get_str(),
              std::string(64, '0'));
}

// A well-formed hash of no known block and a text that is not hex get the same answer. The target
// must be at least 1.
TEST_F(HistoryChainTest, ListsinceblockErrors)
{
    MineEmpty(1);
    struct Case {
        std::string params;
        int code;
        const char* message;
    };
    const std::string tip = Tip()->GetBlockHash().HexText();
    const Case cases[] = {
        {"[\"" + std::string(64, 'a') + "\"]", RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block not found"},
        {"[\"not hex\"]", RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block not found"},
        {"[\"" + tip + "\", 0]", RPC_ERR_INVALID_PARAMETER, "Invalid parameter"},
        // The block is looked up before the target is checked.
        {"[\"nope\", 0]", RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block not found"},
        {"[\"" + tip + "\", 1, 1]", 0, "JSON value is not a boolean as expected"},
        {"[5]", 0, "JSON value is not a string as expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const RpcFailure f = m_commands.Fail("listsinceblock", c.params);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.message, c.message);
    }
    EXPECT_EQ(m_commands.Fail("listsinceblock", "[\"\", 1, false, true, 1]").code, 0);
}

TEST_F(HistoryChainTest, ListsinceblockChecksItsArgumentsInItsOrder)
{
    // Each row mends the first error of the row before, so each error shows
    // which argument is read before the ones still wrong: the watch-only
    // flag, then the block, its target and the removed flag.
    MineEmpty(1);
    // The quotes are already part of the text, so the rows below put it into their arrays as it
    // is.
    const std::string tip = "\"" + Tip()->GetBlockHash().HexText() + "\"";
    struct Case {
        std::string params;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"[5, 0, 1, 1]", 0, "JSON value is not a boolean as expected"},
        {"[5, 0, false, 1]", 0, "JSON value is not a string as expected"},
        {"[\"nope\", \"x\", false, 1]", RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block not found"},
        {"[" + tip + ", \"x\", false, 1]", 0, "JSON value is not an integer as expected"},
        {"[" + tip + ", 0, false, 1]", RPC_ERR_INVALID_PARAMETER, "Invalid parameter"},
        {"[" + tip + ", 1, false, 1]", 0, "JSON value is not a boolean as expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const RpcFailure f = m_commands.Fail("listsinceblock", c.params);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.message, c.message);
    }
    // With every argument mended the call goes through, and its target of 1 gives the tip as the
    // last block.
    const UniValue reply = m_commands.Call("listsinceblock", "[" + tip + ", 1, false, false]");
    EXPECT_EQ(reply["lastblock"].get_str(), Tip()->GetBlockHash().HexText());
}

} // namespace
