// The payment commands on a wallet behind the command table, over a regtest
// chain and the node's pool: what each sends and stores, the order of its
// checks, the fee text, the money range of sums, the missing connection
// manager, a pool refusal, and SendScriptPayment's previous output.
#include <rpcwallet/payments.h>

#include <consensus/address_text.h>
#include <net/connman.h>
#include <policy/txmempool.h>
#include <rpc/protocol.h>
#include <script/key.h>
#include <script/standard.h>
#include <util/args.h>
#include <util/strencodings.h>
#include <validation/admission.h>
#include <wallet/coincontrol.h>
#include <wallet/wallettx.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rpcwallet/rpcwallet_fixture.h"

namespace {

using rpcwallet_test::ErrorOf;
using rpcwallet_test::RpcFailure;
using rpcwallet_test::RpcWalletTest;

// An address no wallet of the test owns.
std::string ForeignAddress(unsigned char seed)
{
    std::vector<unsigned char> secret(32, seed);
    CKey key;
    key.Set(secret.begin(), secret.end(), true);
    return FormatAddress(key.DerivePubKey().GetKeyId());
}

class Payments : public RpcWalletTest
{
protected:
    void SetUp() override
    {
        RpcWalletTest::SetUp();
        payee = ForeignAddress(0x21);
        other = ForeignAddress(0x22);
    }
    bool InPool(const uint256& txid)
    {
        std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
        return mempool.Exists(txid);
    }
    const CWalletTx* Stored(const std::string& txidHex) { return m_wallet->LookupWalletTx(uint256S(txidHex)); }
    size_t WalletSize()
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        return m_wallet->mapWallet.size();
    }
    // The value paid to address by the wallet transaction.
    CAmount PaidTo(const CWalletTx& wtx, const std::string& address)
    {
        const CScript script = BuildDestinationScript(ParseAddress(address));
        CAmount paid = 0;
        for (const CTxOut& out : wtx.tx->vout) paid += out.scriptPubKey == script ? out.nValue : 0;
        return paid;
    }
    std::string payee;
    std::string other;
};

TEST_F(Payments, SendToAddressPaysAndKeepsItsNotes)
{
    FundWallet();
    const std::string txid = Call("sendtoaddress", {payee, "1.5", "rent", "landlord"}).get_str();
    EXPECT_TRUE(InPool(uint256S(txid)));
    const CWalletTx* wtx = Stored(txid);
    ASSERT_NE(wtx, nullptr);
    EXPECT_EQ(PaidTo(*wtx, payee), 150000000);
    EXPECT_EQ(wtx->mapValue.at("comment"), "rent");
    EXPECT_EQ(wtx->mapValue.at("to"), "landlord");

    // Empty notes are not stored; the fee comes out of the amount when asked.
    const std::string second = Call("sendtoaddress", {payee, 1, "", "", true}).get_str();
    const CWalletTx* wtx2 = Stored(second);
    ASSERT_NE(wtx2, nullptr);
    EXPECT_EQ(wtx2->mapValue.count("comment"), 0u);
    EXPECT_EQ(wtx2->mapValue.count("to"), 0u);
    EXPECT_LT(PaidTo(*wtx2, payee), COIN);
    EXPECT_GT(PaidTo(*wtx2, payee), COIN - COIN / 100);

    // By name, with the row's names; a name outside the row is refused.
    UniValue named(UniValue::VOBJ);
    named.pushKV("address", payee);
    named.pushKV("amount", 0.25);
    named.pushKV("replaceable", true);
    EXPECT_TRUE(InPool(uint256S(CallNamed("sendtoaddress", named).get_str())));
    named.pushKV("fee", 1);
    EXPECT_EQ(ErrorOf([&] { CallNamed("sendtoaddress", named); }).code, RPC_ERR_INVALID_PARAMETER);
}

