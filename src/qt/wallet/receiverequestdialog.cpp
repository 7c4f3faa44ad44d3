/*
 * Renders one recipient as lines of HTML and as a QR image with the address printed below it.
 * Attaching the options, setting the recipient and a change of display unit all end in update(),
 * which rebuilds the whole content from m_options and m_recipient. Until options are attached it
 * draws nothing. The copy slots read m_recipient, not the widgets.
 */
#include <qt/wallet/receiverequestdialog.h>

#include "ui_receiverequestdialog.h"
#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <qrencode.h>

ReceiveRequestDialog::ReceiveRequestDialog(QWidget* parent) : QDialog(parent), ui(new Ui::ReceiveRequestDialog)
{
    ui->setupUi(this);
    connect(ui->btnSaveAs, &QPushButton::clicked, ui->lblQRCode, &QRImageWidget::saveImage);
}

ReceiveRequestDialog::~ReceiveRequestDialog() { delete ui; }

void ReceiveRequestDialog::attachOptionsModel(OptionsModel* options)
{
    m_options = options;
    if (options) connect(options, &OptionsModel::displayUnitChanged, this, &ReceiveRequestDialog::update);
    update();
}

void ReceiveRequestDialog::showRequest(const SendCoinsRecipient& recipient)
{
    m_recipient = recipient;
    update();
}

// Hides QWidget::update() for calls made through this class: here the name means rebuilding the
// content, not scheduling a repaint.
void ReceiveRequestDialog::update()
{
    if (!m_options) return;
    setWindowTitle(tr("Request payment to %1")
                       .arg(m_recipient.label.isEmpty() ? m_recipient.address : m_recipient.label));

    const QString uri = GUIUtil::formatPaymentURI(m_recipient);
    // Saving stays off until a new image is complete, so the early returns below leave the button
    // disabled.
    ui->btnSaveAs->setEnabled(false);

    // Every outside text is escaped, the link target too: a quote in it
    // must not end the attribute.
    QString html;
    html += "<html><font face='verdana, arial, helvetica, sans-serif'>";
    html += "<b>" + tr("Payment information") + "</b><br>";
    html += "<b>" + tr("URI") + "</b>: ";
    html += "<a href=\"" + GUIUtil::escapeHtml(uri) + "\">" + GUIUtil::escapeHtml(uri) + "</a><br>";
    html += "<b>" + tr("Address") + "</b>: " + GUIUtil::escapeHtml(m_recipient.address) + "<br>";
    // An amount of 0 means that none was asked for, so the line is left out, as it is for an empty
    // label or message.
    if (m_recipient.amount != 0)
        html += "<b>" + tr("Amount") + "</b>: " +
                CorvynUnits::formatAmountHtml(m_options->displayUnit(), m_recipient.amount) + "<br>";
    if (!m_recipient.label.isEmpty())
        html += "<b>" + tr("Label") + "</b>: " + GUIUtil::escapeHtml(m_recipient.label) + "<br>";
    if (!m_recipient.message.isEmpty())
        html += "<b>" + tr("Message") + "</b>: " + GUIUtil::escapeHtml(m_recipient.message) + "<br>";
    ui->outUri->setText(html);

    // Setting text also drops the label's old pixmap, so a code from an earlier request can't
    // remain when this one yields none.
    ui->lblQRCode->setText(QString());
    if (uri.isEmpty()) return;
    // A URI of 255 characters is still drawn, one of 256 gets the message instead.
    if (uri.length() > MAX_URI_LENGTH) {
        ui->lblQRCode->setText(tr("Resulting URI too long, try to reduce the text for label / message."));
        return;
    }

    // Version 0 lets the library pick the smallest symbol that fits, and the last argument keeps
    // upper and lower case apart. The result is null on failure and otherwise must be released
    // with QRcode_free.
    QRcode* code = QRcode_encodeString(uri.toUtf8().constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) {
        ui->lblQRCode->setText(tr("Error encoding URI into QR Code."));
        return;
    }
    // One pixel per module at first. A code 29 modules wide gives a side of 29 + 2 * 4 = 37.
    const int side = code->width + 2 * QR_QUIET_ZONE;
    QImage qr(side, side, QImage::Format_RGB32);
    qr.fill(0xffffff);
    const unsigned char* module = code->data;
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of each byte tells dark from light; the other bits carry the
            // library's own marks. The bytes run row by row, so one pointer suffices.
            qr.setPixel(x + QR_QUIET_ZONE, y + QR_QUIET_ZONE, (*module & 1) ? 0x000000 : 0xffffff);
            ++module;
        }
    }
    QRcode_free(code);

    QImage image(QR_IMAGE_SIZE, QR_IMAGE_HEIGHT, QImage::Format_RGB32);
    image.fill(0xffffff);
    QPainter painter(&image);
    // FastTransformation doesn't blend neighbouring pixels, so module edges stay sharp even at an
    // uneven scale such as 300 / 37.
    painter.drawImage(0, 0, qr.scaled(QR_IMAGE_SIZE, QR_IMAGE_SIZE, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    QFont font = GUIUtil::monospaceFont();
    font.setPointSizeF(GUIUtil::fitFontSizeToWidth(image.width() - 20, m_recipient.address, font, 4.0, 14.0));
    painter.setFont(font);
    QRect band = image.rect();
    // The square ends at 300 and the band at 320 - 8 = 312, so the address sits on the band's
    // lower edge, beneath the code.
    band.setHeight(QR_IMAGE_HEIGHT - 8);
    painter.drawText(band, Qt::AlignBottom | Qt::AlignCenter, m_recipient.address);
    painter.end();

    ui->lblQRCode->setPixmap(QPixmap::fromImage(image));
    ui->btnSaveAs->setEnabled(true);
}

void ReceiveRequestDialog::on_btnCopyURI_clicked() { GUIUtil::copyTextToClipboard(GUIUtil::formatPaymentURI(m_recipient)); }

void ReceiveRequestDialog::on_btnCopyAddress_clicked() { GUIUtil::copyTextToClipboard(m_recipient.address); }
