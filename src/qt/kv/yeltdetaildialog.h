// One record of a key-value page: its value to edit and save, and a QR code
// of its key as a payment URI.
#ifndef YELT_QT_KV_YELTDETAILDIALOG_H
#define YELT_QT_KV_YELTDETAILDIALOG_H

#include <QDialog>
#include <QModelIndex>

#include <string>

namespace Ui {
class YeltDetailDialog;
}

class YeltDetailDialog : public QDialog
{
    Q_OBJECT

public:
    YeltDetailDialog(const QModelIndex& index, QWidget* page, const QString& namespaceId, int kind);
    ~YeltDetailDialog() override;

    // The URI the QR code carries: the key percent-encoded, so no key text
    // can add parameters or parts to it.
    static QString keyUri(const std::string& keyBytes);

public Q_SLOTS:
    void onValueChanged();
    void onSave();
    void on_pushButton_cp_addr_clicked();

private:
    void drawCode();

    Ui::YeltDetailDialog* ui;
    std::string namespaceId;
    QString recordKey;
    std::string recordKeyBytes;
    int kind;
};

#endif // YELT_QT_KV_YELTDETAILDIALOG_H
