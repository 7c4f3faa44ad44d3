// Shows one payment request: its details as HTML and a QR code of its
// payment URI, with buttons to copy the URI or the address and to save
// the image. Modeless, deleted on close; a display unit change redraws it.
//
// Threads: GUI thread only.
#ifndef YELT_QT_WALLET_RECEIVEREQUESTDIALOG_H
#define YELT_QT_WALLET_RECEIVEREQUESTDIALOG_H

#include <qt/sendcoinsrecipient.h>

#include <QDialog>

class OptionsModel;

namespace Ui {
class ReceiveRequestDialog;
}

class ReceiveRequestDialog : public QDialog
{
    Q_OBJECT

public:
    // The longest URI drawn as a QR code, the QR square and the whole
    // image (square plus the address band), and the quiet zone in modules.
    static constexpr int MAX_URI_LENGTH = 255;
    static constexpr int QR_IMAGE_SIZE = 300;
    static constexpr int QR_IMAGE_HEIGHT = 320;
    static constexpr int QR_QUIET_ZONE = 4;

    explicit ReceiveRequestDialog(QWidget* parent = nullptr);
    ~ReceiveRequestDialog() override;

    void attachOptionsModel(OptionsModel* options);
    void showRequest(const SendCoinsRecipient& recipient);

private Q_SLOTS:
    void on_btnCopyURI_clicked();
    void on_btnCopyAddress_clicked();
    void update();

private:
    Ui::ReceiveRequestDialog* ui;
    OptionsModel* m_options = nullptr;
    SendCoinsRecipient m_recipient;
};

#endif // YELT_QT_WALLET_RECEIVEREQUESTDIALOG_H
