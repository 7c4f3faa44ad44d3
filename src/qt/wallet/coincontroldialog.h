// The coin control dialog: the wallet's coins by address or as a list, to
// pick the inputs of a payment and to lock coins against automatic
// spending. It owns the coin-control state the send page shares and the
// summary both pages show.
#ifndef YELT_QT_WALLET_COINCONTROLDIALOG_H
#define YELT_QT_WALLET_COINCONTROLDIALOG_H

#include <script/script.h>
#include <util/amount.h>

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QTreeWidgetItem>

#include <functional>
#include <vector>

class CCoinControlOptions;
class CFeeRatePerKB;
class CKeyID;
class CPubKey;
class PlatformTheme;
class WalletModel;
class QAction;
class QMenu;

namespace Ui {
class CoinControlDialog;
}

// The tree's columns; 6 and 7 are hidden, 8 and 9 stay empty.
enum CoinControlColumn : int {
    COLUMN_CHECKBOX = 0,
    COLUMN_AMOUNT = 1,
    COLUMN_LABEL = 2,
    COLUMN_ADDRESS = 3,
    COLUMN_DATE = 4,
    COLUMN_CONFIRMATIONS = 5,
    COLUMN_TXHASH = 6,
    COLUMN_VOUT_INDEX = 7,
};

// A tree item that orders the amount, date and confirmation columns by the
// integers stored under Qt::UserRole, not by their text.
class CCoinControlWidgetItem : public QTreeWidgetItem
{
public:
    CCoinControlWidgetItem() = default;
    explicit CCoinControlWidgetItem(QTreeWidget* parent, int type = Type) : QTreeWidgetItem(parent, type) {}
    explicit CCoinControlWidgetItem(QTreeWidgetItem* parent, int type = Type) : QTreeWidgetItem(parent, type) {}
    bool operator<(const QTreeWidgetItem& other) const override;
};

// One selected input as the summary sees it.
struct CoinControlInput {
    CAmount value = 0;
    CScript script;
};

// What the summary labels show.
struct CoinControlSummary {
    unsigned int quantity = 0;
    CAmount amount = 0;
    CAmount fee = 0;
    CAmount afterFee = 0;
    CAmount change = 0;
    unsigned int bytes = 0;
    bool dust = false; // some positive pay amount would be dust
};

class CoinControlDialog : public QDialog
{
    Q_OBJECT

public:
    CoinControlDialog(const PlatformTheme* theme, QWidget* parent = nullptr);
    ~CoinControlDialog() override;

    void attachWalletModel(WalletModel* model);

    // Fills the summary labels found by name below host (this dialog or
    // the send page) from the shared selection and pay amounts.
    static void refreshSummaryLabels(WalletModel* model, QDialog* host);

    // The summary over already checked, unspent inputs. findKey looks a key
    // up by id; feeForBytes gives the wallet's fee for a size; dustRate is
    // the relay dust rate.
    static CoinControlSummary estimateSummary(const std::vector<CoinControlInput>& inputs,
                                              const QList<CAmount>& payAmounts, bool subtractFee,
                                              const std::function<bool(const CKeyID&, CPubKey&)>& findKey,
                                              const std::function<CAmount(unsigned int)>& feeForBytes,
                                              const CFeeRatePerKB& dustRate);

    // The one coin-selection options object of the process.
    static CCoinControlOptions& sharedOptions();
    // The amounts of the send page's visible rows, refilled before every summary.
    static QList<CAmount> pendingPayAmounts;
    // Some visible row of the send page subtracts the fee from its amount.
    static bool anySubtractFee;

    void rebuildTree();
    void applySort(int column, Qt::SortOrder order);

    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

private Q_SLOTS:
    void showMenu(const QPoint&);
    void copyAmount();
    void copyLabel();
    void copyAddress();
    void copyTransactionHash();
    void lockCoin();
    void unlockCoin();
    void clipboardQuantity();
    void clipboardAmount();
    void clipboardFee();
    void clipboardAfterFee();
    void clipboardBytes();
    void clipboardLowOutput();
    void clipboardChange();
    void radioTreeMode(bool);
    void radioListMode(bool);
    void viewItemChanged(QTreeWidgetItem*, int);
    void headerSectionClicked(int);
    void buttonBoxClicked(QAbstractButton*);
    void buttonSelectAllClicked();
    void updateLabelLocked();

private:
    Ui::CoinControlDialog* ui;
    WalletModel* model = nullptr;
    const PlatformTheme* theme;
    int m_sortColumn = COLUMN_AMOUNT;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    // The Amount column's opening width, for its title; the tree widens it
    // to the amounts it shows.
    int m_amountColumnWidth = 0;
    QMenu* contextMenu;
    QTreeWidgetItem* contextItem = nullptr;
    QAction* copyTransactionHashAction;
    QAction* lockAction;
    QAction* unlockAction;
};

// The text a summary label copies: the text up to its first space (all of
// it without one), with every "≈" removed when stripApprox is set.
QString CoinControlCopyText(const QString& labelText, bool headOnly, bool stripApprox);

#endif // YELT_QT_WALLET_COINCONTROLDIALOG_H
