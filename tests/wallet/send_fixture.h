// A wallet that sends on a regtest chain: the wallet chain fixture with the
// node's own pool wired to the chain and the hub (creation and commit use
// that pool), broadcasting on, and helpers that fund the wallet, create and
// commit transactions and read what they paid.
#ifndef YELT_TESTS_WALLET_SEND_FIXTURE_H
#define YELT_TESTS_WALLET_SEND_FIXTURE_H

#include <consensus/validation.h>
#include <policy/txfee_limit.h>
#include <policy/txmempool.h>
#include <script/script.h>
#include <util/args.h>
#include <util/utiltime.h>
#include <validation/admission.h>
#include <validation/chainpool.h>
#include <validation/validationinterface.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wallet/wallet_chain_fixture.h"

namespace wallet_test {

/** What one creation gave. */
struct Created {
    bool ok = false;
    std::string reason;
    CWalletTx wtx;
    CAmount fee = 0;
    int changePos = -1;
    std::vector<unsigned char> namespaceId;
};

class SendTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        InstallPoolChainHooks(mempool);
        AccessMainSignals().AttachToMempool(mempool);
        m_savedSettings = g_walletSettings;
        g_maxTxFee = DEFAULT_MAX_TX_FEE;
        m_wallet->fBroadcastEnabled = true;
    }

    void TearDown() override
    {
        Sync();
        AccessMainSignals().DetachFromMempool(mempool);
        {
            std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
            mempool.PendingYeltOps().Clear();
        }
        mempool.Clear();
        g_walletSettings = m_savedSettings;
        g_maxTxFee = DEFAULT_MAX_TX_FEE;
        SetMockedTime(0);
        WalletChainTest::TearDown();
    }

    /** Payments of each value to new wallet keys, in one mined transaction; their outpoints. */
    std::vector<COutPoint> Fund(const std::vector<CAmount>& values)
    {
        std::vector<std::pair<CScript, CAmount>> outs;
        for (CAmount value : values) outs.emplace_back(NewScript(), value);
        const CTransactionHandle tx = PayFrom(MatureAnyoneCoin(), outs);
        MineWith({tx});
        std::vector<COutPoint> points;
        for (uint32_t i = 0; i < values.size(); ++i) points.emplace_back(tx->GetHash(), i);
        return points;
    }

    /** Mines the transactions (witness spends among them) on the tip; waits for the wallet. */
    CBlockIndex* MineSends(std::vector<CTransactionHandle> txs)
    {
        chain_test::BlockSpec spec;
        spec.txs = std::move(txs);
        spec.witnessCommitment = true;
        spec.coinbaseWitness = std::vector<unsigned char>(32, 0);
        CBlockIndex* entry = Mine(Tip(), spec);
        Sync();
        return entry;
    }

    /** A script no wallet key pays. */
    static CScript Elsewhere(unsigned char tag = 0x51)
    {
        CScript script;
        script << OP_DUP << OP_HASH160;
        script.PushData(std::vector<unsigned char>(20, tag));
        script << OP_EQUALVERIFY << OP_CHECKSIG;
        return script;
    }

    Created Create(const std::vector<CSendRecipient>& recipients, const CCoinControlOptions& control = {},
                   const std::optional<COutPoint>& keyValueInput = std::nullopt, int changePos = -1,
                   bool sign = true, CReserveKey* reserve = nullptr)
    {
        Created c;
        c.changePos = changePos;
        CReserveKey own(m_wallet.get());
        CReserveKey& key = reserve != nullptr ? *reserve : own;
        c.ok = m_wallet->CreateWalletTransaction(recipients, keyValueInput, c.namespaceId, c.wtx, key, c.fee,
                                                 c.changePos, c.reason, control, sign);
        return c;
    }

    /** Creates and commits; the commit's result and its state. */
    bool Commit(Created& c, CReserveKey& reserve, CValidationState& state, CConnman* connman = nullptr)
    {
        const bool ok = m_wallet->CommitTransaction(c.wtx, reserve, connman, state);
        Sync();
        return ok;
    }

    /** Creates and commits a payment; its id (fails the test when either step fails). */
    uint256 Send(const std::vector<CSendRecipient>& recipients, const CCoinControlOptions& control = {},
                 const std::optional<COutPoint>& keyValueInput = std::nullopt,
                 std::vector<unsigned char>* namespaceId = nullptr)
    {
        CReserveKey reserve(m_wallet.get());
        Created c = Create(recipients, control, keyValueInput, -1, true, &reserve);
        EXPECT_TRUE(c.ok) << c.reason;
        if (!c.ok) return uint256();
        if (namespaceId != nullptr) *namespaceId = c.namespaceId;
        CValidationState state;
        EXPECT_TRUE(Commit(c, reserve, state)) << state.GetRejectReason();
        return c.wtx.GetHash();
    }

    /** The value of a wallet output (0 when unknown). */
    CAmount ValueOf(const COutPoint& out)
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        const CWalletTx* wtx = m_wallet->LookupWalletTx(out.hash);
        if (wtx == nullptr || out.n >= wtx->tx->vout.size()) return 0;
        return wtx->tx->vout[out.n].nValue;
    }

    /** What tx pays as fee, from the wallet's knowledge of its inputs. */
    CAmount PaidFee(const CTransaction& tx)
    {
        CAmount in = 0;
        for (const CTxIn& input : tx.vin) in += ValueOf(input.prevout);
        return in - tx.GetValueOut(false);
    }

    bool InNodePool(const uint256& txid) { return mempool.Exists(txid); }

    /** Admission to the node's pool, as a peer's relay would do it. */
    bool AcceptToNodePool(const CTransactionHandle& tx)
    {
        CValidationState state;
        bool ok;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            ok = AcceptToMemoryPoolAtTime(Params(), mempool, state, tx, nullptr, CurrentTimeSeconds(), nullptr, false,
                                          0);
        }
        Sync();
        return ok;
    }

    /** Spendable coins the wallet would offer, as outpoints. */
    std::set<COutPoint> Spendable()
    {
        std::vector<COutput> coins;
        m_wallet->CollectAvailableCoins(coins);
        std::set<COutPoint> out;
        for (const COutput& c : coins) {
            if (c.spendable) out.emplace(c.walletTx->GetHash(), static_cast<uint32_t>(c.outputIndex));
        }
        return out;
    }

    /** Replaces the command line (the fixture's small key pool kept). */
    void SetArgs(std::vector<std::string> extra)
    {
        std::vector<std::string> args = {"yelt_wallet_tests", "-keypool=5"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    }

    WalletSettings m_savedSettings;
};

} // namespace wallet_test

#endif // YELT_TESTS_WALLET_SEND_FIXTURE_H
