/*
 * Takes a payment URI, typed or built from a chosen request file, and closes as accepted only if
 * it parses.
 */
#include <qt/openuridialog.h>

#include "ui_openuridialog.h"
#include <qt/guiutil.h>
#include <qt/paymentserver.h>
#include <qt/sendcoinsrecipient.h>

#include <QUrl>

OpenURIDialog::OpenURIDialog(QWidget* parent) : QDialog(parent), ui(new Ui::OpenURIDialog)
{
    ui->setupUi(this);
    ui->uriEdit->setPlaceholderText(QStringLiteral("yeltcoin:"));
}

OpenURIDialog::~OpenURIDialog() { delete ui; }

QString OpenURIDialog::enteredUri() const { return ui->uriEdit->text(); }

void OpenURIDialog::accept()
{
    // Parsed only as a check; the result is dropped and callers read enteredUri().
    SendCoinsRecipient scratch;
    if (!GUIUtil::parsePaymentURI(ui->uriEdit->text(), &scratch)) {
        ui->uriEdit->setValid(false);
        // Skipping the base call keeps the dialog open for a correction.
        return;
    }
    PaymentServer::noteTextFromOpenURIDialog(ui->uriEdit->text());
    QDialog::accept();
}

void OpenURIDialog::on_selectFileButton_clicked()
{
    const QString fileName = GUIUtil::askOpenFileName(this, tr("Select payment request file to open"), QString(),
                                                      QString(), nullptr);
    if (fileName.isEmpty()) return;
    const QByteArray encoded = QUrl::fromLocalFile(fileName).toString().toUtf8().toPercentEncoding();
    ui->uriEdit->setText(QStringLiteral("yeltcoin:?r=") + QString::fromLatin1(encoded));
}
