// The address and label commands: address types and the network rule,
// the key pool of a locked wallet, account addresses and relabelling,
// multisignature and witness scripts (with a refused script write), what a
// file that refuses writes (or cannot write its log out) leaves of an
// answer, and signmessage checked by key recovery and by verifymessage.
#include <rpcwallet/address_commands.h>

#include <consensus/address_text.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcnode/misc.h>
#include <rpcnode/register.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <script/standard.h>
#include <signing/ownership.h>
#include <util/strencodings.h>
#include <wallet/addresstype.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "rpcwallet/reloaded_wallet.h"
#include "rpcwallet/wallet_rpc_fixture.h"

namespace {

using rpcwallet_test::RpcFailure;

// The numbers are positions in the CTxDestination variant, because KindOf casts index() straight
// to int. Reordering the variant's alternatives would break them. Position 0 is not listed, and
// the case tables use 0 for a call that must fail.
enum Kind { KEY_HASH = 1, SCRIPT_HASH = 2, WITNESS_SCRIPT = 3, WITNESS_KEY = 4 };

int KindOf(const std::string& address) { return static_cast<int>(ParseAddress(address).index()); }

// Nothing is escaped, so the text must hold no quotes or backslashes. Addresses, hex keys and the
// bare words used here meet that.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Runs each test against a freshly loaded wallet.dat. Parameters are given as JSON text, and Fail
// returns the code and message of a call that must be refused.
class AddressCommandsTest : public rpcwallet_test::WalletFilesTest
{
protected:
    void SetUp() override
    {
        WalletFilesTest::SetUp();
        m_wallet = Load("wallet.dat");
    }

    UniValue Call(const std::string& method, const std::string& params = "[]")
    {
        return m_commands.Call(method, params);
    }
    RpcFailure Fail(const std::string& method, const std::string& params = "[]")
    {
        return m_commands.Fail(method, params);
    }

    // Gives nullptr for an address with no entry. The lock ends with the function, so the pointer
    // may only be used while nothing else changes the book.
    const CAddressBookEntry* Book(const std::string& address)
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        const auto it = m_wallet->mapAddressBook.find(ParseAddress(address));
        return it == m_wallet->mapAddressBook.end() ? nullptr : &it->second;
    }

    size_t ExternalKeys()
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        return m_wallet->setExternalKeyPool.size();
    }

    /** Stores a transaction (not in any block) paying the address. */
    void Pay(const std::string& address, uint32_t salt)
    {
        CMutableTransaction m;
        m.nVersion = 2;
        // The salt becomes the output index of the spent outpoint, so payments with different
        // salts get different transaction ids.
        m.vin.emplace_back(COutPoint(uint256S("99"), salt));
        m.vout.emplace_back(COIN, BuildDestinationScript(ParseAddress(address)));
        // cs_main is taken before the wallet lock; both are needed while the transaction is added.
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        ASSERT_TRUE(m_wallet->AddToWallet(CWalletTx(m_wallet, MakeTransactionHandle(std::move(m))), false));
    }

    /** A hex public key the wallet holds (a fresh pool key). */
    std::string WalletKeyHex()
    {
        CPubKey key;
        // The key leaves the pool, so repeated calls give different keys. The multisignature tests
        // depend on that.
        EXPECT_TRUE(m_wallet->TakeKeyFromPool(key, false));
        return HexEncode(key.begin(), key.end());
    }

    // Set by SetUp for the wallet.dat wallet and not deleted in this class.
    CWallet* m_wallet = nullptr;
};

