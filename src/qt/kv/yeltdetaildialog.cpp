#include <qt/kv/yeltdetaildialog.h>

#include "ui_yeltdetaildialog.h"

#include <qt/guiutil.h>
#include <qt/kv/kvpage.h>
#include <qt/kv/yelttablemodel.h>
#include <qt/qrimagewidget.h>
#include <qt/sendcoinsrecipient.h>

#include <QImage>
#include <QPainter>
#include <QPushButton>

#include <qrencode.h>

YeltDetailDialog::YeltDetailDialog(const QModelIndex& index, QWidget* page, const QString& ns, int k)
    : QDialog(page), ui(new Ui::YeltDetailDialog), kind(k)
{
    ui->setupUi(this);
    QModelIndex keyCell, valueCell;
    if (index.model()) {
        keyCell = index.sibling(index.row(), 1);
        valueCell = index.sibling(index.row(), 2);
    }
    namespaceId = ns.toStdString();
    recordKey = keyCell.data().toString();
    // The key goes back as the bytes it was read as.
    recordKeyBytes = keyCell.isValid() ? keyCell.data(YeltTableModel::RawKeyRole).toByteArray().toStdString()
                                       : std::string();
    setWindowTitle(tr("Value for %1").arg(recordKey));
    connect(ui->detailText, &QTextEdit::textChanged, this, &YeltDetailDialog::onValueChanged);
    ui->detailText->setPlainText(valueCell.data().toString());
    ui->detailText->setEnabled(kind == 0 || kind == 1);
    QPushButton* save = ui->buttonBox->button(QDialogButtonBox::Save);
    save->setEnabled(false);
    connect(save, &QPushButton::clicked, this, &YeltDetailDialog::onSave);
    connect(ui->pushButton_save_img, &QPushButton::clicked, ui->lblQRCode, &QRImageWidget::saveImage);
    drawCode();
}

YeltDetailDialog::~YeltDetailDialog() { delete ui; }

QString YeltDetailDialog::keyUri(const std::string& keyBytes)
{
    SendCoinsRecipient recipient;
    recipient.address = QString::fromLatin1(QByteArray::fromStdString(keyBytes).toPercentEncoding());
    return GUIUtil::formatPaymentURI(recipient);
}

void YeltDetailDialog::drawCode()
{
    if (recordKey.startsWith(QLatin1String("_OVC_"))) {
        ui->lblQRCode->hide();
        return;
    }
    ui->lblQRCode->setText(QString());
    const QString uri = keyUri(recordKeyBytes);
    if (uri.length() >= 256) {
        ui->lblQRCode->setText(tr("Resulting URI too long, try to reduce the text for label / message."));
        return;
    }
    QRcode* code = QRcode_encodeString(uri.toUtf8().constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) {
        ui->lblQRCode->setText(tr("Error encoding URI into QR Code."));
        return;
    }
    QImage codeImage(code->width + 8, code->width + 8, QImage::Format_RGB32);
    codeImage.fill(0xffffff);
    const unsigned char* p = code->data;
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) codeImage.setPixel(x + 4, y + 4, (*p++ & 1) ? 0x0 : 0xffffff);
    QRcode_free(code);

    QImage image(300, 320, QImage::Format_RGB32);
    image.fill(0xffffff);
    QPainter painter(&image);
    painter.drawImage(0, 0, codeImage.scaled(300, 300));
    QFont font = GUIUtil::monospaceFont();
    font.setPointSizeF(GUIUtil::fitFontSizeToWidth(image.width() - 20, recordKey, font, 4.0, 14.0));
    painter.setFont(font);
    painter.drawText(QRect(0, 0, image.width(), 312), Qt::AlignBottom | Qt::AlignHCenter, recordKey);
    painter.end();
    ui->lblQRCode->setPixmap(QPixmap::fromImage(image));
}

void YeltDetailDialog::onValueChanged()
{
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(!ui->detailText->toPlainText().isEmpty());
}

void YeltDetailDialog::onSave()
{
    KeyValuePage* page = KeyValuePageOf(parentWidget(), kind);
    if (page && page->putRecord(namespaceId, recordKeyBytes, ui->detailText->toPlainText().toStdString()))
        page->showNamespace(QString::fromStdString(namespaceId));
    close();
}

void YeltDetailDialog::on_pushButton_cp_addr_clicked() { GUIUtil::copyTextToClipboard(recordKey); }
