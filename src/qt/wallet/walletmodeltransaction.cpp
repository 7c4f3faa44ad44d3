/*
 * Holds a payment between its preparation and its commit, and after a fee-subtracting creation
 * reads the recipients' real amounts back from the transaction's outputs.
 */
#include <qt/wallet/walletmodeltransaction.h>

#include <policy/policy.h>
#include <wallet/wallet.h>
#include <wallet/wallettx.h>

PendingWalletTransaction::PendingWalletTransaction(const QList<SendCoinsRecipient>& list)
    : recipients(list), m_walletTx(std::make_unique<CWalletTx>())
{
}

// Defined here because the header only declares CWalletTx and CReserveKey, and unique_ptr needs
// the complete types to delete them.
PendingWalletTransaction::~PendingWalletTransaction() = default;

unsigned int PendingWalletTransaction::txVirtualSize() const
{
    if (!m_walletTx || !m_walletTx->tx) return 0;
    return static_cast<unsigned int>(TransactionVirtualSize(*m_walletTx->tx, 0));
}

CAmount PendingWalletTransaction::recipientsTotal() const
{
    CAmount total = 0;
    for (const SendCoinsRecipient& recipient : recipients) total += recipient.amount;
    return total;
}

void PendingWalletTransaction::reserveChangeKey(CWallet* wallet)
{
    // Reset first, so the old key is returned before the new reservation is made; the assignment
    // alone would do it the other way round.
    m_changeKey.reset();
    m_changeKey = std::make_unique<CReserveKey>(wallet);
}

void PendingWalletTransaction::takeAmountsFromOutputs(int changePosition)
{
    if (!m_walletTx || !m_walletTx->tx) return;
    const std::vector<CTxOut>& outputs = m_walletTx->tx->vout;
    size_t cursor = 0;
    // Relies on the outputs standing in recipient order. For outputs 30, 5, 20 with changePosition
    // 1 it yields 30, then 20, then 0 once the outputs are used up. A changePosition of -1 skips
    // nothing.
    auto nextValue = [&]() -> CAmount {
        if (static_cast<int>(cursor) == changePosition) ++cursor;
        if (cursor >= outputs.size()) return 0;
        return outputs[cursor++].nValue;
    };
    for (SendCoinsRecipient& recipient : recipients) {
        if (recipient.paymentRequest.hasRequiredFields()) {
            CAmount subtotal = 0;
            const payments::PaymentDetails& details = recipient.paymentRequest.getDetails();
            for (int i = 0; i < details.outputs_size(); ++i) {
                if (details.outputs(i).amount() == 0) continue;
                subtotal += nextValue();
            }
            recipient.amount = subtotal;
        } else {
            recipient.amount = nextValue();
        }
    }
}
