// The wallet's first page: balances (with a watch-only column), the five
// most recent transactions drawn as two-line entries, the out-of-sync
// warning buttons and the node's warnings.
//
// GUI thread only.
#ifndef YELT_QT_WALLET_OVERVIEWPAGE_H
#define YELT_QT_WALLET_OVERVIEWPAGE_H

#include <util/amount.h>

#include <QAbstractItemDelegate>
#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>

class ClientModel;
class PlatformTheme;
class TransactionFilterProxy;
class WalletModel;

namespace Ui {
class OverviewPage;
}

// Draws one recent transaction: icon, date and amount above, the address
// or label below.
class TxViewDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    static constexpr int DecorationSize = 54;

    TxViewDelegate(const PlatformTheme* theme, QObject* parent = nullptr)
        : QAbstractItemDelegate(parent), m_theme(theme)
    {
    }

    // The amount line of a row: its text and colour (textColor when
    // confirmed and not negative).
    struct AmountLook {
        QString text;
        QColor color;
    };
    static AmountLook amountLook(const QModelIndex& index, int unit, const QColor& textColor);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int displayUnit = 0;

private:
    const PlatformTheme* m_theme;
};

class OverviewPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RecentRows = 5;

    explicit OverviewPage(const PlatformTheme* theme, QWidget* parent = nullptr);
    ~OverviewPage() override;

    void attachClientModel(ClientModel* model);
    void attachWalletModel(WalletModel* model);
    void setOutOfSyncWarningVisible(bool visible);

    // The page's widgets, for the wallet view and the tests.
    Ui::OverviewPage* form() const { return ui.get(); }
    TxViewDelegate* delegate() const { return txdelegate; }
    TransactionFilterProxy* filter() const { return m_filter.get(); }

Q_SIGNALS:
    void transactionClicked(const QModelIndex& index);
    void outOfSyncWarningClicked();

public Q_SLOTS:
    void setBalance(CAmount balance, CAmount unconfirmedBalance, CAmount immatureBalance, CAmount watchOnlyBalance,
                    CAmount watchUnconfBalance, CAmount watchImmatureBalance);

private Q_SLOTS:
    void updateDisplayUnit();
    void handleTransactionClicked(const QModelIndex& index);
    void updateAlerts(const QString& warnings);
    void updateWatchOnlyLabels(bool showWatchOnly);
    void handleOutOfSyncWarningClicks();

private:
    std::unique_ptr<Ui::OverviewPage> ui;
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    CAmount currentBalance = -1;
    CAmount currentUnconfirmedBalance = -1;
    CAmount currentImmatureBalance = -1;
    CAmount currentWatchOnlyBalance = -1;
    CAmount currentWatchUnconfBalance = -1;
    CAmount currentWatchImmatureBalance = -1;
    TxViewDelegate* txdelegate;
    std::unique_ptr<TransactionFilterProxy> m_filter;
};

#endif // YELT_QT_WALLET_OVERVIEWPAGE_H
