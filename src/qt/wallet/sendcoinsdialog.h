// The send page of a wallet view: recipient rows, coin control, the fee
// section and the send flow (check, unlock, prepare, confirm, commit).
#ifndef YELT_QT_WALLET_SENDCOINSDIALOG_H
#define YELT_QT_WALLET_SENDCOINSDIALOG_H

#include <qt/sendcoinsrecipient.h>
#include <qt/wallet/walletmodel.h>

#include <QDialog>
#include <QString>

class CCoinControlOptions;
class ClientModel;
class PlatformTheme;
class SendCoinsEntry;
class QSettings;

namespace Ui {
class SendCoinsDialog;
}

class SendCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    SendCoinsDialog(const PlatformTheme* theme, QWidget* parent = nullptr);
    ~SendCoinsDialog() override;

    void attachClientModel(ClientModel* model);
    void attachWalletModel(WalletModel* model);

    void prefillAddress(const QString& address);
    void insertRecipient(const SendCoinsRecipient& recipient);
    bool acceptPaymentRequest(const SendCoinsRecipient& recipient);
    QWidget* chainTabOrder(QWidget* previous);

    // The confirmation targets the selector offers, in blocks.
    static const int ConfirmTargetChoices[9];
    // The table value at index, clamped to the table.
    static int confirmTargetAt(int index);
    // The first index whose target is at least target; the last one otherwise.
    static int confirmTargetIndexFor(int target);

    // The settings the constructor needs, written where they are missing.
    static void writeSettingDefaults(QSettings& settings);
    // A stored smart-fee slider position p becomes the target 25 - p.
    static void migrateSliderPosition(QSettings& settings);

    // The send-status message of a result (nothing for success and the
    // key-value statuses); feeText fills the fee in status 4.
    void reportSendStatus(const WalletModel::PaymentResult& result, const QString& feeText);
    // The confirmation box's text for a prepared payment.
    QString confirmationText(PendingWalletTransaction& transaction) const;
    // The recipients' area at least as tall as its tallest row.
    void keepOneRecipientWhole();

Q_SIGNALS:
    void message(const QString& title, const QString& message, unsigned int style);

public Q_SLOTS:
    void clear();
    void reject() override;
    void accept() override;
    SendCoinsEntry* addEntry();
    void updateTabsAndLabels();
    void setBalance(const CAmount& balance, const CAmount& unconfirmedBalance, const CAmount& immatureBalance,
                    const CAmount& watchOnlyBalance, const CAmount& watchUnconfBalance,
                    const CAmount& watchImmatureBalance);

private Q_SLOTS:
    void on_sendButton_clicked();
    void on_buttonChooseFee_clicked();
    void on_buttonMinimizeFee_clicked();
    void removeEntry(SendCoinsEntry* entry);
    void useAvailableBalance(SendCoinsEntry* entry);
    void updateDisplayUnit();
    void coinControlFeatureChanged(bool enabled);
    void coinControlButtonClicked();
    void coinControlChangeChecked(int state);
    void coinControlChangeEdited(const QString& text);
    void coinControlUpdateLabels();
    void coinControlClipboardQuantity();
    void coinControlClipboardAmount();
    void coinControlClipboardFee();
    void coinControlClipboardAfterFee();
    void coinControlClipboardBytes();
    void coinControlClipboardLowOutput();
    void coinControlClipboardChange();
    void setMinimumFee();
    void updateFeeSectionControls();
    void updateMinFeeLabel();
    void updateSmartFeeLabel();

private:
    void collapseFeeSection(bool collapse);
    void refreshCollapsedFeeLabel();
    void applyFeeChoice(CCoinControlOptions& options) const;
    SendCoinsEntry* rowForPrefill();

    Ui::SendCoinsDialog* ui;
    ClientModel* clientModel = nullptr;
    WalletModel* model = nullptr;
    const PlatformTheme* theme;
    bool acceptingRecipients = true;
    bool feeSectionCollapsed = true;
};

#endif // YELT_QT_WALLET_SENDCOINSDIALOG_H
