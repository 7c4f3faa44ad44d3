// Fuzz target: a transaction as a peer or a block hands it to the wallet.
// The input is a mask byte, then a transaction in its network form; each
// set bit i of the mask points input i at a known wallet transaction (its
// outpoint index stays as read), so debits and spends are reached. A wallet
// of one key and one watched script, holding that transaction, decides
// whether to keep the new one and answers the money questions about it:
// they end in a result or the documented out-of-range error, never a
// crash, and what they return agrees with the transaction.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <consensus/validation.h>
#include <primitives/transaction.h>
#include <script/key.h>
#include <script/standard.h>
#include <util/amount.h>
#include <util/version.h>
#include <wallet/wallet.h>

#include <exception>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace yelt_fuzz;

namespace {

struct Fixed {
    CKey key;
    CPubKey pubkey;
    CScript keyScript;
    CScript watched;
    CTransactionHandle funding;

    Fixed()
    {
        const std::vector<unsigned char> secret(32, 0x11);
        key.Set(secret.begin(), secret.end(), true);
        pubkey = key.DerivePubKey();
        keyScript = BuildDestinationScript(pubkey.GetKeyId());
        watched = CScript() << OP_2 << OP_DROP << OP_1;
        CMutableTransaction m;
        m.nVersion = 2;
        m.vin.emplace_back(COutPoint(uint256S("f00d"), 3));
        m.vout.emplace_back(COIN, keyScript);
        m.vout.emplace_back(1000000, CYeltScript::BuildPut(keyScript, std::vector<unsigned char>(20, 7), {'k'}, {'v'}));
        m.vout.emplace_back(2 * COIN, watched);
        m.vout.emplace_back(MAX_AMOUNT, keyScript);
        funding = MakeTransactionHandle(std::move(m));
    }
};

const Fixed& Known()
{
    static const Fixed fixed;
    return fixed;
}

} // namespace

int FuzzWalletTxTracking(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const Fixed& known = Known();
    FuzzInput input(data, size);
    const uint8_t mask = input.TakeByte();
    const std::vector<unsigned char> rest = input.TakeRest();
    CDataStream s(rest.data(), rest.data() + rest.size(), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    CMutableTransaction mtx;
    try {
        s >> mtx;
    } catch (const std::exception&) {
        return 0;
    }
    for (size_t i = 0; i < mtx.vin.size() && i < 8; ++i) {
        if (mask & (1u << i)) mtx.vin[i].prevout.hash = known.funding->GetHash();
    }
    const CTransactionHandle tx = MakeTransactionHandle(std::move(mtx));

    CWallet wallet;
    if (!wallet.AddKeyPubKey(known.key, known.pubkey) || !wallet.AddWatchScript(known.watched)) return 0;
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
    CWalletTx funding(nullptr, known.funding);
    funding.nOrderPosition = 0;
    (void)wallet.LoadWalletTx(funding);

    bool concerns = false;
    try {
        concerns = wallet.TxHasMineOutput(*tx) || wallet.TxDebitsWallet(*tx);
    } catch (const std::runtime_error&) {
        // A debit out of range: the wallet then cannot take it in either.
    }
    bool stored = false;
    try {
        stored = wallet.AddToWalletIfInvolvingMe(tx, nullptr, 0, false);
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(!concerns || !wallet.TxHasMineOutput(*tx));
        return 0;
    }
    if (tx->GetHash() != known.funding->GetHash()) FUZZ_CHECK(stored == concerns);
    if (!stored) return 0;

    const CWalletTx* wtx = wallet.LookupWalletTx(tx->GetHash());
    FUZZ_CHECK(wtx != nullptr);
    FUZZ_CHECK(wtx->GetChainDepth() == 0);
    try {
        const CAmount debit = wtx->GetCachedDebit(OWNERSHIP_ALL);
        FUZZ_CHECK(MoneyRange(debit));
        std::list<CTxOutputEntry> received;
        std::list<CTxOutputEntry> sent;
        CAmount fee = 0;
        std::string account;
        wtx->GetAmounts(received, sent, fee, account, OWNERSHIP_ALL);
        FUZZ_CHECK(received.size() <= tx->vout.size());
        FUZZ_CHECK(sent.size() <= tx->vout.size());
        if (debit > 0) {
            FUZZ_CHECK(fee == debit - tx->GetValueOut(true));
        } else {
            FUZZ_CHECK(fee == 0 && sent.empty());
        }
        const CAmount credit = wtx->GetCachedCredit(OWNERSHIP_ALL);
        FUZZ_CHECK(MoneyRange(credit));
        FUZZ_CHECK(MoneyRange(wtx->GetAvailableCredit()));
        FUZZ_CHECK(MoneyRange(wtx->GetCachedChange()));
        // Unconfirmed and never in the pool: trusted it cannot be.
        FUZZ_CHECK(!wtx->IsTrustedForSpending());
    } catch (const std::runtime_error&) {
        // The documented out-of-range error of a sum.
    }
    const std::set<uint256> conflicts = wtx->ListConflictingTxs();
    FUZZ_CHECK(conflicts.count(tx->GetHash()) == 0);
    // Never in a block nor in the pool: it can be abandoned, and then spends nothing.
    FUZZ_CHECK(wallet.AbandonWalletTx(tx->GetHash()));
    for (const CTxIn& in : tx->vin) {
        if (in.prevout.hash == known.funding->GetHash()) FUZZ_CHECK(!wallet.IsOutputSpent(in.prevout.hash, in.prevout.n));
    }
    return 0;
}
