// bumpfee on a wallet behind the command table, over a regtest chain and
// the node's pool: the replacement and its marks, the total-fee bounds,
// the options, dust change, a key-value output that is never change, and
// a replacement the pool refuses.
#include <rpcwallet/feebump.h>

#include <consensus/validation.h>
#include <policy/txmempool.h>
#include <validation/admission.h>
#include <rpc/protocol.h>
#include <script/script.h>
#include <script/standard.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "rpcwallet/reloaded_wallet.h"
#include "rpcwallet/rpcwallet_fixture.h"

namespace {

using rpcwallet_test::RpcFailure;

constexpr CAmount COIN_UNIT = 100000000;

// An amount written by FormatAmount ("0.00012345") in pennik.
CAmount PennikOf(const std::string& text)
{
    const size_t dot = text.find('.');
    std::string fraction = text.substr(dot + 1);
    fraction.resize(8, '0');
    return std::stoll(text.substr(0, dot)) * COIN_UNIT + std::stoll(fraction);
}

// The first amount in a message, after the given text.
CAmount AmountAfter(const std::string& message, const std::string& before)
{
    const size_t start = message.find(before);
    EXPECT_NE(start, std::string::npos) << message;
    const size_t from = start + before.size();
    const size_t end = message.find_first_not_of("0123456789.", from);
    return PennikOf(message.substr(from, end - from));
}

class FeeBumpTest : public rpcwallet_test::RpcWalletTest
{
protected:
    void SetUp() override
    {
        RpcWalletTest::SetUp();
        GlobalAdmissionSettings().replacementEnabled = true; // as "-mempoolreplacement" gives by default
        FundWallet(2);
        std::vector<COutput> coins;
        m_wallet->CollectAvailableCoins(coins);
        ASSERT_EQ(coins.size(), 2u);
        for (const COutput& coin : coins) {
            m_coins.emplace_back(coin.walletTx->GetHash(), static_cast<uint32_t>(coin.outputIndex));
            m_coinValue = coin.walletTx->tx->vout[coin.outputIndex].nValue;
        }
    }

    // A script of nobody's.
    static CScript Elsewhere()
    {
        CKeyID id;
        for (int i = 0; i < 20; ++i) id.begin()[i] = static_cast<unsigned char>(0x40 + i);
        return BuildDestinationScript(id);
    }

    // Spends the funding coin: `change` to a key of the wallet, the rest
    // less `fee` to somebody else (first), then the extra outputs; signed
    // and committed to the wallet and the pool.
    uint256 Pay(CAmount change, CAmount fee, uint32_t sequence = 0, const std::vector<CTxOut>& extra = {},
                int32_t version = 2, size_t coin = 0)
    {
        CMutableTransaction mtx;
        mtx.nVersion = version;
        mtx.vin.emplace_back(m_coins.at(coin), CScript(), sequence);
        CAmount extraValue = 0;
        for (const CTxOut& out : extra) extraValue += out.nValue;
        mtx.vout.emplace_back(m_coinValue - change - fee - extraValue, Elsewhere());
        if (change > 0) mtx.vout.emplace_back(change, NewScript(true));
        for (const CTxOut& out : extra) mtx.vout.push_back(out);
        {
            WalletCommandLockForTest lock(*m_wallet);
            EXPECT_TRUE(m_wallet->SignWalletTx(mtx));
        }
        CWalletTx wtx(m_wallet.get(), MakeTransactionHandle(std::move(mtx)));
        CReserveKey noKey(m_wallet.get());
        CValidationState state;
        EXPECT_TRUE(m_wallet->CommitTransaction(wtx, noKey, nullptr, state));
        return wtx.GetHash();
    }

    struct WalletCommandLockForTest {
        explicit WalletCommandLockForTest(CWallet& w) : chain(cs_main), wallet(w.cs_walletState) {}
        std::lock_guard<std::recursive_mutex> chain;
        std::lock_guard<WalletStateMutex> wallet;
    };

