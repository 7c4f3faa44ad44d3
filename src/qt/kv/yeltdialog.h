// The Yelt page: virtual-network namespaces (kind 0), their nodes and OVC list.
#ifndef YELT_QT_KV_YELTDIALOG_H
#define YELT_QT_KV_YELTDIALOG_H

#include <qt/kv/kvpage.h>

#include <QDialog>

#include <memory>

class PlatformTheme;
class WalletModel;
namespace Ui {
class YeltDialog;
}

class YeltDialog : public QDialog, public KeyValuePage
{
    Q_OBJECT

public:
    YeltDialog(const PlatformTheme* theme, QWidget* parent);
    ~YeltDialog() override;

    void attachWalletModel(WalletModel* model);
    void showNamespace(const QString& namespaceId) override;
    bool putRecord(const std::string& namespaceId, const std::string& key, const std::string& value) override;
    bool registerNamespace(const std::string& displayName, std::string& namespaceIdOut) override;
    int currentTab() const override;

    // Test access.
    KvPageCore& TEST_core() { return *core; }

public Q_SLOTS:
    void clear();
    void reject() override;
    void accept() override;
    void onNamespaceChanged(const QString& nameSpace);

private Q_SLOTS:
    void on_showContent_clicked();
    void on_createNamespace_clicked();
    void on_listNamespaces_clicked();
    void on_showValueButton_clicked();
    void on_removeButton_clicked();
    void on_addKVButton_clicked();
    void on_yeltView_doubleClicked(const QModelIndex& index);
    void yeltView_selectionChanged();
    void on_bookmarksButton_clicked();
    void on_bookmarkNamespace_clicked();
    void updateDisplayUnit();
    void showMenu(const QPoint& point);
    void copyURI();
    void copyLabel();
    void copyMessage();
    void copyAmount();
    void currentChanged(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::YeltDialog* ui;
    std::unique_ptr<KvPageCore> core;
};

#endif // YELT_QT_KV_YELTDIALOG_H