TEST_F(AddressCommandsTest, GetnewaddressTypesAccountsAndTheNetworkRule)
{
    struct Case {
        const char* params;
        int kind;        // of the address, or 0 for an error
        int code;
        const char* message;
    };
    // The row with both a bad account and a bad type expects the account error, so the account is
    // checked first. Code 0 stands for an error without an RPC code of its own, such as a wrong
    // JSON type.
    const Case cases[] = {
        {"[]", SCRIPT_HASH, 0, nullptr},
        {"[\"\", \"\"]", SCRIPT_HASH, 0, nullptr},
        {"[\"savings\", \"p2sh-segwit\"]", SCRIPT_HASH, 0, nullptr},
        {"[null, \"bech32\"]", WITNESS_KEY, 0, nullptr},
        {"[\"\", \"legacy\"]", KEY_HASH, 0, nullptr}, // this is regtest
        {"[\"\", \"Bech32\"]", 0, RPC_ERR_INVALID_ADDRESS_OR_KEY, "Unknown address type 'Bech32'"},
        {"[\"*\"]", 0, RPC_ERR_INVALID_ACCOUNT_NAME, "Invalid account name"},
        {"[\"*\", \"nope\"]", 0, RPC_ERR_INVALID_ACCOUNT_NAME, "Invalid account name"},
        {"[7]", 0, 0, "JSON value is not a string as expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        // Compared again after a refusal: a bad argument must be found before a key is taken.
        const size_t before = ExternalKeys();
        if (c.kind == 0) {
            const RpcFailure f = Fail("getnewaddress", c.params);
            EXPECT_EQ(f.code, c.code);
            EXPECT_EQ(f.message, c.message);
            EXPECT_EQ(ExternalKeys(), before); // no key taken
            continue;
        }
        const std::string address = Call("getnewaddress", c.params).get_str();
        EXPECT_EQ(KindOf(address), c.kind);
        const CAddressBookEntry* entry = Book(address);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->strPurpose, "receive");
        // Reads the row's parameters back, so the expected label comes from the same text the
        // command was given.
        const UniValue params = [&] {
            UniValue v;
            EXPECT_TRUE(v.read(c.params));
            return v;
        }();
        // A missing or null account means the default one, whose label is the empty string.
        EXPECT_EQ(entry->strLabel, params[0].isStr() ? params[0].get_str() : std::string());
    }

    // Off regtest a legacy type is refused when asked for, and used when it is the default.
    SetArgs({"-keypool=3"});
    EXPECT_EQ(Fail("getnewaddress", "[\"\", \"legacy\"]").message, "Legacy address type not supported");
    g_walletSettings.addressType = ADDRESS_TYPE_LEGACY;
    EXPECT_EQ(KindOf(Call("getnewaddress").get_str()), KEY_HASH);
    // An empty type string counts as asking for one, so it is refused although the default it
    // stands for is legacy. Leaving the parameter out, as in the call above, works.
    EXPECT_EQ(Fail("getnewaddress", "[\"\", \"\"]").message, "Legacy address type not supported");
    // getrawchangeaddress takes legacy everywhere.
    EXPECT_EQ(KindOf(Call("getrawchangeaddress", "[\"legacy\"]").get_str()), KEY_HASH);
}

TEST_F(AddressCommandsTest, ChangeAddressesHaveNoBookEntryAndFollowTheChangeType)
{
    const std::string plain = Call("getrawchangeaddress").get_str();
    EXPECT_EQ(KindOf(plain), SCRIPT_HASH);
    // Change addresses stay out of the address book, so there is no label or purpose to look up.
    EXPECT_EQ(Book(plain), nullptr);
    g_walletSettings.changeType = ADDRESS_TYPE_BECH32;
    EXPECT_EQ(KindOf(Call("getrawchangeaddress").get_str()), WITNESS_KEY);
    // An empty type falls back to the configured change type, just as a missing one does.
    EXPECT_EQ(KindOf(Call("getrawchangeaddress", "[\"\"]").get_str()), WITNESS_KEY);
    // A type named in the call wins over the configured one.
    EXPECT_EQ(KindOf(Call("getrawchangeaddress", "[\"p2sh-segwit\"]").get_str()), SCRIPT_HASH);
    EXPECT_EQ(Fail("getrawchangeaddress", "[\"nope\"]").message, "Unknown address type 'nope'");
    EXPECT_EQ(Fail("getrawchangeaddress", "[\"a\", \"b\"]").code, 0); // the help text
}

TEST_F(AddressCommandsTest, ALockedWalletHandsOutWhatItsPoolsHold)
{
    ASSERT_TRUE(m_wallet->EncryptWithPassphrase(SecurePassphrase("pass")));
    ASSERT_TRUE(m_wallet->IsKeyStoreLocked());
    // Counted after encrypting, so the loops below take exactly what the pools hold while the
    // wallet is locked.
    size_t external = ExternalKeys();
    size_t internal = 0;
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        internal = m_wallet->setInternalKeyPool.size();
    }
    ASSERT_GT(external, 0u);
    ASSERT_GT(internal, 0u);
    // External and internal keys are drained apart: getnewaddress takes from one pool and
    // getrawchangeaddress from the other. Each loop must succeed to its last key, and the next
    // call of either must fail.
    for (size_t i = 0; i < external; ++i) (void)Call("getnewaddress");
    for (size_t i = 0; i < internal; ++i) (void)Call("getrawchangeaddress");
    for (const char* method : {"getnewaddress", "getrawchangeaddress"}) {
        const RpcFailure f = Fail(method);
        EXPECT_EQ(f.code, RPC_ERR_KEYPOOL_RAN_OUT) << method;
        EXPECT_EQ(f.message, "Error: Keypool ran out, please call keypoolrefill first");
    }
    // Unlocked, the pools refill as keys are taken.
    ASSERT_TRUE(m_wallet->UnlockWithPassphrase(SecurePassphrase("pass")));
    EXPECT_EQ(KindOf(Call("getnewaddress").get_str()), SCRIPT_HASH);
    EXPECT_EQ(KindOf(Call("getrawchangeaddress").get_str()), SCRIPT_HASH);
}