    std::map<std::string, std::string> MarksOf(const uint256& txid)
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        const CWalletTx* wtx = m_wallet->LookupWalletTx(txid);
        EXPECT_NE(wtx, nullptr);
        return wtx ? wtx->mapValue : std::map<std::string, std::string>();
    }

    CTransactionHandle TxOf(const uint256& txid)
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        const CWalletTx* wtx = m_wallet->LookupWalletTx(txid);
        return wtx ? wtx->tx : nullptr;
    }

    bool InPool(const uint256& txid)
    {
        std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
        return mempool.Exists(txid);
    }

    static UniValue Options(const std::string& json)
    {
        UniValue value;
        EXPECT_TRUE(value.read(json)) << json;
        return value;
    }

    // Two coinbases of the same value.
    std::vector<COutPoint> m_coins;
    CAmount m_coinValue = 0;
};

TEST_F(FeeBumpTest, TheReplacementIsMarkedAndTheOriginalCannotBeBumpedAgain)
{
    const uint256 old = Pay(COIN_UNIT, 20000);
    ASSERT_TRUE(InPool(old));
    EXPECT_TRUE(FeeBumpCanBump(*m_wallet, old));

    const UniValue reply = Call("bumpfee", {old.HexText()});
    const uint256 bumped = uint256S(reply["txid"].get_str());
    EXPECT_NE(bumped, old);
    EXPECT_EQ(reply["origfee"].getValStr(), "0.00020000");
    EXPECT_GT(PennikOf(reply["fee"].getValStr()), 20000);
    EXPECT_TRUE(reply["errors"].empty()) << reply.write();

    EXPECT_EQ(MarksOf(bumped).at("replaces_txid"), old.HexText());
    EXPECT_EQ(MarksOf(old).at("replaced_by_txid"), bumped.HexText());
    EXPECT_TRUE(InPool(bumped));
    EXPECT_FALSE(InPool(old));
    EXPECT_FALSE(FeeBumpCanBump(*m_wallet, old));
    // The extra fee came out of the change alone; the payment is unchanged.
    const CTransactionHandle tx = TxOf(bumped);
    ASSERT_EQ(tx->vout.size(), 2u);
    EXPECT_EQ(tx->vout[0].nValue, m_coinValue - COIN_UNIT - 20000);
    EXPECT_EQ(tx->vout[1].nValue, COIN_UNIT - (PennikOf(reply["fee"].getValStr()) - 20000));

    const RpcFailure again = Fails("bumpfee", {old.HexText()});
    EXPECT_EQ(again.code, RPC_ERR_WALLET);
    EXPECT_EQ(again.message, "Cannot bump transaction " + old.HexText() + " which was already bumped by transaction " +
                                 bumped.HexText());
    // The replacement itself can be bumped.
    const UniValue second = Call("bumpfee", {bumped.HexText()});
    EXPECT_EQ(MarksOf(uint256S(second["txid"].get_str())).at("replaces_txid"), bumped.HexText());
}

