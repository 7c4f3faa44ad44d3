// The modal dialog that takes the wallet passphrase: encrypting the
// wallet, unlocking it, changing the passphrase, decrypting. Passphrases
// are read into locked memory and the fields are wiped right after.
//
// Threads: GUI thread only.
#ifndef YELT_QT_WALLET_ASKPASSPHRASEDIALOG_H
#define YELT_QT_WALLET_ASKPASSPHRASEDIALOG_H

#include <QDialog>

#include <functional>

class WalletModel;

namespace Ui {
class AskPassphraseDialog;
}

class AskPassphraseDialog : public QDialog
{
    Q_OBJECT

public:
    enum Task { EncryptTask = 0, UnlockTask = 1, ChangeTask = 2, DecryptTask = 3 };

    // Longest passphrase a field takes, and the locked room reserved for each.
    static constexpr int MAX_PASSPHRASE_CHARS = 1024;

    explicit AskPassphraseDialog(Task task, QWidget* parent = nullptr);
    ~AskPassphraseDialog() override;

    void attachWalletModel(WalletModel* model);

    // What a successful encryption calls to end the program (by default
    // the application's quit); tests put their own in.
    static void setQuitHook(std::function<void()> hook);

    // The task, when OK is pressed (not a slot of its own: the form's
    // connection reaches it through the dialog's).
    void accept() override;

private Q_SLOTS:
    void textChanged();
    void secureClearPassFields();
    void toggleShowPassword(bool);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void showCapsWarning();

    Ui::AskPassphraseDialog* ui;
    Task m_task;
    WalletModel* m_model = nullptr;
    bool m_capsLock = false;
};

#endif // YELT_QT_WALLET_ASKPASSPHRASEDIALOG_H
