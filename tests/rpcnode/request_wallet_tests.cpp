// The node's commands with a wallet addressed: signrawtransaction signs with
// the wallet's keys unless keys are given, refuses a locked wallet, and
// validateaddress reports ownership, the label and the key's birth data.
#include "rawtx_fixture.h"

#include <consensus/address_text.h>
#include <primitives/core_io.h>
#include <rpcnode/register.h>
#include <rpcnode/request_wallet.h>
#include <util/args.h>
#include <script/keystore.h>
#include <script/standard.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using rawtx_test::FixedKey;
using rawtx_test::RawTxFixture;

// A wallet as the commands see it, over a plain key store.
struct FakeWalletState {
    CBasicKeyStore store;
    bool encrypted = false;
    bool locked = false;
    // Raised by LockForCall; the tests read it to tell whether a command reached the wallet.
    int locks = 0;
    // An entry with an empty label differs from no entry: the first is a label that is found, the
    // second is none.
    std::map<CTxDestination, std::string> labels;
    std::map<CKeyID, WalletBirthData> births;
};

// Refers to state it does not own, because the pick hook builds a new wallet whenever it is
// called. Flags, labels and the lock count thus last from one call to the next, and a test can
// change them in between. The state has to outlive the wallets made from it.
class FakeWallet final : public RequestWallet
{
public:
    explicit FakeWallet(FakeWalletState& state) : m_state(state) {}
    const CKeyStore& KeyStore() const override { return m_state.store; }
    // Takes no mutex; it just leaves a count behind.
    void LockForCall() override { ++m_state.locks; }
    bool IsEncrypted() const override { return m_state.encrypted; }
    bool IsLocked() const override { return m_state.locked; }
    bool FindLabel(const CTxDestination& d, std::string& label) const override
    {
        const auto it = m_state.labels.find(d);
        // On a miss label is left untouched, so a caller has to go by the return value and not by
        // an empty string.
        if (it == m_state.labels.end()) return false;
        label = it->second;
        return true;
    }
    bool FindBirthData(const CTxDestination& d, const CScript&, WalletBirthData& data) const override
    {
        // Birth data is filed by key id, so the destination is first resolved to one through the
        // store. The script argument plays no part here.
        const auto it = m_state.births.find(KeyIdOfDestination(m_state.store, d));
        if (it == m_state.births.end()) return false;
        data = it->second;
        return true;
    }

private:
    FakeWalletState& m_state;
};

class RequestWalletTest : public RawTxFixture
{
protected:
    void SetUp() override
    {
        RawTxFixture::SetUp();
        RegisterUtilityRpcCommands(m_table);
        ASSERT_TRUE(m_state.store.AddPrivateKey(m_key));
        // The hook is global and captures this fixture, which is why TearDown has to replace it
        // before the object goes away. It ignores the request, so a wallet name in the URI is not
        // checked by the fake.
        g_requestWalletHooks.pick = [this](const JSONRPCRequest&) { return std::make_unique<FakeWallet>(m_state); };
        g_requestWalletHooks.loadedCount = [] { return size_t{1}; };
    }
    void TearDown() override
    {
        // Done before the base class tears down the node, so that no command can pick a wallet
        // tied to a fixture that is ending.
        g_requestWalletHooks = RequestWalletHooks();
        RawTxFixture::TearDown();
    }
    CScript P2pkh(const CKey& key) { return BuildDestinationScript(key.DerivePubKey().GetKeyId()); }

    FakeWalletState m_state;
    CKey m_key = FixedKey(3);
};

TEST_F(RequestWalletTest, SigningUsesTheWalletsKeysUnlessKeysAreGiven)
{
    const COutPoint coin = Fund(5 * COIN, P2pkh(m_key));
    // The spend leaves 1 COIN as fee and has an empty signature script, so complete turns true
    // just when a usable key for m_key's script is found.
    const std::string hex = EncodeTransactionHex(*Spend({coin}, {4 * COIN}));

    const UniValue signedByWallet = Call("signrawtransaction", {UniValue(hex)});
    EXPECT_TRUE(signedByWallet["complete"].get_bool());
    EXPECT_EQ(m_state.locks, 1);

    // Keys given in the call are the only ones used, even none.
    const UniValue none = Call("signrawtransaction", {UniValue(hex), UniValue(), UniValue(UniValue::VARR)});
    // The wallet does hold the key for this input, so an incomplete result shows that an empty key
    // array replaces the wallet's keys and does not fall back on them. The null argument before it
    // leaves out the previous outputs.
    EXPECT_FALSE(none["complete"].get_bool());

    m_state.encrypted = true;
    m_state.locked = true;
    const auto refused = Fails("signrawtransaction", {UniValue(hex)});
    // The lock is reported as an error of its own, not as an incomplete signature, so the caller
    // learns that unlocking would help.
    EXPECT_EQ(refused.first, -13);
    EXPECT_EQ(refused.second, "Error: Please enter the wallet passphrase with walletpassphrase first.");
    // With keys of its own the call does not need the wallet unlocked.
    EXPECT_FALSE(Call("signrawtransaction", {UniValue(hex), UniValue(), UniValue(UniValue::VARR)})["complete"].get_bool());
}

