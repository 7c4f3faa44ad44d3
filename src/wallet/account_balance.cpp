// The balance of an account by the books (accounts.h): received outputs
// less what was sent, plus the accounting entries.
#include <consensus/validation.h>
#include <validation/blockcheck.h>
#include <wallet/walletdb.h>
#include <wallet/wallet.h>

#include <mutex>

CAmount CWallet::GetAccountBalance(OwnershipFilter filter, int minDepth,
                                   const std::optional<std::string>& account) const
{
    CAmount balance = 0;
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(cs_walletState);
        for (const auto& entry : mapWallet) {
            const CWalletTx& wtx = entry.second;
            const int depth = wtx.GetChainDepth();
            // Checked before either side is counted, so a skipped transaction neither adds its
            // outputs nor subtracts its debit.
            if (depth < 0 || !CheckTxFinalForNextBlock(*wtx.tx, -1) || wtx.BlocksToMaturity() > 0) continue;
            CAmount debit = wtx.GetCachedDebit(filter);
            const bool outgoing = debit > 0;
            for (const CTxOut& out : wtx.tx->vout) {
                // Change only lowers the debit and never counts as received. Spending 100 with 30
                // in change and 69 paid elsewhere leaves a debit of 70: the payment plus a fee of
                // 1.
                if (outgoing && IsChangeOutput(out)) {
                    debit -= out.nValue;
                } else if (PassesFilter(IsMineOutput(out), filter) && depth >= minDepth &&
                           (!account || *account == AccountLabelOfScript(out.scriptPubKey))) {
                    balance += out.nValue;
                }
            }
            // minDepth limits received outputs only; a spend at depth 0 is already subtracted.
            if (outgoing && (!account || *account == wtx.strSourceAccount)) balance -= debit;
        }
    }
    // Without an account the entries stay out; the two halves of a move sum to zero anyway.
    if (account) {
        CWalletDB db(*pwalletdbFile, "r+");
        balance += db.SumAccountEntries(*account);
    }
    return balance;
}
