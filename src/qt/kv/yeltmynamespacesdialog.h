// The wallet's own namespaces of one kind, to open one in the page.
#ifndef YELT_QT_KV_YELTMYNAMESPACESDIALOG_H
#define YELT_QT_KV_YELTMYNAMESPACESDIALOG_H

#include <QDialog>
#include <QModelIndex>

class WalletModel;

class YeltMyNamespacesDialog : public QDialog
{
    Q_OBJECT

public:
    YeltMyNamespacesDialog(QWidget* page, int kind);
    ~YeltMyNamespacesDialog() override;

    void attachWalletModel(WalletModel* model);

public Q_SLOTS:
    void apply();
    void reject() override;

private Q_SLOTS:
    void namespaceView_selectionChanged();
    void on_namespaceView_doubleClicked(const QModelIndex& index);

private:
    struct Form;
    int kind;
    WalletModel* walletModel = nullptr;
    QModelIndex currentIndex;
    Form* ui;
};

#endif // YELT_QT_KV_YELTMYNAMESPACESDIALOG_H