TEST_F(RequestWalletTest, ValidateAddressReportsOwnershipLabelAndBirth)
{
    const CTxDestination mine = m_key.DerivePubKey().GetKeyId();
    WalletBirthData birth;
    birth.birthTime = 1600000000;
    birth.hdKeyPath = "m/0'/0'/7'";
    birth.hdMasterKeyId = FixedKey(4).DerivePubKey().GetKeyId();
    m_state.births[m_key.DerivePubKey().GetKeyId()] = birth;
    // The label is empty on purpose: FindLabel still returns true, so the reply has to carry
    // "account" with an empty value.
    m_state.labels[mine] = "";

    const UniValue r = Call("validateaddress", {UniValue(FormatAddress(mine))});
    EXPECT_TRUE(r["ismine"].get_bool());
    EXPECT_FALSE(r["iswatchonly"].get_bool());
    const CPubKey pub = m_key.DerivePubKey();
    EXPECT_EQ(r["pubkey"].get_str(), HexEncode(pub.begin(), pub.end()));
    EXPECT_EQ(r["account"].get_str(), "");
    EXPECT_EQ(r["timestamp"].get_int64(), 1600000000);
    EXPECT_EQ(r["hdkeypath"].get_str(), "m/0'/0'/7'");
    EXPECT_EQ(r["hdmasterkeyid"].get_str(), birth.hdMasterKeyId.HexText());
    const std::vector<std::string> keys = r.getKeys();
    // getKeys gives the fields in the order they were added, so this pins the birth data to the
    // end of the reply, with the master key id last.
    EXPECT_EQ(keys.back(), "hdmasterkeyid");

    // A watched script counts as watch-only, an unknown key as nothing.
    const CTxDestination watched = FixedKey(5).DerivePubKey().GetKeyId();
    // Only the script goes into the store, without a private key, so the address can be recognised
    // but not signed for.
    ASSERT_TRUE(m_state.store.AddWatchScript(BuildDestinationScript(watched)));
    const UniValue w = Call("validateaddress", {UniValue(FormatAddress(watched))});
    EXPECT_FALSE(w["ismine"].get_bool());
    EXPECT_TRUE(w["iswatchonly"].get_bool());
    // No label or birth data was filed for this key, so both fields are left out altogether,
    // unlike the empty but present "account" of the first address.
    EXPECT_FALSE(w.exists("account"));
    EXPECT_FALSE(w.exists("timestamp"));
}