TEST_F(FeeBumpTest, TotalFeeOnePennikBelowTheMinimumNamesIt)
{
    // A fee rate well above the wallet's minimum, so that only the bump rule binds.
    const uint256 old = Pay(COIN_UNIT, 200000);
    const RpcFailure low = Fails("bumpfee", {old.HexText(), Options(R"({"totalFee": 1})")});
    ASSERT_EQ(low.code, RPC_ERR_INVALID_PARAMETER) << low.message;
    const CAmount minimum = AmountAfter(low.message, "Insufficient totalFee, must be at least ");
    const CAmount oldPart = AmountAfter(low.message, "(oldFee ");
    const CAmount incrementalPart = AmountAfter(low.message, "+ incrementalFee ");
    EXPECT_EQ(minimum, oldPart + incrementalPart);
    EXPECT_GT(incrementalPart, 0);

    const RpcFailure below =
        Fails("bumpfee", {old.HexText(), Options("{\"totalFee\": " + std::to_string(minimum - 1) + "}")});
    EXPECT_EQ(below.code, RPC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(below.message, low.message);

    // At the minimum the bumper's check passes. The pool may still want one
    // pennik more (the old rate is rounded down, so its part of the minimum
    // can fall a pennik short of the old fee); that refusal is the commit's.
    UniValue bumped;
    const auto bumpWith = [&](CAmount fee) {
        return rpcwallet_test::ErrorOf([&] {
            bumped = Call("bumpfee", {old.HexText(), Options("{\"totalFee\": " + std::to_string(fee) + "}")});
        });
    };
    CAmount paid = minimum;
    const RpcFailure at = bumpWith(paid);
    if (at.code != 1) {
        EXPECT_EQ(at.code, RPC_ERR_WALLET) << at.message;
        EXPECT_EQ(at.message.rfind("Error: The transaction was rejected: insufficient fee", 0), 0u) << at.message;
        ++paid;
        const RpcFailure next = bumpWith(paid);
        ASSERT_EQ(next.code, 1) << next.message;
    }
    EXPECT_EQ(PennikOf(bumped["fee"].getValStr()), paid);
}

TEST_F(FeeBumpTest, OptionChecksInTheirOrder)
{
    const uint256 old = Pay(COIN_UNIT, 20000);
    const std::string id = old.HexText();
    struct Case {
        std::string options;
        int code;
        std::string prefix;
    };
    const std::vector<Case> cases = {
        {R"({"totalFee": 0})", RPC_ERR_INVALID_PARAMETER, "Invalid totalFee 0.00 (must be greater than 0)"},
        {R"({"totalFee": -5})", RPC_ERR_INVALID_PARAMETER, "Invalid totalFee -0.00000005 (must be greater than 0)"},
        // Both given: refused before either is read, even out of range.
        {R"({"confTarget": 0, "totalFee": 0})", RPC_ERR_INVALID_PARAMETER,
         "confTarget and totalFee options should not both be set."},
        {R"({"confTarget": 0})", RPC_ERR_INVALID_PARAMETER, "Invalid conf_target, must be between 1 - "},
        {R"({"estimate_mode": "FAST"})", RPC_ERR_INVALID_PARAMETER, "Invalid estimate_mode parameter"},
        {R"({"totalfee": 5000})", RPC_ERR_TYPE, "Unexpected key totalfee"},
        {R"({"replaceable": 1})", RPC_ERR_TYPE, "Expected type bool for replaceable"},
        {R"({"totalFee": 5000.5})", RPC_ERR_MISC, ""},
    };
    for (const Case& c : cases) {
        const RpcFailure failure = Fails("bumpfee", {id, Options(c.options)});
        EXPECT_EQ(failure.code == 0 ? RPC_ERR_MISC : failure.code, c.code) << c.options << ": " << failure.message;
        EXPECT_EQ(failure.message.rfind(c.prefix, 0), 0u) << c.options << ": " << failure.message;
    }
    EXPECT_EQ(Fails("bumpfee", {id, UniValue()}).code, RPC_ERR_TYPE);
    EXPECT_EQ(Fails("bumpfee", {5}).code, RPC_ERR_TYPE);
    const RpcFailure unknown = Fails("bumpfee", {uint256S("ab").HexText()});
    EXPECT_EQ(unknown.code, RPC_ERR_INVALID_ADDRESS_OR_KEY);
    EXPECT_EQ(unknown.message, "Invalid or non-wallet transaction id");
    // Nothing was replaced on the way.
    EXPECT_EQ(MarksOf(old).count("replaced_by_txid"), 0u);
}

TEST_F(FeeBumpTest, NotReplaceableAfterReplaceableFalse)
{
    const uint256 final = Pay(COIN_UNIT, 20000, 0xfffffffe);
    const RpcFailure refused = Fails("bumpfee", {final.HexText()});
    EXPECT_EQ(refused.code, RPC_ERR_WALLET);
    EXPECT_EQ(refused.message, "Transaction is not BIP 125 replaceable");
    EXPECT_FALSE(FeeBumpCanBump(*m_wallet, final));
}

TEST_F(FeeBumpTest, ReplaceableFalseRaisesOnlyLowSequences)
{
    const uint256 old = Pay(COIN_UNIT, 20000, 0xfffffffd);
    const UniValue reply = Call("bumpfee", {old.HexText(), Options(R"({"replaceable": false})")});
    const CTransactionHandle tx = TxOf(uint256S(reply["txid"].get_str()));
    ASSERT_EQ(tx->vin.size(), 1u);
    EXPECT_EQ(tx->vin[0].nSequence, 0xfffffffeu);
}

TEST_F(FeeBumpTest, DustChangeIsRemovedIntoTheFee)
{
    // The extra fee of a bump of this shape, learnt on the first coin.
    const uint256 probe = Pay(COIN_UNIT, 40000);
    std::vector<std::string> messages;
    CAmount oldFee = 0;
    CAmount newFee = 0;
    CMutableTransaction unused;
    CCoinControlOptions coinControl;
    coinControl.signalReplaceable = true;
    ASSERT_EQ(FeeBumpBuildReplacement(*m_wallet, probe, coinControl, 0, messages, oldFee, newFee, unused),
              FeeBumpStatus::Ok);
    // A change that the bump leaves positive and below the dust threshold (546 pennik here).
    const CAmount change = newFee - oldFee + 300;
    const uint256 old = Pay(change, 40000, 0, {}, 2, 1);
    const UniValue reply = Call("bumpfee", {old.HexText()});
    const CTransactionHandle tx = TxOf(uint256S(reply["txid"].get_str()));
    ASSERT_EQ(tx->vout.size(), 1u);
    EXPECT_EQ(PennikOf(reply["fee"].getValStr()) - PennikOf(reply["origfee"].getValStr()), change);
}

TEST_F(FeeBumpTest, ChangeTooSmallForTheDelta)
{
    const uint256 old = Pay(300, 40000);
    const RpcFailure failure = Fails("bumpfee", {old.HexText()});
    EXPECT_EQ(failure.code, RPC_ERR_WALLET);
    EXPECT_EQ(failure.message, "Change output is too small to bump the fee");
}

TEST_F(FeeBumpTest, AKeyValueOutputIsNeverChange)
{
    // The wallet's key-value output pays a key of its own outside the
    // address book, as change does; its value is the operation's.
    std::vector<unsigned char> ns(21, 0x11);
    const CScript operation = CYeltScript::BuildPut(NewScript(true), ns, {'k'}, {'v'});
    const uint256 old = Pay(0, 40000, 0, {CTxOut(1000000, operation)}, YELT_TX_VERSION);
    const RpcFailure failure = Fails("bumpfee", {old.HexText()});
    EXPECT_EQ(failure.code, RPC_ERR_WALLET);
    EXPECT_EQ(failure.message, "Transaction does not have a change output");
}

TEST_F(FeeBumpTest, TwoChangeOutputs)
{
    const uint256 old = Pay(COIN_UNIT, 20000, 0, {CTxOut(COIN_UNIT, NewScript(true))});
    const RpcFailure failure = Fails("bumpfee", {old.HexText()});
    EXPECT_EQ(failure.code, RPC_ERR_WALLET);
    EXPECT_EQ(failure.message, "Transaction has multiple change outputs");
}

// A replacement the pool refuses (here the original's fee counts as far
// higher) is no bump: the command fails with the pool's reason, the copy
// stays in the wallet abandoned, the original unmarked, pooled and still
// bumpable. Bumping the original again, or the abandoned copy, fails the
// same way, and the balances count the original's payment once.
TEST_F(FeeBumpTest, ARefusedReplacementIsAnErrorAndLeavesTheOriginalBumpable)
{
    const uint256 old = Pay(COIN_UNIT, 20000);
    mempool.PrioritiseTransaction(old, 10 * COIN_UNIT);
    const auto balances = [&] {
        return Call("getbalance", {UniValue("*"), UniValue(0)}).write() + Call("listaccounts", {UniValue(0)}).write();
    };
    const std::string before = balances();
    // The wallet's copies that replace txid.
    const auto replacements = [&](const uint256& txid) {
        std::vector<uint256> found;
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        for (const auto& entry : m_wallet->mapWallet) {
            const auto mark = entry.second.mapValue.find("replaces_txid");
            if (mark != entry.second.mapValue.end() && mark->second == txid.HexText()) found.push_back(entry.first);
        }
        return found;
    };

    const RpcFailure refused = Fails("bumpfee", {old.HexText()});
    EXPECT_EQ(refused.code, RPC_ERR_WALLET);
    EXPECT_EQ(refused.message.rfind("Error: The transaction was rejected: ", 0), 0u) << refused.message;
    const std::vector<uint256> copies = replacements(old);
    ASSERT_EQ(copies.size(), 1u);
    const uint256 bumped = copies.front();
    EXPECT_TRUE(InPool(old));
    EXPECT_FALSE(InPool(bumped));
    EXPECT_EQ(MarksOf(old).count("replaced_by_txid"), 0u);
    EXPECT_TRUE(FeeBumpCanBump(*m_wallet, old));
    EXPECT_EQ(balances(), before);

    for (const uint256& txid : {old, bumped}) {
        SCOPED_TRACE(txid == old ? "the original again" : "the abandoned copy");
        const RpcFailure again = Fails("bumpfee", {txid.HexText()});
        EXPECT_EQ(again.code, RPC_ERR_WALLET);
        EXPECT_EQ(again.message.rfind("Error: The transaction was rejected: ", 0), 0u) << again.message;
        EXPECT_EQ(MarksOf(txid).count("replaced_by_txid"), 0u);
        EXPECT_EQ(balances(), before);
    }
    EXPECT_TRUE(InPool(old));
    const std::vector<uint256> ofCopy = replacements(bumped);
    EXPECT_EQ(ofCopy.size(), 1u);
    EXPECT_EQ(replacements(old), copies); // bumped again, the original gives the same copy
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    for (const uint256& txid : {bumped, ofCopy.empty() ? bumped : ofCopy.front()}) {
        EXPECT_TRUE(m_wallet->LookupWalletTx(txid)->IsAbandoned());
    }
}

TEST_F(FeeBumpTest, ARejectedReplacementTheFileWillNotAbandonAnswersTheFileError)
{
    const uint256 old = Pay(COIN_UNIT, 20000);
    mempool.PrioritiseTransaction(old, 10 * COIN_UNIT);
    const auto copyOf = [](const CWallet& wallet, const uint256& txid) -> const CWalletTx* {
        for (const auto& entry : wallet.mapWallet) {
            const auto mark = entry.second.mapValue.find("replaces_txid");
            if (mark != entry.second.mapValue.end() && mark->second == txid.HexText()) return &entry.second;
        }
        return nullptr;
    };
    // The file takes the replacement's own writes, one more at each round,
    // and refuses all after them: the round whose replacement is stored has
    // its abandonment refused.
    RpcFailure refused;
    for (int64_t allowed = 0;; ++allowed) {
        ASSERT_LT(allowed, 10) << "the replacement was never stored";
        m_wallet->pwalletdbFile->TEST_FailWritesAfter(allowed);
        refused = Fails("bumpfee", {old.HexText()});
        m_wallet->pwalletdbFile->TEST_FailWritesAfter(-1);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        if (copyOf(*m_wallet, old) != nullptr) break;
    }
    EXPECT_EQ(refused.code, RPC_ERR_WALLET);
    EXPECT_EQ(refused.message, WalletFileNotWritten("wallet.dat").what());
    // Memory and the file alike: the copy is held and not abandoned.
    const std::unique_ptr<CWallet> again = rpcwallet_test::LoadAgain("wallet.dat");
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    const CWalletTx* held = copyOf(*m_wallet, old);
    const CWalletTx* stored = copyOf(*again, old);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetHash(), held->GetHash());
    EXPECT_FALSE(held->IsAbandoned());
    EXPECT_FALSE(stored->IsAbandoned());
}

