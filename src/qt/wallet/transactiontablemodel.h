// The wallet's transactions as a six-column table of display records
// (TxListEntry). Filled once at construction; afterwards it follows the
// wallet's change signal, whose changes reach the GUI thread as queued
// calls of updateTransaction (held back during a rescan, see
// transactionnotification.h). Record states are refreshed as rows are
// read, only trying the chain and wallet locks, so painting never waits.
//
// GUI thread only, apart from the wallet-signal handlers, which only relay.
#ifndef YELT_QT_WALLET_TRANSACTIONTABLEMODEL_H
#define YELT_QT_WALLET_TRANSACTIONTABLEMODEL_H

#include <qt/wallet/transactionrecord.h>

#include <QAbstractTableModel>
#include <QStringList>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <string>

class CWallet;
class OptionsModel;
class PlatformTheme;
class TransactionTablePriv;
class TxNotificationRelay;

class TransactionTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum ColumnId {
        StatusColumn = 0,
        WatchOnlyColumn = 1,
        DateColumn = 2,
        TypeColumn = 3,
        LabelColumn = 4,
        AmountColumn = 5,
    };

    enum DataRole {
        EntryKindRole = Qt::UserRole,
        EntryDateRole,
        WatchOnlyFlagRole,
        WatchOnlyIconRole,
        DetailsHtmlRole,
        AddressTextRole,
        AddressLabelRole,
        NetAmountRole,
        TxIdTextRole,
        TxHashTextRole,
        RawTxHexRole,
        SummaryTextRole,
        CountsTowardBalanceRole,
        AmountTextRole,
        StateCodeRole,
        PlainIconRole,
    };

    // Address text to its address-book label (empty when it has none).
    using LabelLookup = std::function<QString(const std::string& address)>;

    // wallet and options are not owned and must outlive the model; theme
    // may be null (icons are then not recoloured).
    TransactionTableModel(const PlatformTheme* theme, CWallet* wallet, OptionsModel* options,
                          QObject* parent = nullptr);
    ~TransactionTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;

    bool isReplayingQueue() const { return m_replayingQueue; }
    CWallet* wallet() const { return m_wallet; }
    OptionsModel* optionsModel() const { return m_options; }

    // Labels come from the wallet's address book unless a lookup is set
    // (the address table model's, once there is one).
    void setLabelLookup(LabelLookup lookup);

    // Every text the type column can show, in the current language.
    static QStringList kindTexts();

    // The resource of a state's icon; empty for the states shown as a colour.
    static QString stateIconPath(const TxEntryState& state);

    // The relay the wallet's signals feed (tests raise progress through it).
    TxNotificationRelay& notificationRelay() { return *m_relay; }

public Q_SLOTS:
    void updateTransaction(const QString& hash, int status, bool showTransaction);
    void updateConfirmations();
    void updateDisplayUnit();
    void updateAmountColumnTitle();
    void setProcessingQueuedTransactions(bool value) { m_replayingQueue = value; }

private:
    friend class TransactionTablePriv;

    QString labelOf(const std::string& address) const;
    QString stateText(const TxListEntry* r) const;
    QString dateText(const TxListEntry* r) const;
    QString kindText(const TxListEntry* r) const;
    QString counterpartyText(const TxListEntry* r, bool forTooltip) const;
    QString labelOrAddress(const std::string& address, bool forTooltip) const;
    QString amountText(const TxListEntry* r, bool markUnconfirmed, int grouping) const;
    QString summaryText(const TxListEntry* r) const;
    QVariant stateIcon(const TxListEntry* r) const;
    QVariant kindIcon(const TxListEntry* r) const;
    QVariant watchOnlyIcon(const TxListEntry* r) const;
    QVariant counterpartyColor(const TxListEntry* r) const;
    QString tooltipText(const TxListEntry* r) const;
    int displayUnit() const;

    void connectWalletSignals();
    void disconnectWalletSignals();

    CWallet* m_wallet;
    OptionsModel* m_options;
    QStringList m_columns;
    std::unique_ptr<TransactionTablePriv> m_priv;
    bool m_replayingQueue = false;
    const PlatformTheme* m_theme;
    LabelLookup m_labelLookup;
    std::shared_ptr<TxNotificationRelay> m_relay;
    boost::signals2::connection m_txChanged;
    boost::signals2::connection m_progress;
};

#endif // YELT_QT_WALLET_TRANSACTIONTABLEMODEL_H
