// The balance of one account, or of all of them, as the account commands
// see it: what was received at the account's labelled destinations, less
// what was sent from the account, plus its accounting entries.
#include <wallet/wallet.h>

#include <consensus/validation.h>
#include <validation/blockcheck.h>

#include <mutex>
#include <stdexcept>

namespace {

void AddToBalance(CAmount& balance, CAmount delta)
{
    // Every part is in the money range; only a wallet of absurd records could overflow the sum.
    if (__builtin_add_overflow(balance, delta, &balance)) {
        throw std::runtime_error("GetAccountBalance: value out of range");
    }
}

} // namespace

CAmount CWallet::GetAccountBalance(OwnershipFilter filter, int minDepth,
                                   const std::optional<std::string>& account) const
{
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    CAmount balance = 0;
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        const int depth = wtx.GetChainDepth();
        if (depth < 0 || wtx.BlocksToMaturity() > 0) continue;
        if (wtx.tx->nLockTime != 0 && !CheckTxFinalForNextBlock(*wtx.tx, -1)) continue;

        CAmount debit = wtx.GetCachedDebit(filter);
        const bool outgoing = debit > 0;
        for (const CTxOut& output : wtx.tx->vout) {
            if (outgoing && IsChangeOutput(output)) {
                debit -= GetChange(output);
                continue;
            }
            const CAmount credit = GetCredit(output, filter);
            if (credit == 0 || depth < minDepth) continue;
            if (account && AccountLabelOfScript(output.scriptPubKey) != *account) continue;
            AddToBalance(balance, credit);
        }
        if (outgoing && (!account || wtx.strSourceAccount == *account)) AddToBalance(balance, -debit);
    }
    if (account) {
        for (const CAccountEntry& entry : listAccountEntries) {
            if (entry.strAccountName == *account) AddToBalance(balance, entry.nAmountDelta);
        }
    }
    return balance;
}