TEST_F(FeeBumpTest, MinedTransactionsAreNotBumped)
{
    const uint256 old = Pay(COIN_UNIT, 20000);
    MinePool();
    const RpcFailure failure = Fails("bumpfee", {old.HexText()});
    EXPECT_EQ(failure.code, RPC_ERR_WALLET);
    EXPECT_EQ(failure.message, "Transaction has been mined, or is conflicted with a mined transaction");
}

TEST_F(FeeBumpTest, AbandonWhatThePoolDoesNotHold)
{
    const uint256 pooled = Pay(COIN_UNIT, 20000);
    const RpcFailure inPool = Fails("abandontransaction", {pooled.HexText()});
    EXPECT_EQ(inPool.code, RPC_ERR_INVALID_ADDRESS_OR_KEY);
    EXPECT_EQ(inPool.message, "Transaction not eligible for abandonment");

    // Stored but never offered to the pool: it can be given up, twice.
    m_wallet->fBroadcastEnabled = false;
    const uint256 kept = Pay(COIN_UNIT, 20000, 0, {}, 2, 1);
    m_wallet->fBroadcastEnabled = true;
    ASSERT_FALSE(InPool(kept));
    EXPECT_TRUE(Call("abandontransaction", {kept.HexText()}).isNull());
    EXPECT_TRUE(Call("abandontransaction", {kept.HexText()}).isNull());
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    EXPECT_TRUE(m_wallet->LookupWalletTx(kept)->IsAbandoned());
}

