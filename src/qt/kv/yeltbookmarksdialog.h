// The bookmarks of one kind: open one in the page, or rename it.
#ifndef YELT_QT_KV_YELTBOOKMARKSDIALOG_H
#define YELT_QT_KV_YELTBOOKMARKSDIALOG_H

#include <QDialog>
#include <QModelIndex>

class WalletModel;

class YeltBookmarksDialog : public QDialog
{
    Q_OBJECT

public:
    YeltBookmarksDialog(QWidget* page, int kind);
    ~YeltBookmarksDialog() override;

    void attachWalletModel(WalletModel* model);

public Q_SLOTS:
    void apply();
    void reject() override;
    void rename();
    void saveName(const QString& id, const QString& name);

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

#endif // YELT_QT_KV_YELTBOOKMARKSDIALOG_H
