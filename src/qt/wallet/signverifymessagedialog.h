// Signs a text message with the key of one of the wallet's key-hash
// addresses, and checks such a signature against an address. The
// signature is the 65-byte recoverable one the node's message commands
// make and check, as base64 text. Created for one use, deleted on close.
//
// Threads: GUI thread only.
#ifndef YELT_QT_WALLET_SIGNVERIFYMESSAGEDIALOG_H
#define YELT_QT_WALLET_SIGNVERIFYMESSAGEDIALOG_H

#include <QDialog>
#include <QString>

class PlatformTheme;
class WalletModel;

namespace Ui {
class SignVerifyMessageDialog;
}

class SignVerifyMessageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SignVerifyMessageDialog(const PlatformTheme* theme, QWidget* parent = nullptr);
    ~SignVerifyMessageDialog() override;

    void attachWalletModel(WalletModel* model);
    void presetSigningAddress(const QString& address);
    void presetVerifyingAddress(const QString& address);
    void openSignTab(bool show);
    void openVerifyTab(bool show);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void on_addressBookButton_SM_clicked();
    void on_pasteButton_SM_clicked();
    void on_signMessageButton_SM_clicked();
    void on_copySignatureButton_SM_clicked();
    void on_clearButton_SM_clicked();
    void on_addressBookButton_VM_clicked();
    void on_verifyMessageButton_VM_clicked();
    void on_clearButton_VM_clicked();

private:
    Ui::SignVerifyMessageDialog* ui;
    WalletModel* m_model = nullptr;
    const PlatformTheme* m_theme;
};

#endif // YELT_QT_WALLET_SIGNVERIFYMESSAGEDIALOG_H