TEST_F(Payments, SendToAddressChecksInOrder)
{
    FundWallet();
    struct Case {
        std::vector<UniValue> params;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{"nope", 0, 1, 1, 1, 1, 0, "BAD"}, RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid address"},
        {{payee, 0, "", "", false, false, 0}, RPC_ERR_TYPE, "Invalid amount for send"},
        {{payee, -1}, RPC_ERR_TYPE, "Amount out of range"},
        {{payee, "1.123456789"}, RPC_ERR_TYPE, "Invalid amount"},
        {{payee, 1, "", "", false, false, 0, "BAD"}, RPC_ERR_INVALID_PARAMETER, "Invalid conf_target, must be between 1 - "},
        {{payee, 1, "", "", false, false, 2, "economical"}, RPC_ERR_INVALID_PARAMETER, "Invalid estimate_mode parameter"},
        {{payee, 51}, RPC_ERR_INSUFFICIENT_FUNDS, "Insufficient funds"},
        {{payee, 1, 5}, RPC_ERR_MISC, "JSON value is not a string as expected"},
        {{payee}, RPC_ERR_MISC, "sendtoaddress \"address\" amount"},
        {{payee, 1, "", "", false, false, 2, "UNSET", 9}, RPC_ERR_MISC, "sendtoaddress \"address\" amount"},
    };
    const size_t before = WalletSize();
    for (const Case& c : cases) {
        const RpcFailure failure = Fails("sendtoaddress", c.params);
        EXPECT_EQ(failure.code, c.code) << c.message;
        EXPECT_EQ(failure.message.rfind(c.message, 0), 0u) << failure.message;
    }
    EXPECT_EQ(WalletSize(), before); // nothing was sent
}

TEST_F(Payments, FeeTextWhenTheFeeMakesItTooMuch)
{
    FundWallet();
    // All but one pennik of the 50 coins: the fee does not fit.
    const RpcFailure tooMuch = Fails("sendtoaddress", {payee, "49.99999999"});
    EXPECT_EQ(tooMuch.code, RPC_ERR_WALLET);
    const std::string prefix = "Error: This transaction requires a transaction fee of at least ";
    ASSERT_EQ(tooMuch.message.rfind(prefix, 0), 0u) << tooMuch.message;
    CAmount fee = 0;
    ASSERT_TRUE(ParseAmount(tooMuch.message.substr(prefix.size()), fee)) << tooMuch.message;
    EXPECT_GT(fee, 0);
    EXPECT_LT(fee, COIN / 100);
    // Taking the fee out of an amount too small for it: the wallet core's own text.
    const RpcFailure tiny = Fails("sendtoaddress", {payee, "0.00000100", "", "", true});
    EXPECT_EQ(tiny.code, RPC_ERR_WALLET);
    EXPECT_EQ(tiny.message.find(prefix), std::string::npos) << tiny.message;
    EXPECT_FALSE(tiny.message.empty());
}

