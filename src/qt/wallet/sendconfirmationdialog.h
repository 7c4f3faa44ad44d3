// The question box every payment and fee bump passes: its Yes button stays
// disabled for a few seconds, so that a stray Enter or a double click
// cannot confirm what the user has not read. Cancel is the default.
//
// Threads: GUI thread only.
#ifndef YELT_QT_WALLET_SENDCONFIRMATIONDIALOG_H
#define YELT_QT_WALLET_SENDCONFIRMATIONDIALOG_H

#include <QMessageBox>
#include <QTimer>

class QAbstractButton;

class SendConfirmationDialog : public QMessageBox
{
    Q_OBJECT

public:
    SendConfirmationDialog(const QString& title, const QString& text, int secondsDelay = 0, QWidget* parent = nullptr);
    int exec() override;

private Q_SLOTS:
    void countDown();
    void updateYesButton();

private:
    QAbstractButton* yesButton;
    QTimer countDownTimer;
    int secondsLeft;
};

#endif // YELT_QT_WALLET_SENDCONFIRMATIONDIALOG_H
