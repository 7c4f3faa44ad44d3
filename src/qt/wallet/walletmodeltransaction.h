// One prepared payment of the send page: its recipients, the wallet
// transaction the wallet model creates for them, the reserved change key
// and the fee. Owned by the send page for the length of one send; a change
// key that was not kept goes back to the pool with it.
//
// Threads: GUI thread only.
#ifndef YELT_QT_WALLET_WALLETMODELTRANSACTION_H
#define YELT_QT_WALLET_WALLETMODELTRANSACTION_H

#include <qt/sendcoinsrecipient.h>

#include <util/amount.h>

#include <QList>

#include <memory>

class CReserveKey;
class CWallet;
class CWalletTx;

class PendingWalletTransaction
{
public:
    explicit PendingWalletTransaction(const QList<SendCoinsRecipient>& recipients);
    ~PendingWalletTransaction();
    PendingWalletTransaction(const PendingWalletTransaction&) = delete;
    PendingWalletTransaction& operator=(const PendingWalletTransaction&) = delete;

    QList<SendCoinsRecipient> recipientList() const { return recipients; }

    CWalletTx* walletTx() { return m_walletTx.get(); }
    CReserveKey* changeKeyReservation() { return m_changeKey.get(); }

    // The prepared transaction's virtual size; 0 without one.
    unsigned int txVirtualSize() const;

    CAmount feeAmount() const { return fee; }
    void setFeeAmount(const CAmount& amount) { fee = amount; }

    CAmount recipientsTotal() const;

    // A new change-key reservation on wallet; the old one's key goes back.
    void reserveChangeKey(CWallet* wallet);

    // After a fee-subtracting creation: each recipient's amount becomes the
    // value of its output(s), the change output at changePosition skipped.
    void takeAmountsFromOutputs(int changePosition);

private:
    QList<SendCoinsRecipient> recipients;
    std::unique_ptr<CWalletTx> m_walletTx;
    std::unique_ptr<CReserveKey> m_changeKey;
    CAmount fee = 0;
};

#endif // YELT_QT_WALLET_WALLETMODELTRANSACTION_H