// A call let in without credentials (a -rpcpublicmethod) sees the node as if
// no wallet were loaded, whatever the picker would give: every command that
// consults a wallet, each with what it shows a caller with credentials.
TEST_F(RequestWalletTest, CallsWithoutCredentialsReachNoWallet)
{
    // Lets createmultisig accept an address in place of a public key, which one of the rows below
    // depends on.
    g_argStore.OverrideArg("-deprecatedrpc", "createmultisig");
    const CTxDestination mine = m_key.DerivePubKey().GetKeyId();
    const std::string address = FormatAddress(mine);
    m_state.labels[mine] = "savings";
    WalletBirthData birth;
    birth.birthTime = 1600000000;
    birth.hdKeyPath = "m/0'/0'/1'";
    m_state.births[m_key.DerivePubKey().GetKeyId()] = birth;
    const COutPoint coin = Fund(5 * COIN, P2pkh(m_key));
    const std::string hex = EncodeTransactionHex(*Spend({coin}, {4 * COIN}));
    const CPubKey other = FixedKey(6).DerivePubKey();
    UniValue keys(UniValue::VARR);
    // The address has to be turned into a public key by a wallet, while the second entry is a full
    // public key already. The multisig can therefore be built just when a wallet may be consulted.
    keys.push_back(address);
    keys.push_back(HexEncode(other.begin(), other.end()));

    // The help of a wallet command shows whether the wallet is encrypted.
    static const CRPCCommand walletRow = {"wallet", "getbalance", [](const JSONRPCRequest&) -> UniValue {
                                              throw std::runtime_error("getbalance\n\nRequires wallet passphrase");
                                          }, {}};
    ASSERT_TRUE(m_table.AddCommand("getbalance", &walletRow));

    // Does what Call does, but also sets the URI and the mark for a caller without credentials.
    auto run = [this](const std::string& method, const std::vector<UniValue>& args, bool unauthenticated,
                      const std::string& uri = "") {
        JSONRPCRequest req;
        req.method = method;
        req.uri = uri;
        req.unauthenticated = unauthenticated;
        req.params = UniValue(UniValue::VARR);
        for (const UniValue& a : args) req.params.push_back(a);
        return m_table.Execute(req);
    };
    // Gives (0, "") when the call succeeds, so a comparison with a real error code then fails. An
    // exception that is not an RPC error passes through and fails the test.
    auto error = [&](const std::string& method, const std::vector<UniValue>& args, bool unauthenticated,
                     const std::string& uri = "") -> std::pair<int, std::string> {
        try {
            run(method, args, unauthenticated, uri);
        } catch (const UniValue& e) {
            return {e["code"].get_int(), e["message"].get_str()};
        }
        return {0, ""};
    };

    // A check runs once with credentials and once without, and has to assert both outcomes. The
    // rows share m_state, so a check that changes it has to put it back.
    struct Row {
        const char* name;
        std::function<void(bool unauthenticated)> check;
    };
    const std::vector<Row> rows = {
        {"signrawtransaction signs with the wallet's keys",
         [&](bool u) { EXPECT_EQ(run("signrawtransaction", {UniValue(hex)}, u)["complete"].get_bool(), !u); }},
        {"validateaddress shows ownership, the key, the label and its birth",
         [&](bool u) {
             const UniValue r = run("validateaddress", {UniValue(address)}, u);
             EXPECT_TRUE(r["isvalid"].get_bool());
             EXPECT_EQ(r["ismine"].get_bool(), !u);
             // Presence is tested and not value: without credentials a field must be missing,
             // since even an empty one would tell that a wallet knows the address.
             for (const char* field : {"pubkey", "iscompressed", "account", "timestamp", "hdkeypath"}) {
                 EXPECT_EQ(r.exists(field), !u) << field;
             }
         }},
        {"createmultisig finds the public key of a wallet address",
         [&](bool u) {
             if (!u) {
                 EXPECT_TRUE(run("createmultisig", {UniValue(1), keys}, u).exists("redeemScript"));
                 return;
             }
             // With no wallet to look in, the address cannot become a public key, and the error is
             // the one a node without wallets gives.
             EXPECT_EQ(error("createmultisig", {UniValue(1), keys}, u),
                       std::make_pair(-32601, std::string("Method not found (wallet method is disabled because no "
                                                          "wallet is loaded)")));
         }},
        {"a wallet path names a loaded wallet",
         [&](bool u) {
             if (!u) {
                 EXPECT_TRUE(run("validateaddress", {UniValue(address)}, u, "/wallet/w")["ismine"].get_bool());
                 return;
             }
             // The path names a wallet outright, so the call is refused with -18 and does not
             // quietly run without one. The same path works in the branch above.
             EXPECT_EQ(error("validateaddress", {UniValue(address)}, u, "/wallet/w").first, -18);
         }},
        {"a locked wallet refuses to sign",
         [&](bool u) {
             m_state.encrypted = m_state.locked = true;
             if (!u) {
                 EXPECT_EQ(error("signrawtransaction", {UniValue(hex)}, u).first, -13);
             } else {
                 // Without credentials the result is just unsigned. An error of -13 here would
                 // reveal that a wallet is loaded and locked.
                 EXPECT_FALSE(run("signrawtransaction", {UniValue(hex)}, u)["complete"].get_bool());
             }
             // Unlocks again for the second run of this row and for the rows after it.
             m_state.encrypted = m_state.locked = false;
         }},
        {"help lists the wallet's commands",
         [&](bool u) {
             JSONRPCRequest req;
             req.unauthenticated = u;
             // Asked by name, the command gets the same answer as one that does not exist; the
             // list leaves it out as well.
             EXPECT_EQ(m_table.BuildHelp("", req).find("getbalance") != std::string::npos, !u);
             EXPECT_EQ(m_table.BuildHelp("getbalance", req),
                       u ? "help: unknown command: getbalance" : "getbalance\n\nRequires wallet passphrase");
         }},
    };
    for (const Row& row : rows) {
        // The run with credentials comes first and shows that the wallet would answer. Without it,
        // a row could pass in the second run merely because its set-up was broken.
        for (const bool unauthenticated : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (unauthenticated ? ", without credentials" : ", with credentials"));
            // Runs with credentials raise the count, so it is compared across this one run and not
            // with zero.
            const int locksBefore = m_state.locks;
            row.check(unauthenticated);
            if (unauthenticated) {
                EXPECT_EQ(m_state.locks, locksBefore) << "the wallet was reached";
            }
        }
    }
    // The argument store outlives the test, so the createmultisig setting is not left in force for
    // later ones.
    g_argStore.OverrideArg("-deprecatedrpc", "");
}

} // namespace