TEST_F(AddressCommandsTest, AnAccountKeepsItsAddressUntilItIsPaid)
{
    const std::string first = Call("getaccountaddress", "[\"shop\"]").get_str();
    // Asking twice without a payment in between gives the same address.
    EXPECT_EQ(Call("getaccountaddress", "[\"shop\"]").get_str(), first);
    ASSERT_NE(Book(first), nullptr);
    EXPECT_EQ(Book(first)->strLabel, "shop");
    // A transaction outside any block is enough to count the address as used, so the next request
    // has to return a new one.
    Pay(first, 1);
    const std::string second = Call("getaccountaddress", "[\"shop\"]").get_str();
    EXPECT_NE(second, first);
    EXPECT_EQ(Call("getaccountaddress", "[\"shop\"]").get_str(), second);
    EXPECT_EQ(Fail("getaccountaddress", "[\"*\"]").code, RPC_ERR_INVALID_ACCOUNT_NAME);
    EXPECT_EQ(Fail("getaccountaddress").code, 0); // the help text

    const UniValue shop = Call("getaddressesbyaccount", "[\"shop\"]");
    std::vector<std::string> listed;
    // The order of the reply is not fixed, so both lists are sorted before they are compared. The
    // paid address stays with its account next to the new one.
    for (const UniValue& a : shop.getValues()) listed.push_back(a.get_str());
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = {first, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    // Accounts match by their whole name, not by a prefix.
    EXPECT_TRUE(Call("getaddressesbyaccount", "[\"sho\"]").empty());
    EXPECT_EQ(Fail("getaddressesbyaccount", "[\"*\"]").code, RPC_ERR_INVALID_ACCOUNT_NAME);
}

TEST_F(AddressCommandsTest, SetaccountMovesAddressesAndRenewsTheOldAccountsAddress)
{
    const std::string current = Call("getaccountaddress", "[\"a\"]").get_str();
    // The address moved here is the one account a would hand out next, so a must be given another
    // or two accounts would share it.
    EXPECT_TRUE(Call("setaccount", "[" + Quoted(current) + ", \"b\"]").isNull());
    EXPECT_EQ(Book(current)->strLabel, "b");
    // Account a no longer hands out the address that moved.
    const std::string renewed = Call("getaccountaddress", "[\"a\"]").get_str();
    EXPECT_NE(renewed, current);

    // The address alone moves it to the default account.
    EXPECT_TRUE(Call("setaccount", "[" + Quoted(current) + "]").isNull());
    EXPECT_EQ(Book(current)->strLabel, "");

    // A watched script counts as the wallet's own.
    CKey other;
    other.GenerateRandom(true);
    const CTxDestination watched = other.DerivePubKey().GetKeyId();
    // Only the script is added, not the private key, and setaccount still takes the address for
    // the wallet's own.
    ASSERT_TRUE(m_wallet->AddWatchOnlyWithTime(BuildDestinationScript(watched), 1));
    EXPECT_TRUE(Call("setaccount", "[" + Quoted(FormatAddress(watched)) + ", \"seen\"]").isNull());

    // A key the wallet has never seen: its address is valid text but fails the ownership check,
    // unlike the watched one above.
    CKey stranger;
    stranger.GenerateRandom(true);
    struct Case {
        std::string params;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"[" + Quoted(FormatAddress(stranger.DerivePubKey().GetKeyId())) + ", \"x\"]", RPC_ERR_MISC,
         "setaccount can only be used with own address"},
        {"[\"nonsense\", \"x\"]", RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address"},
        {"[" + Quoted(current) + ", \"*\"]", RPC_ERR_INVALID_ACCOUNT_NAME, "Invalid account name"},
    };
    for (const Case& c : cases) {
        const RpcFailure f = Fail("setaccount", c.params);
        EXPECT_EQ(f.code, c.code) << c.params;
        EXPECT_EQ(f.message, c.message) << c.params;
    }
}

TEST_F(AddressCommandsTest, MultisigLimitsTypesAndReplies)
{
    std::vector<std::string> keys;
    // Seventeen keys are one more than the limit of 16, so one set serves both the refused call
    // and the largest accepted one.
    for (int i = 0; i < 17; ++i) keys.push_back(WalletKeyHex());
    // Builds a JSON array of the first n keys; n must not exceed the 17 made above.
    auto list = [&](size_t n) {
        std::string out = "[";
        for (size_t i = 0; i < n; ++i) out += (i ? ", " : "") + Quoted(keys[i]);
        return out + "]";
    };
    struct Case {
        std::string params;
        int code;
        std::string message;
    };
    // Sixty-six hex digits have the shape of a compressed key, so the error speaks of a public
    // key. Text that is not hex, as in the row after it, is reported as an address.
    const std::string notAPoint = "02" + std::string(64, '0');
    const Case cases[] = {
        {"[0, " + list(2) + "]", RPC_ERR_INVALID_PARAMETER, "a multisignature address must require at least one key to redeem"},
        {"[3, " + list(2) + "]", RPC_ERR_INVALID_PARAMETER,
         "not enough keys supplied (got 2 keys, but need at least 3 to redeem)"},
        {"[1, " + list(17) + "]", RPC_ERR_INVALID_PARAMETER,
         "Number of keys involved in the multisignature address creation > 16\nReduce the number"},
        {"[1, [" + Quoted(notAPoint) + "]]", RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid public key: " + notAPoint},
        {"[1, [\"not-an-address\"]]", RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid address: not-an-address"},
        {"[1, " + list(2) + ", \"*\"]", RPC_ERR_INVALID_ACCOUNT_NAME, "Invalid account name"},
        {"[1, " + list(2) + ", \"\", \"nope\"]", RPC_ERR_INVALID_ADDRESS_OR_KEY, "Unknown address type 'nope'"},
        {"[1, \"" + keys[0] + "\"]", 0, "JSON value is not an array as expected"},
    };
    // A bad account or type is reported here even though the keys are good, and the last row hands
    // over a bare string where an array is needed.
    for (const Case& c : cases) {
        const RpcFailure f = Fail("addmultisigaddress", c.params);
        EXPECT_EQ(f.code, c.code) << c.params;
        EXPECT_EQ(f.message, c.message) << c.params;
    }

    const UniValue sixteen = Call("addmultisigaddress", "[1, " + list(16) + ", \"vault\"]");
    EXPECT_EQ(sixteen.getKeys(), (std::vector<std::string>{"address", "redeemScript"}));
    EXPECT_EQ(KindOf(sixteen["address"].get_str()), SCRIPT_HASH);
    const CAddressBookEntry* entry = Book(sixteen["address"].get_str());
    ASSERT_NE(entry, nullptr);
    // A multisignature address is entered with the purpose "send", unlike the "receive" of
    // getnewaddress.
    EXPECT_EQ(entry->strPurpose, "send");
    EXPECT_EQ(entry->strLabel, "vault");
    // The same keys again: the stored script is no failure.
    EXPECT_EQ(Call("addmultisigaddress", "[1, " + list(16) + ", \"vault\"]").write(), sixteen.write());

    // The redeem script is the standard one: 1, the keys, 2, OP_CHECKMULTISIG.
    std::vector<CPubKey> two;
    // Turns the same hex keys into CPubKey objects, in the same order. Order matters, since it
    // changes the script and with it the address.
    for (int i = 0; i < 2; ++i) {
        const std::vector<unsigned char> bytes = ParseHexParam(UniValue(keys[i]), "key");
        two.emplace_back(bytes.begin(), bytes.end());
    }
    // Built apart from the command, this script is the reference for the legacy, wrapped and
    // native forms below.
    const CScript expected = BuildMultisigScript(1, two);
    const UniValue pair = Call("addmultisigaddress", "[1, " + list(2) + ", \"\", \"legacy\"]");
    EXPECT_EQ(pair["redeemScript"].get_str(), HexEncode(expected.begin(), expected.end()));
    // A legacy multisignature address is the hash of the redeem script itself.
    EXPECT_TRUE(ParseAddress(pair["address"].get_str()) == CTxDestination(CScriptID(expected)));
    // The default type wraps the witness program of the script, which the wallet can solve.
    const UniValue wrapped = Call("addmultisigaddress", "[1, " + list(2) + "]");
    EXPECT_TRUE(ParseAddress(wrapped["address"].get_str()) ==
                CTxDestination(CScriptID(BuildWitnessWrapperScript(expected))));
    EXPECT_EQ(KindOf(Call("addmultisigaddress", "[1, " + list(2) + ", \"\", \"bech32\"]")["address"].get_str()),
              WITNESS_SCRIPT);

    // An uncompressed key cannot be solved inside a witness program: legacy script hash. (Put
    // last, it is the first key the check meets.)
    CKey loose;
    // Passing false makes an uncompressed key of 65 bytes, hence the 130 hex digits checked below.
    loose.GenerateRandom(false);
    const CPubKey uncompressed = loose.DerivePubKey();
    const std::string looseHex = HexEncode(uncompressed.begin(), uncompressed.end());
    ASSERT_EQ(looseHex.size(), 130u);
    // The call names bech32 and still has to come back as a script hash, because one of the two
    // keys is uncompressed.
    EXPECT_EQ(KindOf(Call("addmultisigaddress", "[1, [" + Quoted(keys[0]) + ", " + Quoted(looseHex) +
                                                    "], \"\", \"bech32\"]")["address"]
                         .get_str()),
              SCRIPT_HASH);

    // An address of the wallet stands for its key.
    const std::string legacy = Call("getnewaddress", "[\"\", \"legacy\"]").get_str();
    EXPECT_EQ(KindOf(Call("addmultisigaddress", "[1, [" + Quoted(legacy) + "]]")["address"].get_str()), SCRIPT_HASH);

    // With this option the reply is the bare address string instead of an object. It must be the
    // same address as in the object form.
    SetArgs({"-regtest", "-keypool=3", "-deprecatedrpc=addmultisigaddress"});
    EXPECT_EQ(Call("addmultisigaddress", "[1, " + list(2) + ", \"\", \"legacy\"]").get_str(),
              pair["address"].get_str());
}

TEST_F(AddressCommandsTest, AScriptThatCannotBeStoredIsAnError)
{
    // Taken while the file still accepts writes, so that the refused calls below meet the error
    // when they store their script.
    const std::string key = WalletKeyHex();
    SetArgs({"-regtest", "-keypool=3", "-deprecatedrpc=addwitnessaddress"});
    // A script-hash address whose witness program the wallet does not hold yet.
    const std::string legacy =
        Call("addmultisigaddress", "[1, [" + Quoted(WalletKeyHex()) + "], \"\", \"legacy\"]")["address"].get_str();
    m_wallet->pwalletdbFile->RefuseWrites();

    // The file's own error, as every other write it refuses answers.
    const std::string refused = "The wallet file " + m_wallet->pwalletdbFile->FileName() +
                                " could not be written: the disk may be full or not writable";
    const RpcFailure multisig = Fail("addmultisigaddress", "[1, [" + Quoted(key) + "], \"kept\"]");
    EXPECT_EQ(multisig.message, refused);
    const RpcFailure witness = Fail("addwitnessaddress", "[" + Quoted(legacy) + "]");
    EXPECT_EQ(witness.message, refused);
    // Neither address was entered in the book.
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    // addmultisigaddress would have left the label "kept", and addwitnessaddress the purpose
    // "receive". No other call in this test enters an address with that purpose.
    for (const auto& item : m_wallet->mapAddressBook) {
        EXPECT_NE(item.second.strLabel, "kept");
        EXPECT_NE(item.second.strPurpose, "receive");
    }
}

// What a wallet holds in memory and what its file holds once loaded again.
struct WalletView {
    std::map<std::string, std::string> book; // address -> label "/" purpose
    std::set<int64_t> externalPool;
    std::set<int64_t> internalPool;
    std::set<CScriptID> scripts;

    // Copies everything under the wallet lock, so two views can be compared later without holding
    // it.
    explicit WalletView(const CWallet& wallet)
    {
        std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
        for (const auto& item : wallet.mapAddressBook) {
            book[FormatAddress(item.first)] = item.second.strLabel + "/" + item.second.strPurpose;
        }
        externalPool = wallet.setExternalKeyPool;
        internalPool = wallet.setInternalKeyPool;
        scripts = wallet.ListRedeemScriptIds();
    }
    // All four parts must agree: a label, a pool index or a script present on one side only makes
    // the views differ.
    bool operator==(const WalletView& o) const
    {
        return book == o.book && externalPool == o.externalPool && internalPool == o.internalPool &&
               scripts == o.scripts;
    }
};

TEST_F(AddressCommandsTest, AnAnswerIsInTheFileAndARefusalLeavesFileAndMemoryAlike)
{
    // Each command with the disk filling up after a number of its writes,
    // the pools above their target (3), so no top-up fails first.
    struct Case {
        const char* method;
        // The parameters, given an address the wallet labelled "old" before.
        std::function<std::string(const std::string&)> params;
        // The label the answer's address must carry in the file (none: a change address).
        const char* label;
    };
    const Case cases[] = {
        {"getnewaddress", [](const std::string&) { return std::string("[\"fresh\"]"); }, "fresh/receive"},
        {"getnewaddress", [](const std::string&) { return std::string("[\"fresh\", \"bech32\"]"); },
         "fresh/receive"},
        {"getrawchangeaddress", [](const std::string&) { return std::string("[]"); }, nullptr},
        {"getaccountaddress", [](const std::string&) { return std::string("[\"acct\"]"); }, "acct/receive"},
        {"setaccount", [](const std::string& old) { return "[" + Quoted(old) + ", \"moved\"]"; }, "moved/receive"},
    };
    int wallets = 0;
    for (const Case& c : cases) {
        bool answered = false;
        bool refused = false;
        // Starts with no write allowed and permits one more each round until the command succeeds.
        // Each write the command makes is thus once the first to fail.
        for (int64_t writesLeft = 0; !answered; ++writesLeft) {
            // Stops the loop if a command never succeeds, which would otherwise run on without
            // end.
            ASSERT_LT(writesLeft, 20) << c.method << ": never answered";
            // Every round gets a wallet file of its own, so a refused call leaves nothing behind
            // for the next one.
            const std::string name = "w" + std::to_string(wallets++) + ".dat";
            SCOPED_TRACE(std::string(c.method) + " after " + std::to_string(writesLeft) + " writes, " + name);
            CWallet& w = *Load(name);
            ASSERT_TRUE(w.TopUpKeyPool(10));
            // Several wallets are loaded by now, so the call has to name the one it means.
            const std::string uri = "/wallet/" + name;
            const std::string old = m_commands.Call("getnewaddress", "[\"old\"]", uri).get_str();
            // Taken before the failures start; every one of these keys must be found again in the
            // reloaded file.
            const std::set<CKeyID> keysBefore = w.ListKeyIds();

            w.pwalletdbFile->TEST_FailWritesAfter(writesLeft);
            std::string reply;
            const RpcFailure f = rpcwallet_test::ErrorOf([&] {
                const UniValue r = m_commands.Call(c.method, c.params(old), uri);
                // setaccount returns null, so the address it moved stands in for the reply in the
                // checks that follow.
                reply = r.isStr() ? r.get_str() : old;
            });
            // -1 turns the failures off again, before the file is read back.
            w.pwalletdbFile->TEST_FailWritesAfter(-1);
            // ErrorOf gives code 1 when nothing was thrown, which is how a success is told from an
            // error with code 0.
            answered = f.code == 1;
            refused |= !answered;
            if (!answered) {
                EXPECT_EQ(f.message, "The wallet file " + name +
                                         " could not be written: the disk may be full or not writable");
            }

            // Reads the file into a second wallet object while the first stays loaded, so memory
            // and file can be set side by side.
            const std::unique_ptr<CWallet> again = rpcwallet_test::LoadAgain(name);
            // Memory says what the file says, answered or not.
            EXPECT_TRUE(WalletView(w) == WalletView(*again));
            // No key is lost.
            for (const CKeyID& id : keysBefore) EXPECT_TRUE(again->HaveKey(id));
            if (!answered) continue;
            const WalletView view(*again);
            if (c.label != nullptr) {
                ASSERT_EQ(view.book.count(reply), 1u);
                EXPECT_EQ(view.book.at(reply), c.label);
            } else {
                EXPECT_EQ(view.book.count(reply), 0u);
            }
            const CTxDestination destination = ParseAddress(reply);
            // The address must belong to the reloaded wallet: a key handed out but not saved could
            // not spend what is paid to it.
            EXPECT_NE(IsMineDestination(*again, destination, SIGNATURE_VERSION_LEGACY), OWN_NO);
            // A key handed out is out of the pool for good.
            std::lock_guard<WalletStateMutex> lock(again->cs_walletState);
            // Goes through the keys still in the reloaded pool and compares every address form of
            // each with the answer, since the same key may appear as legacy, wrapped or bech32.
            for (const auto& entry : again->m_keypool_index_by_key) {
                CPubKey pubkey;
                ASSERT_TRUE(again->FindPubKey(entry.first, pubkey));
                const std::vector<CTxDestination> own = GetAllDestinationsForPubKey(pubkey);
                EXPECT_EQ(std::find(own.begin(), own.end(), destination), own.end());
            }
        }
        // A command that succeeded in the first round would never have met a failure, and the
        // checks on refusals would have shown nothing.
        EXPECT_TRUE(refused) << c.method;
    }
}

TEST_F(AddressCommandsTest, AWriteTheLibraryTookButCouldNotWriteOutIsNoAnswer)
{
    // The records reach the library, but the log cannot be written out to
    // the file after a number of write-outs: the call is refused, and no
    // address is handed out twice, nor a key lost from the pool in memory.
    struct Case {
        const char* method;
        std::function<std::string(const std::string&)> params;
    };
    const Case cases[] = {
        {"getnewaddress", [](const std::string&) { return std::string("[\"fresh\"]"); }},
        {"getrawchangeaddress", [](const std::string&) { return std::string("[]"); }},
        {"getaccountaddress", [](const std::string&) { return std::string("[\"acct\"]"); }},
        {"setaccount", [](const std::string& old) { return "[" + Quoted(old) + ", \"moved\"]"; }},
    };
    int wallets = 0;
    for (const Case& c : cases) {
        bool answered = false;
        bool refused = false;
        // The same stepping as in the test above, but counted in write-outs of the log and not in
        // single writes.
        for (int64_t writeOutsLeft = 0; !answered; ++writeOutsLeft) {
            ASSERT_LT(writeOutsLeft, 20) << c.method << ": never answered";
            const std::string name = "o" + std::to_string(wallets++) + ".dat";
            SCOPED_TRACE(std::string(c.method) + " after " + std::to_string(writeOutsLeft) + " write-outs");
            CWallet& w = *Load(name);
            ASSERT_TRUE(w.TopUpKeyPool(10));
            const std::string uri = "/wallet/" + name;
            const std::string old = m_commands.Call("getnewaddress", "[\"old\"]", uri).get_str();
            w.pwalletdbFile->TEST_FailLogWriteOutsAfter(writeOutsLeft);
            std::string reply;
            const RpcFailure f = rpcwallet_test::ErrorOf([&] {
                const UniValue r = m_commands.Call(c.method, c.params(old), uri);
                // setaccount returns null and leaves reply empty; the address it moved is already
                // known as old.
                if (r.isStr()) reply = r.get_str();
            });
            w.pwalletdbFile->TEST_FailLogWriteOutsAfter(-1);
            answered = f.code == 1;
            if (!answered) {
                refused = true;
                // The library may still write the records out: the answer says so.
                EXPECT_EQ(f.message.rfind("The wallet file " + name + " could not confirm a write: ", 0), 0u)
                    << f.message;
                // The refused label is not in memory.
                const WalletView view(w);
                // The address must still carry its first label, so a refused setaccount has not
                // moved it in memory either.
                ASSERT_EQ(view.book.count(old), 1u);
                EXPECT_EQ(view.book.at(old), "old/receive");
                for (const auto& entry : view.book) EXPECT_NE(entry.second, "fresh/receive");
                // Until the restart nothing more is written, nor a key handed out.
                for (const char* method : {"getnewaddress", "getrawchangeaddress"}) {
                    const RpcFailure next = rpcwallet_test::ErrorOf([&] { m_commands.Call(method, "[]", uri); });
                    EXPECT_EQ(next.message.rfind("The wallet file " + name + " could not confirm a write: ", 0), 0u)
                        << method << ": " << next.message;
                }
                continue;
            }
            // Every key the pools hold is handed out in turn, none twice and none read in vain.
            std::set<std::string> handed = {old};
            if (!reply.empty()) handed.insert(reply);
            // Twelve rounds go beyond the ten asked for in the top-up, and each round takes one
            // receiving and one change address.
            for (int i = 0; i < 12; ++i) {
                for (const char* method : {"getnewaddress", "getrawchangeaddress"}) {
                    const std::string next = m_commands.Call(method, "[]", uri).get_str();
                    // insert reports false when the address was already in the set.
                    EXPECT_TRUE(handed.insert(next).second) << next << " handed out twice";
                }
            }
        }
        EXPECT_TRUE(refused) << c.method;
    }
}

TEST_F(AddressCommandsTest, AScriptTheFileRefusedIsWrittenWhenAskedForAgain)
{
    // A refused script must not stay in memory, or the next call would take
    // it for written and answer an address the file cannot redeem.
    const std::string key = WalletKeyHex();
    const std::string params = "[1, [" + Quoted(key) + "], \"shared\", \"legacy\"]";
    // With 0 the very first write fails.
    m_wallet->pwalletdbFile->TEST_FailWritesAfter(0);
    EXPECT_EQ(Fail("addmultisigaddress", params).message, "The wallet file " + m_wallet->pwalletdbFile->FileName() +
                                                              " could not be written: the disk may be full or not writable");
    m_wallet->pwalletdbFile->TEST_FailWritesAfter(-1);
    // The same parameters again: this time the script has to reach the file and not be passed over
    // as already known.
    const std::string address = Call("addmultisigaddress", params)["address"].get_str();
    const std::unique_ptr<CWallet> again = rpcwallet_test::LoadAgain("wallet.dat");
    const CTxDestination destination = ParseAddress(address);
    // get_if gives null for any other kind of address, so the assertion comes before the pointer
    // is used.
    const CScriptID* id = std::get_if<CScriptID>(&destination);
    ASSERT_NE(id, nullptr);
    // The check is on the wallet read back from disk, since the one in memory would not show
    // whether the script was saved.
    EXPECT_TRUE(again->HasRedeemScript(*id));
    EXPECT_EQ(rpcwallet_test::BookEntry(*again, ParseAddress(address)), "shared/send");
}

TEST_F(AddressCommandsTest, WitnessAddressesOfKnownKeysAndScripts)
{
    // The argument is no address at all, yet the deprecation error comes back, so that check is
    // made before the argument is parsed.
    const RpcFailure deprecated = Fail("addwitnessaddress", "[\"x\"]");
    EXPECT_EQ(deprecated.code, RPC_ERR_METHOD_DEPRECATED);
    EXPECT_EQ(deprecated.message.rfind("addwitnessaddress is deprecated and will be fully removed in v0.17.", 0), 0u);

    SetArgs({"-regtest", "-keypool=3", "-deprecatedrpc=addwitnessaddress"});
    const std::string legacy = Call("getnewaddress", "[\"\", \"legacy\"]").get_str();
    const std::string wrapped = Call("addwitnessaddress", "[" + Quoted(legacy) + "]").get_str();
    EXPECT_EQ(KindOf(wrapped), SCRIPT_HASH);
    ASSERT_NE(Book(wrapped), nullptr);
    EXPECT_EQ(Book(wrapped)->strPurpose, "receive");
    // The second parameter false asks for the native form instead of the one wrapped in a script
    // hash.
    EXPECT_EQ(KindOf(Call("addwitnessaddress", "[" + Quoted(legacy) + ", false]").get_str()), WITNESS_KEY);
    // Asked again, the stored program is no failure.
    EXPECT_EQ(Call("addwitnessaddress", "[" + Quoted(legacy) + "]").get_str(), wrapped);
    // A p2sh-segwit address of the wallet is its own wrapped form.
    const std::string segwit = Call("getnewaddress").get_str();
    EXPECT_EQ(Call("addwitnessaddress", "[" + Quoted(segwit) + "]").get_str(), segwit);

    const std::string bech32 = Call("getnewaddress", "[\"\", \"bech32\"]").get_str();
    // A bech32 address already is the native form and comes back unchanged. Asking for the wrapped
    // form, as the next call does by default, is refused.
    EXPECT_EQ(Call("addwitnessaddress", "[" + Quoted(bech32) + ", false]").get_str(), bech32);
    const RpcFailure convert = Fail("addwitnessaddress", "[" + Quoted(bech32) + "]");
    EXPECT_EQ(convert.code, RPC_ERR_WALLET);
    EXPECT_EQ(convert.message, "Cannot convert between witness address types");

    // A valid key-hash address whose key the wallet does not hold, so no witness program can be
    // built from it.
    CKey stranger;
    stranger.GenerateRandom(true);
    const RpcFailure unknown =
        Fail("addwitnessaddress", "[" + Quoted(FormatAddress(stranger.DerivePubKey().GetKeyId())) + "]");
    EXPECT_EQ(unknown.code, RPC_ERR_WALLET);
    EXPECT_EQ(unknown.message, "Public key or redeemscript not known to wallet, or the key is uncompressed");
    EXPECT_EQ(Fail("addwitnessaddress", "[\"nonsense\"]").message, "Invalid Yeltcoin address");
}

// Signs through the wallet's commands and checks through the node's verifymessage, so the two
// sides have to agree on the format.
class SignMessageTest : public AddressCommandsTest
{
protected:
    bool Verify(const std::string& address, const std::string& signature, const std::string& message)
    {
        // The table holds just the utility commands, and the handler is called directly without a
        // wallet.
        CRPCCommandTable node;
        RegisterUtilityRpcCommands(node);
        JSONRPCRequest request;
        request.params = UniValue(UniValue::VARR);
        request.params.push_back(address);
        request.params.push_back(signature);
        request.params.push_back(message);
        return node.Find("verifymessage")->actor(request).get_bool();
    }
};

TEST_F(SignMessageTest, SignaturesVerifyAndRecoverTheAddresssKey)
{
    const std::string address = Call("getnewaddress", "[\"\", \"legacy\"]").get_str();
    for (const std::string& message : {std::string("hello"), std::string(""), std::string(300, 'm')}) {
        const std::string signature =
            m_commands.CallWith("signmessage", {UniValue(address), UniValue(message)}).get_str();
        bool invalid = false;
        const std::vector<unsigned char> bytes = Base64DecodeChars(signature.c_str(), &invalid);
        ASSERT_FALSE(invalid);
        // One header byte followed by two 32-byte numbers.
        ASSERT_EQ(bytes.size(), 65u);
        // Header 27 + recovery id + 4 for a compressed key.
        EXPECT_GE(bytes[0], 31);
        EXPECT_LE(bytes[0], 34);
        CPubKey recovered;
        // The public key is worked out from the signature and the message hash alone, and its hash
        // must then give the address that signed.
        ASSERT_TRUE(recovered.RecoverFromCompactSignature(SignedMessageHash(message), bytes));
        EXPECT_TRUE(CTxDestination(recovered.GetKeyId()) == ParseAddress(address));
        EXPECT_TRUE(Verify(address, signature, message));
        // One added character changes the hash, so the same signature must no longer match.
        EXPECT_FALSE(Verify(address, signature, message + "!"));
    }
}

TEST_F(SignMessageTest, ErrorsInTheirOrder)
{
    CKey stranger;
    stranger.GenerateRandom(true);
    // Both addresses belong to the wallet, but neither is a plain key hash. They are refused for
    // their kind, before any key is looked up.
    const std::string segwit = Call("getnewaddress").get_str();
    const std::string bech32 = Call("getnewaddress", "[\"\", \"bech32\"]").get_str();
    struct Case {
        std::string params;
        int code;
        const char* message;
    };
    // The rows separate text that is no address, an address of the wrong kind and a key hash whose
    // private key is not in the wallet. The last row fails on its type before any of these.
    const Case cases[] = {
        {"[\"nonsense\", \"m\"]", RPC_ERR_TYPE, "Invalid address"},
        {"[" + Quoted(segwit) + ", \"m\"]", RPC_ERR_TYPE, "Address does not refer to key"},
        {"[" + Quoted(bech32) + ", \"m\"]", RPC_ERR_TYPE, "Address does not refer to key"},
        {"[" + Quoted(FormatAddress(stranger.DerivePubKey().GetKeyId())) + ", \"m\"]", RPC_ERR_WALLET,
         "Private key not available"},
        {"[5, \"m\"]", 0, "JSON value is not a string as expected"},
    };
    for (const Case& c : cases) {
        const RpcFailure f = Fail("signmessage", c.params);
        EXPECT_EQ(f.code, c.code) << c.params;
        EXPECT_EQ(f.message, c.message) << c.params;
    }
    // Locked, the passphrase is asked for before the arguments are looked at.
    ASSERT_TRUE(m_wallet->EncryptWithPassphrase(SecurePassphrase("pass")));
    // The same parameters gave a type error with code 0 while the wallet was unlocked.
    EXPECT_EQ(Fail("signmessage", "[5, \"m\"]").code, RPC_ERR_UNLOCK_NEEDED);
    // Too few arguments still bring the help text while the wallet is locked, and it carries the
    // passphrase note.
    const RpcFailure help = Fail("signmessage", "[]");
    EXPECT_NE(help.message.find("Requires wallet passphrase to be set with walletpassphrase call."), std::string::npos);
}

} // namespace
