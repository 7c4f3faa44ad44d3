// The details of one wallet transaction as HTML (the history's details
// role and dialog), and the dialog that shows them.
//
// GUI thread. renderHtml takes cs_main, then the wallet's lock; statusText
// needs the caller to hold cs_main.
#ifndef YELT_QT_WALLET_TRANSACTIONDESC_H
#define YELT_QT_WALLET_TRANSACTIONDESC_H

#include <QDialog>
#include <QObject>
#include <QString>

class CWallet;
class CWalletTx;
class QModelIndex;
class QDialogButtonBox;
class QTextEdit;
class QVBoxLayout;
class TxListEntry;

class TransactionDesc : public QObject
{
    Q_OBJECT

public:
    // The status line: lock, conflict, confirmations or pool state.
    static QString statusText(const CWalletTx& wtx);
    static QString renderHtml(const CWallet* wallet, const CWalletTx& wtx, const TxListEntry& record, int unit);

private:
    TransactionDesc() = default;
};

// Shows the details text of one row of the transaction table model, as it
// was when the dialog opened.
class TransactionDescDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TransactionDescDialog(const QModelIndex& index, QWidget* parent = nullptr);

    QTextEdit* detailText() const { return m_detailText; }

private:
    QVBoxLayout* m_verticalLayout;
    QTextEdit* m_detailText;
    QDialogButtonBox* m_buttonBox;
};

#endif // YELT_QT_WALLET_TRANSACTIONDESC_H