TEST_F(Payments, SendManyAndItsAddresses)
{
    FundWallet();
    UniValue amounts(UniValue::VOBJ);
    amounts.pushKV(payee, "0.5");
    amounts.pushKV(other, 0.25);
    // A subtract entry that is not among the addresses changes nothing.
    UniValue subtract(UniValue::VARR);
    subtract.push_back(ForeignAddress(0x23));
    const std::string txid = Call("sendmany", {"", amounts, 1, "both", subtract}).get_str();
    const CWalletTx* wtx = Stored(txid);
    ASSERT_NE(wtx, nullptr);
    EXPECT_EQ(PaidTo(*wtx, payee), 50000000);
    EXPECT_EQ(PaidTo(*wtx, other), 25000000);
    EXPECT_EQ(wtx->mapValue.at("comment"), "both");
    EXPECT_TRUE(InPool(wtx->GetHash()));

    // Two keys naming one destination: the second is refused.
    const CTxDestination dest = ParseAddress(payee);
    const std::string witness = FormatAddress(WitnessV0KeyHash(std::get<CKeyID>(dest)));
    std::string upper = witness;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    UniValue twice(UniValue::VOBJ);
    twice.pushKV(witness, 0.1);
    twice.pushKV(upper, 0.1);
    const RpcFailure duplicate = Fails("sendmany", {"", twice});
    EXPECT_EQ(duplicate.code, RPC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(duplicate.message, "Invalid parameter, duplicated address: " + upper);

    // Each amount lies in the money range, their sum does not: refused before the balance is looked at.
    UniValue huge(UniValue::VOBJ);
    huge.pushKV(payee, "1000000000");
    huge.pushKV(other, "1000000000");
    const RpcFailure range = Fails("sendmany", {"", huge});
    EXPECT_EQ(range.code, RPC_ERR_TYPE);
    EXPECT_EQ(range.message, "Amount out of range");

    struct Case {
        std::vector<UniValue> params;
        int code;
        std::string message;
    };
    UniValue bad(UniValue::VOBJ);
    bad.pushKV("nope", 1);
    UniValue zero(UniValue::VOBJ);
    zero.pushKV(payee, 0);
    UniValue much(UniValue::VOBJ);
    much.pushKV(payee, 60);
    const std::vector<Case> cases = {
        {{"*", bad}, RPC_ERR_INVALID_ACCOUNT_NAME, "Invalid account name"},
        {{"", bad, 1, "", UniValue(UniValue::VARR), false, 0}, RPC_ERR_INVALID_PARAMETER,
         "Invalid conf_target, must be between 1 - "},
        {{"", bad}, RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address: nope"},
        {{"", zero}, RPC_ERR_TYPE, "Invalid amount for send"},
        {{"", much}, RPC_ERR_INSUFFICIENT_FUNDS, "Account has insufficient funds"},
        {{"", amounts, 1000}, RPC_ERR_INSUFFICIENT_FUNDS, "Account has insufficient funds"},
        {{"", "not an object"}, RPC_ERR_MISC, "JSON value is not an object as expected"},
    };
    for (const Case& c : cases) {
        const RpcFailure failure = Fails("sendmany", c.params);
        EXPECT_EQ(failure.code, c.code) << c.message;
        EXPECT_EQ(failure.message.rfind(c.message, 0), 0u) << failure.message;
    }
}

TEST_F(Payments, TransferInPennik)
{
    FundWallet();
    UniValue destinations(UniValue::VARR);
    UniValue one(UniValue::VOBJ);
    one.pushKV("address", payee);
    one.pushKV("amount", 1000000);
    destinations.push_back(one);
    const UniValue reply = Call("transfer", {destinations});
    ASSERT_TRUE(reply.isObject());
    const std::vector<std::string> members = {"amount", "fee", "multisig_txset", "tx_blob",
                                              "tx_hash", "tx_key", "tx_metadata", "unsigned_txset"};
    EXPECT_EQ(reply.getKeys(), members);
    EXPECT_EQ(reply["amount"].get_int64(), 1000000);
    const CWalletTx* wtx = Stored(reply["tx_hash"].get_str());
    ASSERT_NE(wtx, nullptr);
    EXPECT_EQ(PaidTo(*wtx, payee), 1000000);
    // The fee is what the transaction pays: inputs less outputs.
    CAmount out = 0;
    for (const CTxOut& o : wtx->tx->vout) out += o.nValue;
    EXPECT_EQ(reply["fee"].get_int64(), 50 * COIN - out);

    // Named: only "destinations" is read, "priority" and the rest are accepted.
    UniValue named(UniValue::VOBJ);
    named.pushKV("destinations", destinations);
    named.pushKV("priority", 3);
    named.pushKV("get_tx_key", true);
    EXPECT_EQ(CallNamed("transfer", named)["amount"].get_int64(), 1000000);

    auto entry = [](const UniValue& address, const UniValue& amount) {
        UniValue e(UniValue::VOBJ);
        if (!address.isNull()) e.pushKV("address", address);
        if (!amount.isNull()) e.pushKV("amount", amount);
        UniValue list(UniValue::VARR);
        list.push_back(e);
        return list;
    };
    UniValue pair(UniValue::VARR);
    pair.push_back(entry(payee, MAX_AMOUNT)[0]);
    pair.push_back(entry(other, MAX_AMOUNT)[0]);
    struct Case {
        std::vector<UniValue> params;
        int code;
        std::string message;
    };
    std::vector<UniValue> thirteen = {destinations};
    for (int i = 0; i < 12; ++i) thirteen.push_back(i);
    const std::vector<Case> cases = {
        {{entry(UniValue(), 1)}, RPC_ERR_INVALID_PARAMETER, "Invalid parameter, missing address: "},
        {{entry("nope", "x")}, RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address: nope"},
        {{entry(payee, "1000000")}, RPC_ERR_MISC, "Amount is not a number or string"},
        {{entry(payee, UniValue())}, RPC_ERR_MISC, "Amount is not a number or string"},
        {{entry(payee, -1)}, RPC_ERR_MISC, "Amount out of range"},
        {{entry(payee, MAX_AMOUNT + 1)}, RPC_ERR_MISC, "Amount out of range"},
        {{entry(payee, 1.5)}, RPC_ERR_MISC, "JSON integer out of range"},
        {{entry(payee, 0)}, RPC_ERR_TYPE, "Invalid amount for send"},
        {{pair}, RPC_ERR_TYPE, "Amount out of range"}, // the sum leaves the range
        {{entry(payee, 60 * COIN)}, RPC_ERR_INSUFFICIENT_FUNDS, "Account has insufficient funds"},
        {{"not an array"}, RPC_ERR_MISC, "JSON value is not an array as expected"},
        {thirteen, RPC_ERR_MISC, "transfer [{"},
    };
    for (const Case& c : cases) {
        const RpcFailure failure = Fails("transfer", c.params);
        EXPECT_EQ(failure.code, c.code) << c.message;
        EXPECT_EQ(failure.message.rfind(c.message, 0), 0u) << failure.message;
    }
    const RpcFailure missing = Fails("transfer", {entry(UniValue(), 1)});
    EXPECT_EQ(missing.message, "Invalid parameter, missing address: "); // nothing after the colon
}

TEST_F(Payments, SendFromAnAccount)
{
    FundWallet();
    struct Case {
        std::vector<UniValue> params;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{"*", "nope", 0}, RPC_ERR_INVALID_ACCOUNT_NAME, "Invalid account name"}, // before the address
        {{"", "nope", 0}, RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address"},
        {{"", payee, 0}, RPC_ERR_TYPE, "Invalid amount for send"},
        {{"savings", payee, 1}, RPC_ERR_INSUFFICIENT_FUNDS, "Account has insufficient funds"},
        {{"", payee, 1, 1000}, RPC_ERR_INSUFFICIENT_FUNDS, "Account has insufficient funds"},
    };
    for (const Case& c : cases) {
        const RpcFailure failure = Fails("sendfrom", c.params);
        EXPECT_EQ(failure.code, c.code) << c.message;
        EXPECT_EQ(failure.message, c.message);
    }
    const std::string txid = Call("sendfrom", {"", payee, 2, 1, "from the default account"}).get_str();
    const CWalletTx* wtx = Stored(txid);
    ASSERT_NE(wtx, nullptr);
    EXPECT_EQ(wtx->strSourceAccount, "");
    EXPECT_EQ(PaidTo(*wtx, payee), 2 * COIN);
    EXPECT_EQ(wtx->mapValue.at("comment"), "from the default account");
}

TEST_F(Payments, WithoutAConnectionManager)
{
    FundWallet();
    g_connman.reset();
    UniValue bad(UniValue::VOBJ);
    bad.pushKV("nope", 0);
    // sendmany and transfer look first, before any argument.
    EXPECT_EQ(Fails("sendmany", {"*", bad}).code, RPC_ERR_P2P_DISABLED);
    EXPECT_EQ(Fails("transfer", {UniValue(UniValue::VARR)}).code, RPC_ERR_P2P_DISABLED);
    // sendtoaddress and sendfrom report their arguments and the funds first.
    EXPECT_EQ(Fails("sendtoaddress", {"nope", 1}).code, RPC_ERR_INVALID_ADDRESS_OR_KEY);
    EXPECT_EQ(Fails("sendtoaddress", {payee, 60}).code, RPC_ERR_INSUFFICIENT_FUNDS);
    const RpcFailure noPeers = Fails("sendtoaddress", {payee, 1});
    EXPECT_EQ(noPeers.code, RPC_ERR_P2P_DISABLED);
    EXPECT_EQ(noPeers.message, "Error: Peer-to-peer functionality missing or disabled");
    EXPECT_EQ(Fails("sendfrom", {"", payee, 1}).code, RPC_ERR_P2P_DISABLED);
    // Without broadcasting the manager is not needed: stored, not offered to the pool.
    m_wallet->fBroadcastEnabled = false;
    const std::string txid = Call("sendtoaddress", {payee, 1}).get_str();
    EXPECT_NE(Stored(txid), nullptr);
    EXPECT_FALSE(InPool(uint256S(txid)));
}

TEST_F(Payments, APoolRefusalStillRepliesTheTxid)
{
    FundWallet();
    const std::string first = Call("sendtoaddress", {payee, 1}).get_str();
    ASSERT_TRUE(InPool(uint256S(first)));
    // The only coin left is the first's change: a second payment would make a chain the pool refuses.
    GlobalAdmissionSettings().ancestorCount = 1;
    const std::string second = Call("sendtoaddress", {payee, 1}).get_str();
    const CWalletTx* wtx = Stored(second);
    ASSERT_NE(wtx, nullptr);
    EXPECT_FALSE(InPool(wtx->GetHash()));
    EXPECT_NE(Log().find("CommitTransaction(): Transaction cannot be broadcast immediately, too-long-mempool-chain"),
              std::string::npos)
        << Log();
}

// Where the only coins left wait on an unconfirmed chain the pool's limits
// take no child of (a limit of 1 here; 25 by default), a payment is
// refused before anything is stored or offered: -6 "Transaction has too
// long of a mempool chain" from sendtoaddress, sendmany and the script
// payment of the key-value commands alike.
TEST_F(Payments, ALongPoolChainIsRefusedAndNothingKept)
{
    FundWallet();
    const std::string first = Call("sendtoaddress", {payee, 1}).get_str();
    ASSERT_TRUE(InPool(uint256S(first)));
    // The node sets the pool's limits from the same options.
    GlobalAdmissionSettings().ancestorCount = 1;
    g_argStore.OverrideArg("-limitancestorcount", "1");
    const size_t stored = WalletSize();
    const CAmount trusted = m_wallet->GetTrustedBalance();

    UniValue amounts(UniValue::VOBJ);
    amounts.pushKV(payee, 0.5);
    amounts.pushKV(other, 0.25);
    CWalletTx wtx;
    CCoinControlOptions options;
    std::vector<unsigned char> id;
    const CScript script = BuildDestinationScript(ParseAddress(other));
    const RpcFailure failures[] = {
        Fails("sendtoaddress", {payee, 1}),
        Fails("sendmany", {"", amounts}),
        ErrorOf([&] { SendScriptPayment(*m_wallet, script, std::nullopt, id, COIN, false, wtx, options); }),
    };
    for (const RpcFailure& failure : failures) {
        EXPECT_EQ(failure.code, RPC_ERR_INSUFFICIENT_FUNDS) << failure.message;
        EXPECT_EQ(failure.message, "Transaction has too long of a mempool chain");
    }
    EXPECT_EQ(WalletSize(), stored);
    EXPECT_EQ(m_wallet->GetTrustedBalance(), trusted);
    EXPECT_EQ(PoolTxids(), std::vector<uint256>{uint256S(first)});
}

TEST_F(Payments, SendScriptPaymentAndThePreviousOutput)
{
    FundWallet();
    CWalletTx wtx;
    CCoinControlOptions options;
    std::vector<unsigned char> id;
    const CScript script = BuildDestinationScript(ParseAddress(payee));
    // A previous output the wallet does not hold.
    const RpcFailure unknown = rpcwallet_test::ErrorOf([&] {
        SendScriptPayment(*m_wallet, script, COutPoint(uint256S("ab"), 0), id, COIN, false, wtx, options);
    });
    EXPECT_EQ(unknown.code, RPC_ERR_WALLET);
    EXPECT_EQ(unknown.message, "Input tx not found in wallet");
    // One of its outputs that carries no key-value operation.
    const std::string paid = Call("sendtoaddress", {payee, 1}).get_str();
    const RpcFailure plain = rpcwallet_test::ErrorOf([&] {
        SendScriptPayment(*m_wallet, script, COutPoint(uint256S(paid), 0), id, COIN, false, wtx, options);
    });
    EXPECT_EQ(plain.code, RPC_ERR_WALLET);
    EXPECT_TRUE(plain.message == "Input tx is not mine" || plain.message == "Input tx is not a yelt operation")
        << plain.message;
    const RpcFailure zero = rpcwallet_test::ErrorOf(
        [&] { SendScriptPayment(*m_wallet, script, std::nullopt, id, 0, false, wtx, options); });
    EXPECT_EQ(zero.code, RPC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(zero.message, "Invalid amount");
}

} // namespace
