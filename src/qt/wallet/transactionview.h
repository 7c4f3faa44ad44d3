// The history page: a row of filter controls, a hidden date-range bar and
// the table of the wallet's transactions through a filter proxy; a context
// menu (copy fields, edit the label, details, abandon, external links) and
// the CSV export of the filtered rows.
//
// GUI thread only.
#ifndef YELT_QT_WALLET_TRANSACTIONVIEW_H
#define YELT_QT_WALLET_TRANSACTIONVIEW_H

#include <QDate>
#include <QModelIndex>
#include <QStringList>
#include <QWidget>

#include <functional>

class PlatformTheme;
class TransactionFilterProxy;
class WalletModel;
class QAction;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QLineEdit;
class QMenu;
class QSignalMapper;
class QTableView;
class QTimer;
class QUrl;

namespace GUIUtil {
class TableViewLastColumnResizingFixer;
}

class TransactionView : public QWidget
{
    Q_OBJECT

public:
    explicit TransactionView(const PlatformTheme* theme, QWidget* parent = nullptr);

    void attachWalletModel(WalletModel* model);

    enum DatePreset {
        AnyDate = 0,
        TodayPreset = 1,
        ThisWeekPreset = 2,
        ThisMonthPreset = 3,
        LastMonthPreset = 4,
        ThisYearPreset = 5,
        CustomRange = 6,
    };

    enum ColumnWidths {
        STATUS_COLUMN_WIDTH = 30,
        WATCHONLY_COLUMN_WIDTH = 23,
        DATE_COLUMN_WIDTH = 120,
        TYPE_COLUMN_WIDTH = 113,
        AMOUNT_MINIMUM_COLUMN_WIDTH = 120,
        MINIMUM_COLUMN_WIDTH = 23,
    };

    QTableView* table() const { return transactionView; }
    TransactionFilterProxy* filterProxy() const { return transactionProxyModel; }
    QMenu* menu() const { return contextMenu; }

    // Test hooks: the day the date presets count from (a null date: the
    // real one), and what opens external links (null: the desktop).
    static void TEST_setToday(const QDate& today);
    static void TEST_setUrlOpener(std::function<bool(const QUrl&)> opener);

Q_SIGNALS:
    void doubleClicked(const QModelIndex&);
    void message(const QString& title, const QString& message, unsigned int style);

private Q_SLOTS:
    void contextualMenu(const QPoint&);
    void dateRangeChanged();
    void showDetails();
    void copyAddress();
    void editLabel();
    void copyLabel();
    void copyAmount();
    void copyTxID();
    void copyTxHex();
    void copyTxPlainText();
    void openThirdPartyTxUrl(const QString& url);
    void updateWatchOnlyColumn(bool fHaveWatchOnly);
    void abandonTx();
    void bumpFee();

public Q_SLOTS:
    void chooseDate(int idx);
    void chooseType(int idx);
    void chooseWatchonly(int idx);
    void changedAmount();
    void changedSearch();
    void exportClicked();
    void focusTransaction(const QModelIndex&);

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildDateRangeFrame();
    // The first selected row in column 0, or an invalid index.
    QModelIndex firstSelected() const;
    QString firstSelectedText(int role) const;
    // Widens the Amount column to the widest amount of the table's rows
    // first..last (every row when first is negative) and to its title, so
    // that no amount is cut; the label column gives way.
    void fitAmountColumn(int first, int last);

    WalletModel* model = nullptr;
    TransactionFilterProxy* transactionProxyModel = nullptr;
    QTableView* transactionView = nullptr;
    QComboBox* dateCombo = nullptr;
    QComboBox* kindCombo = nullptr;
    QComboBox* watchOnlyCombo = nullptr;
    QLineEdit* searchEdit = nullptr;
    QLineEdit* minAmountEdit = nullptr;
    QMenu* contextMenu = nullptr;
    QSignalMapper* thirdPartyUrlMapper = nullptr;
    // The widest amount text seen so far, with the cell's margins.
    int m_amountTextWidth = 0;
    QFrame* dateRangeFrame = nullptr;
    QDateTimeEdit* fromDateEdit = nullptr;
    QDateTimeEdit* toDateEdit = nullptr;
    QAction* abandonTxAction = nullptr;
    QAction* bumpFeeAction = nullptr;
    GUIUtil::TableViewLastColumnResizingFixer* columnFixer = nullptr;
    const PlatformTheme* m_theme;
    // The hosts of the configured external links.
    QStringList m_linkHosts;
};

#endif // YELT_QT_WALLET_TRANSACTIONVIEW_H
