// The receive page: asks for a payment with a fresh receiving address,
// shows the request in its own dialog and keeps it in the list of
// requests below the form. The page never closes itself.
//
// Threads: GUI thread only.
#ifndef YELT_QT_WALLET_RECEIVECOINSDIALOG_H
#define YELT_QT_WALLET_RECEIVECOINSDIALOG_H

#include <QDialog>
#include <QItemSelection>
#include <QModelIndex>
#include <QPoint>

class PlatformTheme;
class QMenu;
class SendCoinsRecipient;
class WalletModel;

namespace GUIUtil {
class TableViewLastColumnResizingFixer;
}

namespace Ui {
class ReceiveCoinsDialog;
}

class ReceiveCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    // Widths of the request table's columns, and the resizer's minimums.
    enum ColumnWidths {
        DATE_COLUMN_WIDTH = 130,
        LABEL_COLUMN_WIDTH = 120,
        AMOUNT_MINIMUM_COLUMN_WIDTH = 180,
        MINIMUM_COLUMN_WIDTH = 130
    };

    explicit ReceiveCoinsDialog(const PlatformTheme* theme, QWidget* parent = nullptr);
    ~ReceiveCoinsDialog() override;

    void attachWalletModel(WalletModel* model);

public Q_SLOTS:
    void clear();
    void reject() override;
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void on_receiveButton_clicked();
    void on_showRequestButton_clicked();
    void on_removeRequestButton_clicked();
    void on_recentRequestsView_doubleClicked(const QModelIndex& index);
    void recentRequestsView_selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void updateDisplayUnit();
    void showMenu(const QPoint& point);
    void copyURI();
    void copyLabel();
    void copyMessage();
    void copyAmount();

private:
    QModelIndex firstSelectedRequest();
    void copyRequestColumn(int column);
    void openRequest(const SendCoinsRecipient& recipient);

    Ui::ReceiveCoinsDialog* ui;
    GUIUtil::TableViewLastColumnResizingFixer* columnResizingFixer = nullptr;
    WalletModel* model = nullptr;
    QMenu* contextMenu;
    const PlatformTheme* theme;
};

#endif // YELT_QT_WALLET_RECEIVECOINSDIALOG_H
