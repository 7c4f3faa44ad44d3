/*
 * Counts down once a second while the box is open and enables Yes when the count reaches zero.
 * With a delay of 3 the button reads "Yes (3)", "Yes (2)", "Yes (1)" and is enabled on the third
 * tick.
 */
#include <qt/wallet/sendconfirmationdialog.h>

#include <QAbstractButton>

SendConfirmationDialog::SendConfirmationDialog(const QString& title, const QString& text, int secondsDelay,
                                               QWidget* parent)
    : QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::Cancel, parent),
      secondsLeft(secondsDelay)
{
    setDefaultButton(QMessageBox::Cancel);
    yesButton = button(QMessageBox::Yes);
    updateYesButton();
    connect(&countDownTimer, &QTimer::timeout, this, &SendConfirmationDialog::countDown);
}

// The timer must start before QMessageBox::exec, which blocks until the box closes; its event loop
// delivers the ticks.
int SendConfirmationDialog::exec()
{
    updateYesButton();
    countDownTimer.start(1000);
    return QMessageBox::exec();
}

void SendConfirmationDialog::countDown()
{
    --secondsLeft;
    updateYesButton();
    if (secondsLeft <= 0) countDownTimer.stop();
}

void SendConfirmationDialog::updateYesButton()
{
    if (secondsLeft > 0) {
        yesButton->setEnabled(false);
        yesButton->setText(tr("Yes") + " (" + QString::number(secondsLeft) + ")");
    } else {
        yesButton->setEnabled(true);
        yesButton->setText(tr("Yes"));
    }
}
