// One recipient row of the send page: a plain payment typed by the user, or
// an unauthenticated or authenticated payment request shown read-only.
#ifndef YELT_QT_WALLET_SENDCOINSENTRY_H
#define YELT_QT_WALLET_SENDCOINSENTRY_H

#include <qt/sendcoinsrecipient.h>

#include <QStackedWidget>

class PlatformTheme;
class WalletModel;

namespace Ui {
class SendCoinsEntry;
}

class SendCoinsEntry : public QStackedWidget
{
    Q_OBJECT

public:
    SendCoinsEntry(const PlatformTheme* theme, QWidget* parent = nullptr);
    ~SendCoinsEntry() override;

    void attachWalletModel(WalletModel* model);
    // Marks every bad field; true when the row can be sent.
    bool checkInput();
    SendCoinsRecipient collectRecipient();
    void loadRecipient(const SendCoinsRecipient& recipient);
    void prefillAddress(const QString& address);
    void presetAmount(const CAmount& amount);
    // No address, request payee or merchant shown.
    bool isBlank() const;
    void focusAddress();
    QWidget* chainTabOrder(QWidget* previous);
    // Writes the address book's label of address, if it has one.
    bool fillLabelFromBook(const QString& address);

Q_SIGNALS:
    void removeEntry(SendCoinsEntry* entry);
    void useAvailableBalance(SendCoinsEntry* entry);
    void payAmountChanged();
    void subtractFeeFromAmountChanged();

public Q_SLOTS:
    void clear();
    void checkSubtractFeeFromAmount();

private Q_SLOTS:
    void deleteClicked();
    void useAvailableBalanceClicked();
    void on_payTo_textChanged(const QString& address);
    void on_addressBookButton_clicked();
    void on_pasteButton_clicked();
    void updateDisplayUnit();

private:
    Ui::SendCoinsEntry* ui;
    WalletModel* model = nullptr;
    const PlatformTheme* theme;
    SendCoinsRecipient currentRecipient;
};

#endif // YELT_QT_WALLET_SENDCOINSENTRY_H