TEST_F(FeeBumpTest, AbandonChecksItsArgumentThenTheWalletsRefusal)
{
    const uint256 pooled = Pay(COIN_UNIT, 20000);
    m_wallet->fBroadcastEnabled = false;
    const uint256 kept = Pay(COIN_UNIT, 20000, 0, {}, 2, 1);
    m_wallet->fBroadcastEnabled = true;
    EXPECT_TRUE(Call("abandontransaction", {kept.HexText()}).isNull());
    // Abandoned, and then taken by the pool before its notice reached the
    // wallet: it stays refused while the pool holds it, abandoned or not.
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        CWalletTx& wtx = m_wallet->mapWallet.at(kept);
        ASSERT_TRUE(wtx.IsAbandoned());
        wtx.fIsInMempool = true;
    }
    struct Case {
        UniValue txid;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {UniValue(5), RPC_ERR_MISC, "JSON value is not a string as expected"},
        {UniValue(uint256S("01").HexText()), RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id"},
        {UniValue(pooled.HexText()), RPC_ERR_INVALID_ADDRESS_OR_KEY, "Transaction not eligible for abandonment"},
        {UniValue(kept.HexText()), RPC_ERR_INVALID_ADDRESS_OR_KEY, "Transaction not eligible for abandonment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.txid.write());
        const RpcFailure failure = Fails("abandontransaction", {c.txid});
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.message, c.message);
    }
    // Out of the pool again, the abandoned one is accepted once more without change.
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        m_wallet->mapWallet.at(kept).fIsInMempool = false;
    }
    EXPECT_TRUE(Call("abandontransaction", {kept.HexText()}).isNull());
}

TEST_F(FeeBumpTest, ResendOffersTheUnconfirmedOnes)
{
    // Not a bump, but the fixture's payments serve: what is pooled and unconfirmed is relayed again.
    const uint256 first = Pay(COIN_UNIT, 20000);
    const UniValue relayed = Call("resendwallettransactions", {});
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].get_str(), first.HexText());
    MinePool();
    EXPECT_EQ(Call("resendwallettransactions", {}).write(), "[]");
}

} // namespace
